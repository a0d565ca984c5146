#pragma once
// Where a converter writes, so that a failure never costs the user a file.
//
// When something already exists at the output path (the "overwrite" policy),
// the converter writes to a temporary name in the same folder and the result
// replaces the old file in one rename, with the old file's permission bits,
// only once the run has succeeded. Otherwise it writes the output path
// itself; a failed run then removes what it created, and a stopped one
// leaves its partial file for the user to keep or delete.
#include <filesystem>
#include <string>

namespace tovrelle {

// A free, hidden name in the folder of `final_path`, keeping its extension
// (from which a converter picks the container).
std::filesystem::path temporary_beside(const std::filesystem::path& final_path);

// Makes `written` (a temporary file beside `target`) the target in one
// rename: flushed to disk first, with the replaced file's permission bits.
// On failure the temporary file is removed and
// std::filesystem::filesystem_error is thrown; the target is untouched.
void replace_by_rename(const std::filesystem::path& written, const std::filesystem::path& target);

// The one atomic file write: `text` goes to a temporary file in the target's
// folder, which then replaces the target. A failure at any step leaves the
// old file as it was. Throws std::filesystem::filesystem_error, whose code
// is the system's cause (a full disk: "No space left on device").
void write_file_atomically(const std::filesystem::path& target, const std::string& text);

// Renames a file the program could not read (and is about to write over)
// to a free dated name beside it, "<stem>.damaged-<yyyy-mm-dd>[-N]<ext>", so
// whatever the user had in it survives. Returns the new name. Throws
// std::filesystem::filesystem_error when it cannot, so the caller does not
// write over it.
std::filesystem::path keep_damaged_file_aside(const std::filesystem::path& file);

class PendingOutput {
public:
    explicit PendingOutput(std::filesystem::path final_path);
    ~PendingOutput();  // an output neither committed nor released is discarded
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    const std::filesystem::path& final_path() const { return final_path_; }
    // The path to hand to the converter.
    const std::filesystem::path& writing_path() const { return writing_path_; }
    bool replaces_existing() const { return replaces_existing_; }

    // Makes the written file the output (flushed to disk first when it went to
    // a temporary name). Throws std::filesystem::filesystem_error.
    void commit();
    // After a failure: removes the temporary file, or the output this run
    // created; never a file that was there before.
    void discard();
    // After a stop: a temporary file goes as on a failure; a partial output
    // written in place stays. True when one stays.
    bool release_stopped();

private:
    std::filesystem::path final_path_;
    std::filesystem::path writing_path_;
    bool replaces_existing_ = false;
    bool settled_ = false;
};

}  // namespace tovrelle
