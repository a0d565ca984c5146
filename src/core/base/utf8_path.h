#pragma once
// The one crossing between file-system paths and the UTF-8 text the engine
// keeps, logs and hands to ffmpeg. path::string() is the ANSI code page on
// Windows, where any name outside it would come out mangled, so every other
// file goes through these two functions.
#include <filesystem>
#include <string>
#include <string_view>

namespace tovrelle {

std::string path_to_utf8(const std::filesystem::path& path);
std::filesystem::path utf8_to_path(std::string_view text);

}  // namespace tovrelle
