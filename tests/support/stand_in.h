#pragma once
// Stand-in tools for the tests: a copy of one small program (built with the
// tests) that follows the steps a test writes beside it, on both systems.
// The steps are described in tests/helpers/stand_in_tool.cpp.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/utf8_path.h"

namespace tovrelle::testing {

// The file name a program gets on this system (".exe" added on Windows).
inline std::filesystem::path program_path(std::filesystem::path path) {
#ifdef _WIN32
    if (path.extension() != ".exe") path += ".exe";
#endif
    return path;
}

// Installs the stand-in at `path` (as program_path names it) with `steps`,
// replacing one already there; returns the program's path.
inline std::filesystem::path write_stand_in(const std::filesystem::path& path, const std::vector<std::string>& steps) {
    const auto program = program_path(path);
    std::filesystem::create_directories(program.parent_path());
    // Removed first: MinGW's copy_file refuses to overwrite.
    std::filesystem::remove(program);
    std::filesystem::copy_file(utf8_to_path(TOVRELLE_STAND_IN), program);
    auto steps_file = program;
    steps_file += ".steps";
    std::ofstream out(steps_file, std::ios::binary);
    for (const auto& step : steps) out << step << "\n";
    return program;
}

// A path as a step's argument.
inline std::string step_path(const std::filesystem::path& path) { return path_to_utf8(path); }

}  // namespace tovrelle::testing

namespace tovrelle::test {
using testing::program_path;
using testing::step_path;
using testing::write_stand_in;
}  // namespace tovrelle::test
