#pragma once
// Files a run needs only while it works (cut pieces, concat lists, chapter
// files), made in the system's temporary folder. The owner removes every one
// it made when it goes, so none survives the run, whether it succeeded,
// failed, was stopped or threw.
#include <filesystem>
#include <string>
#include <vector>

namespace tovrelle {

// `count` random lower-case letters and digits: the part of a temporary
// file's name that keeps it from meeting another.
std::string random_name_part(size_t count);

class TemporaryFiles {
public:
    TemporaryFiles() = default;
    ~TemporaryFiles();
    TemporaryFiles(const TemporaryFiles&) = delete;
    TemporaryFiles& operator=(const TemporaryFiles&) = delete;

    // A new empty file "<prefix><random letters><suffix>" in the system's
    // temporary folder, created exclusively (never one that was there).
    // Throws TovrelleError with a translated message when none can be made.
    std::filesystem::path create(const std::string& prefix, const std::string& suffix);
    // Every file made so far, in order.
    const std::vector<std::filesystem::path>& paths() const { return paths_; }
    // Removes every file made so far; a file that cannot be removed is logged.
    void remove_all() noexcept;

private:
    std::vector<std::filesystem::path> paths_;
};

}  // namespace tovrelle
