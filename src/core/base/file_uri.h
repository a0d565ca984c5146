#pragma once
#include <filesystem>
#include <string>

namespace tovrelle {

// "file:" URI of an absolute path, with every byte outside the unreserved set
// percent-encoded.
std::string file_uri_from_path(const std::filesystem::path& absolute_path);

// Only "http://" and "https://" addresses are handed to the browser: any
// other scheme could name a local program or a file to run.
bool is_web_address(const std::string& address);

}  // namespace tovrelle
