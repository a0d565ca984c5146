#pragma once
// The one regular-expression engine of the program (PCRE2, Perl syntax with
// look-behind and named groups), behind a small class so no other file deals
// with its C interface.
//
// Patterns and subjects are UTF-8; a subject with broken UTF-8 bytes (a file
// name from an old disk) is searched, not rejected. A compiled pattern is
// read-only and may be shared by threads.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrelle {

class Regex {
public:
    enum Option : std::uint32_t {
        NONE = 0,
        CASELESS = 1u << 0,
        // ^ and $ also match at line ends inside the subject.
        MULTILINE = 1u << 1,
        // \s, \d, \w and [[:alpha:]] follow Unicode properties, not ASCII only.
        UNICODE_CLASSES = 1u << 2,
        // The dot also matches line breaks, for blocks that span lines.
        DOTALL = 1u << 3,
    };

    struct Match {
        size_t start = 0;  // byte offsets in the subject
        size_t end = 0;
        std::vector<std::optional<std::string>> groups;  // index 0: the whole match
    };

    // Throws std::logic_error for a pattern that does not compile: patterns
    // are written in the program, so that is a programming error.
    explicit Regex(std::string_view pattern, std::uint32_t options = NONE);
    ~Regex();
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    // The leftmost match starting at or after `from` (look-behind still sees
    // the bytes before `from`).
    std::optional<Match> search(std::string_view subject, size_t from = 0) const;
    // True when the whole subject matches.
    bool matches(std::string_view subject) const;
    // The named group's text in a match of this pattern; nullopt when the
    // group did not take part or the pattern has no group of that name.
    std::optional<std::string> named_group(const Match& match, const char* name) const;
    // Every non-overlapping match replaced by `replacement`, taken literally.
    std::string replace_all(std::string_view subject, std::string_view replacement) const;

private:
    struct Code;
    Code* code_ = nullptr;
};

// True when both texts are the same once letter case is set aside, in any
// script (simple Unicode case folding: "Élan" and "élan", "ΣΟΦΙΑ" and
// "σοφια"; "Straße" and "STRASSE" stay apart). A text with broken UTF-8 bytes
// equals only itself, byte for byte.
bool equal_ignoring_case(std::string_view a, std::string_view b);

}  // namespace tovrelle
