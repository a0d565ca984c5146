/*
 * Creates a randomly named folder under the system's temporary one and sets APPDATA to it while
 * the object lives; the destructor restores the variable, or unsets it if there was none, and then
 * deletes the folder.
 */
#pragma once
// Points the configuration folder at a fresh temporary folder for one test.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>

namespace tovrelle::testing {

class TempConfigDir {
public:
    TempConfigDir() {
        std::random_device seed;
        root_ = std::filesystem::temp_directory_path() /
                ("tovrelle-test-" + std::to_string(seed()) + std::to_string(seed()));
        std::filesystem::create_directories(root_);
        // Copied before setenv, which may invalidate the pointer that getenv returned.
        if (const char* old = std::getenv("APPDATA")) previous_ = old;
        setenv("APPDATA", root_.c_str(), 1);
    }
    ~TempConfigDir() {
        if (previous_) setenv("APPDATA", previous_->c_str(), 1);
        else unsetenv("APPDATA");
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path config_dir() const { return root_ / "Tovrelle"; }

private:
    std::filesystem::path root_;
    std::optional<std::string> previous_;
};

}  // namespace tovrelle::testing
