#pragma once
// Checksums of every file in a folder, to show that a run left the inputs and
// the files that were there before it byte-identical.
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>

namespace tovrelle::test {

using FileChecksums = std::map<std::string, size_t>;

inline size_t file_checksum(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    return std::hash<std::string>{}(bytes) ^ bytes.size();
}

// File name (relative to `folder`) to checksum, for every regular file below it.
inline FileChecksums folder_checksums(const std::filesystem::path& folder) {
    FileChecksums sums;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        sums[std::filesystem::relative(entry.path(), folder).string()] = file_checksum(entry.path());
    }
    return sums;
}

}  // namespace tovrelle::test
