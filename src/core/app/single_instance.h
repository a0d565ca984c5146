#pragma once
// Hand-over of paths from a later start of the program to the running one,
// through a plain file in the configuration folder (no socket, so no
// firewall prompt).
#include <filesystem>
#include <string>
#include <vector>

namespace tovrelle {

inline constexpr const char* RELAY_FILENAME = "pending_open.txt";
inline constexpr const char* RELAY_READING_SUFFIX = ".reading";

std::filesystem::path get_relay_path();

// Appends the non-empty paths, one per line, made absolute against this
// process's working folder. Failures lose the paths silently:
// the sending process exits normally either way.
void push_paths(const std::vector<std::string>& paths);

// Takes every path relayed so far, in the order written, and empties the relay.
std::vector<std::string> drain_paths();

}  // namespace tovrelle
