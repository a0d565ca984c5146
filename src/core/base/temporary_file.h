#pragma once
// A file of one run in the system's temporary folder (a converter's input
// list, a chapter file, a piece of a cut): created under a fresh name that
// nobody else holds, and removed when its owner goes, whatever ended the run
// (success, failure, stop or an exception on the way).
#include <filesystem>
#include <string>

namespace tovrelle {

class TemporaryFile {
public:
    // Creates an empty file named `prefix` + random letters + `suffix` in the
    // system's temporary folder. Throws TovrelleError (translated, naming the
    // folder and the reason) when none can be created there.
    TemporaryFile(const std::string& prefix, const std::string& suffix);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Replaces the content with `text`, written as it is (UTF-8 stays UTF-8).
    // Throws TovrelleError when the file cannot be written.
    void write(const std::string& text) const;

private:
    std::filesystem::path path_;
};

}  // namespace tovrelle
