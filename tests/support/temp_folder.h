#pragma once
// The temporary folders of the unit tests and the benchmarks: a fresh folder
// under the system's temporary folder, removed with its content, and the
// configuration folder pointed at one for a test.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "core/base/utf8_path.h"
#include "scoped_environment.h"

namespace tovrelle::testing {

class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "tovrelle_test") {
        std::random_device seed;
        const auto base = std::filesystem::temp_directory_path();
        // create_directory is false when the name is taken: another try then.
        for (int attempt = 0; attempt < 100; ++attempt) {
            auto candidate = base / (prefix + "_" + std::to_string(seed()) + std::to_string(seed()));
            if (std::filesystem::create_directory(candidate)) {
                path_ = std::move(candidate);
                return;
            }
        }
        throw std::runtime_error("no free temporary folder name for " + prefix);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Points the configuration folder (APPDATA) at a fresh temporary folder for
// the life of the object, then restores the variable.
class TempConfigDir {
public:
    TempConfigDir() : folder_("tovrelle-test"), environment_("APPDATA", path_to_utf8(folder_.path())) {}
    TempConfigDir(const TempConfigDir&) = delete;
    TempConfigDir& operator=(const TempConfigDir&) = delete;

    const std::filesystem::path& root() const { return folder_.path(); }
    std::filesystem::path config_dir() const { return folder_.path() / "Tovrelle"; }

private:
    TempFolder folder_;
    ScopedEnvironment environment_;
};

// Points the system's temporary folder (TMPDIR) at `path` for the life of
// the object, so a test sees every temporary file a run makes and leaves.
class SystemTemporaryFolder {
public:
    explicit SystemTemporaryFolder(std::filesystem::path path) : path_(std::move(path)) {
        std::filesystem::create_directories(path_);
        // TMP and TEMP are Windows' names for it.
        for (const char* name : {"TMPDIR", "TMP", "TEMP"}) environment_.set(name, path_to_utf8(path_));
    }
    SystemTemporaryFolder(const SystemTemporaryFolder&) = delete;
    SystemTemporaryFolder& operator=(const SystemTemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Names of what is in the folder now.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            names.push_back(path_to_utf8(entry.path().filename()));
        }
        return names;
    }

private:
    std::filesystem::path path_;
    ScopedEnvironment environment_;
};

}  // namespace tovrelle::testing
