#pragma once
// Reading a whole file the user or the installation points the engine at (a
// cut project, a presets file, a cue sheet, the backend settings) with a size
// limit: a huge file picked by mistake, or a FIFO with a fitting name, is
// refused before it fills memory or stalls the reader. The reading itself is
// the system's (platform/files.h); engine folders that may not include
// platform/ reach it through here.
#include <cstdint>
#include <filesystem>

#include "platform/files.h"

namespace tovrelle {

using BoundedRead = platform::BoundedRead;

// The bytes of `file` when it is a regular file of at most `max_bytes`;
// otherwise `error` says why (with `not_regular` or `too_large` set where
// that is the reason).
inline BoundedRead read_bounded_file(const std::filesystem::path& file, std::uintmax_t max_bytes) {
    return platform::read_regular_file(file, max_bytes);
}

}  // namespace tovrelle
