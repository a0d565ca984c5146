/*
 * Wraps PCRE2's 8-bit interface. The constructor compiles the pattern once; after that it is only
 * read, and each search or whole match allocates its own match data, so concurrent calls share
 * nothing they change. replace_all is a loop over search, and named_group reads the groups that
 * search copied into a Match. A pattern that does not compile throws, while a failed match, PCRE2
 * error codes included, is reported as no match.
 */
#include "core/base/regex.h"

// Must come before pcre2.h, which uses it to map generic names such as pcre2_compile to the 8-bit
// functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <stdexcept>

namespace tovrelle {

// Keeps PCRE2's types out of the header. The group count is stored so that search can give every
// Match the same number of entries.
struct Regex::Code {
    pcre2_code* compiled = nullptr;
    uint32_t capture_count = 0;
};

namespace {

uint32_t pcre2_options(std::uint32_t options) {
    // MATCH_INVALID_UTF: a subject with broken UTF-8 bytes is searched, not rejected.
    uint32_t flags = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
    if (options & Regex::CASELESS) flags |= PCRE2_CASELESS;
    if (options & Regex::MULTILINE) flags |= PCRE2_MULTILINE;
    if (options & Regex::UNICODE_CLASSES) flags |= PCRE2_UCP;
    if (options & Regex::DOTALL) flags |= PCRE2_DOTALL;
    return flags;
}

// Owns one match block, sized for the groups of `code`, and frees it on every way out of a
// function. Copying is deleted because two owners would free the same block.
struct MatchData {
    explicit MatchData(const pcre2_code* code) : data(pcre2_match_data_create_from_pattern(code, nullptr)) {
        if (!data) throw std::bad_alloc();
    }
    ~MatchData() { pcre2_match_data_free(data); }
    MatchData(const MatchData&) = delete;
    MatchData& operator=(const MatchData&) = delete;
    pcre2_match_data* data;
};

}  // namespace

Regex::Regex(std::string_view pattern, std::uint32_t options) {
    int error_code = 0;
    PCRE2_SIZE error_offset = 0;
    // The length is passed explicitly, so the view needs no terminating zero.
    pcre2_code* compiled = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                         pcre2_options(options), &error_code, &error_offset, nullptr);
    if (compiled == nullptr) {
        PCRE2_UCHAR message[256] = {};
        pcre2_get_error_message(error_code, message, sizeof message);
        throw std::logic_error("bad regular expression at offset " + std::to_string(error_offset) + ": " +
                               reinterpret_cast<const char*>(message));
    }
    code_ = new Code{compiled, 0};
    pcre2_pattern_info(compiled, PCRE2_INFO_CAPTURECOUNT, &code_->capture_count);
}

Regex::~Regex() {
    pcre2_code_free(code_->compiled);
    delete code_;
}

std::optional<Regex::Match> Regex::search(std::string_view subject, size_t from) const {
    // `from` equal to the size is let through: an empty match such as $ can still be found there.
    if (from > subject.size()) return std::nullopt;
    MatchData match_data(code_->compiled);
    const int rc = pcre2_match(code_->compiled, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), from,
                               0, match_data.data, nullptr);
    // A positive result is one more than the highest group that took part: 2 when only group 1
    // did. Negative results are "no match" or an error.
    if (rc <= 0) return std::nullopt;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match_data.data);
    Match match;
    match.start = ovector[0];
    match.end = ovector[1];
    for (uint32_t i = 0; i <= code_->capture_count; ++i) {
        // A group below rc can also be unset: (a)|(b) on "b" gives rc 3 with group 1 unset.
        // Pushing nullopt for it keeps each index equal to its group number and differs from a
        // group that matched empty text.
        if (static_cast<int>(i) < rc && ovector[2 * i] != PCRE2_UNSET)
            match.groups.emplace_back(std::string(subject.substr(ovector[2 * i], ovector[2 * i + 1] - ovector[2 * i])));
        else
            match.groups.emplace_back(std::nullopt);
    }
    return match;
}

namespace {

// An anchored match that also spans the whole subject: with broken bytes in
// the subject the anchors hold only within its valid stretches (measured).
bool matches_whole(const pcre2_code* compiled, std::string_view subject) {
    MatchData match_data(compiled);
    if (pcre2_match(compiled, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0,
                    PCRE2_ANCHORED | PCRE2_ENDANCHORED, match_data.data, nullptr) <= 0)
        return false;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match_data.data);
    return ovector[0] == 0 && ovector[1] == subject.size();
}

}  // namespace

bool Regex::matches(std::string_view subject) const { return matches_whole(code_->compiled, subject); }

std::optional<std::string> Regex::named_group(const Match& match, const char* name) const {
    const int number = pcre2_substring_number_from_name(code_->compiled, reinterpret_cast<PCRE2_SPTR>(name));
    // PCRE2 reports an unknown name as a negative number. The size test covers a Match holding
    // fewer groups than this pattern, such as an empty one.
    if (number < 0 || static_cast<size_t>(number) >= match.groups.size()) return std::nullopt;
    return match.groups[static_cast<size_t>(number)];
}

std::string Regex::replace_all(std::string_view subject, std::string_view replacement) const {
    std::string result;
    size_t offset = 0;
    while (offset <= subject.size()) {
        // Searching the full subject from an offset, not a cut-off rest, lets look-behind see the
        // text already passed. Replacing a+ by "x" in "baac" matches 1 to 3, appends "b" and "x",
        // then goes on at 3 and ends as "bxc".
        const auto match = search(subject, offset);
        // An empty match would never move on; the rest is kept as it is.
        if (!match || match->end == match->start) break;
        result.append(subject.substr(offset, match->start - offset));
        result.append(replacement);
        offset = match->end;
    }
    if (offset < subject.size()) result.append(subject.substr(offset));
    return result;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // `a` as a literal pattern that must cover the whole of `b`: PCRE2's
    // Unicode tables do the folding, so no second case table lives here.
    int error_code = 0;
    PCRE2_SIZE error_offset = 0;
    // PCRE2_LITERAL makes "a.b" equal "A.B" but not "axb". The smart pointer frees the pattern on
    // both returns below.
    std::unique_ptr<pcre2_code, void (*)(pcre2_code*)> compiled(
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(a.data()), a.size(),
                      PCRE2_LITERAL | PCRE2_UTF | PCRE2_CASELESS | PCRE2_MATCH_INVALID_UTF, &error_code,
                      &error_offset, nullptr),
        [](pcre2_code* code) { pcre2_code_free(code); });
    // Broken UTF-8 in `a` cannot be compiled: it was not byte-equal above.
    if (!compiled) return false;
    return matches_whole(compiled.get(), b);
}

}  // namespace tovrelle
