#pragma once
// Whole files as bytes, for tests and benchmarks that set a file up or look
// at what the program wrote.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace tovrelle::testing {

// The file's bytes; empty when it cannot be read.
inline std::string read_file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes exactly `bytes`, creating the folders above it. Throws when the file
// cannot be written, so a test never goes on with a set-up it did not get.
inline void write_file_bytes(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream stream(path, std::ios::binary);
    stream << bytes;
    if (!stream) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace tovrelle::testing
