#pragma once
// File operations whose safe form differs between operating systems: durable
// writes before a rename, the identity of a file, appends that a concurrent
// rename cannot lose, and reading a file that may turn out to be a FIFO.
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace tovrelle::platform {

// The failure errno names; a generic stream error when errno says nothing.
inline std::error_code error_from_errno() {
    if (errno != 0) return {errno, std::generic_category()};
    return std::make_error_code(std::io_errc::stream);
}

// A number telling this process from others in temporary file names.
unsigned long process_id_for_names();

// Pushes a written file's bytes to the disk, so that a rename made next
// cannot leave an empty file after a crash. Best effort.
void flush_to_disk(const std::filesystem::path& path);

// Creates `path` as a new empty file, never opening one that exists (the
// name is a free one only if nobody took it meanwhile). False when something
// is already there; throws std::filesystem::filesystem_error on any other
// failure (a folder that cannot be written, say).
bool create_new_file(const std::filesystem::path& path);

// Writes `text` into `path` (created or truncated), leaving it to the system
// when the bytes reach the disk. Throws std::filesystem::filesystem_error
// naming the system's cause (a full disk: "No space left on device").
void write_whole_file(const std::filesystem::path& path, const std::string& text);

// Creates or truncates `path`, writes `text` and flushes it to the disk.
// Throws std::filesystem::filesystem_error naming the system's cause when
// any step fails.
void write_file_durably(const std::filesystem::path& path, const std::string& text);

// A key naming an existing file whatever the spelling of its path (device
// and inode; volume serial and file index on Windows); nullopt where the OS
// gives none or nothing is there.
std::optional<std::string> file_identity_key(const std::filesystem::path& absolute);

// How many names (hard links) the file `path` names has; 0 when nothing is
// there. MinGW's std::filesystem::hard_link_count always says 1.
std::uintmax_t hard_link_count(const std::filesystem::path& path);

// One state of a file: which file it is, how long, when last written. Two
// equal stamps taken at different moments say nobody replaced, extended,
// shortened or wrote into the file in between (to the resolution of the
// file system's clock). The status-change time, which no program can set
// back, also tells a rewrite of the same size whose writer restored the
// modification time (as tag editors offer to).
struct FileStamp {
    std::string identity;  // as file_identity_key gives it
    std::uintmax_t size = 0;
    std::int64_t modified_ns = 0;  // since the epoch
    std::int64_t status_changed_ns = 0;
    bool operator==(const FileStamp&) const = default;
};
// The stamp of the file `path` names, links followed; nullopt when no
// regular file is there.
std::optional<FileStamp> file_stamp(const std::filesystem::path& path);

// Writes the bytes of the file `content` into the file `target` itself
// (same file: its other names, owner and permission bits stay), cut to the
// new length and flushed to the disk. With `expected`, only when the file
// opened still has that stamp: false, nothing touched, when it has not.
// Room for the new length is reserved before the first byte changes where
// the system can. Throws std::filesystem::filesystem_error when a step
// fails; `target` may then hold part of the new bytes, so the caller keeps
// a copy of the old ones to put back.
bool overwrite_file_in_place(const std::filesystem::path& target, const std::filesystem::path& content,
                             const std::optional<FileStamp>& expected, bool& began);
// A key for a path, folded the way the OS compares names.
std::string path_comparison_key(const std::filesystem::path& resolved);

// Appends `text` in one write, so the lines of senders appending at the same
// moment never interleave, and never into a file a reader has already
// renamed away to read. False when the text could not be written.
bool append_whole(const std::filesystem::path& path, const std::string& text);
// Reads a file renamed away for reading, after any sender still writing
// into it has finished.
std::string read_after_appenders(const std::filesystem::path& path);

struct BoundedRead {
    std::string bytes;
    std::error_code error;        // set when the read failed
    bool not_regular = false;     // a folder, FIFO or device, never opened for long
    std::uintmax_t too_large = 0; // the size found, when over the limit from the start
};
// Reads a regular file of at most `max_bytes` without ever blocking on a
// FIFO and without reading more than the limit.
BoundedRead read_regular_file(const std::filesystem::path& path, std::uintmax_t max_bytes);

}  // namespace tovrelle::platform
