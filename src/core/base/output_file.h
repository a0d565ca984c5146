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
#include <optional>
#include <string>

#include "platform/files.h"

namespace tovrelle {

// A free, hidden name in the folder of `final_path`, keeping its extension
// (from which a converter picks the container).
std::filesystem::path temporary_beside(const std::filesystem::path& final_path);

// Makes `written` (a temporary file beside `target`) the target in one
// rename: flushed to disk first, with the replaced file's permission bits.
// On failure the temporary file is removed and
// std::filesystem::filesystem_error is thrown; the target is untouched.
void replace_by_rename(const std::filesystem::path& written, const std::filesystem::path& target);

// A file as a rewrite read it: the file a path names once every symbolic
// link is followed (the file the user chose, which a rewrite must write),
// and its identity, size and modification time at that moment.
class FileAsRead {
public:
    // Taken before reading; nullopt when `path` names no regular file.
    static std::optional<FileAsRead> take(const std::filesystem::path& path);

    // Where the file really is: read it here, write beside it.
    const std::filesystem::path& real_path() const { return real_path_; }
    const platform::FileStamp& stamp() const { return stamp_; }
    // Whether the file there is still the one read: same identity, size
    // and modification time. False once replaced, written, or deleted.
    bool unchanged() const;
    bool still_there() const;

private:
    FileAsRead(std::filesystem::path real_path, platform::FileStamp stamp)
        : real_path_(std::move(real_path)), stamp_(std::move(stamp)) {}
    std::filesystem::path real_path_;
    platform::FileStamp stamp_;
};

enum class ReplaceOutcome { replaced, changed, deleted };

// Puts `written` (a finished file beside `read.real_path()`) in the place of
// the file read, only when that file is still the one read; otherwise
// `written` is removed, the file is left as it is, and the outcome says
// whether it changed or was deleted. A file with one name is replaced in
// one rename with its permission bits. A file with other hard links keeps
// its identity, so every name sees the new content: a copy of its bytes is
// kept beside it, the new bytes are written into it and compared, and on
// any failure the old bytes go back before the error is thrown.
// Throws std::filesystem::filesystem_error with the file as it was, or
// TovrelleError (translated) naming the copy of the old bytes when even
// putting them back failed.
ReplaceOutcome replace_file_read(const std::filesystem::path& written, const FileAsRead& read);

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
