/*
 * Pins down Regex and equal_ignoring_case through tables of inputs and expected results. A Regex
 * is built from a pattern and option flags; search returns a match carrying byte offsets and
 * groups, and named_group looks a group up in such a match. Several rows use multi-byte or broken
 * UTF-8, which must neither raise an error nor shift a result. The last regex test shares one
 * const object between threads.
 */
#include "core/base/regex.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tovrelle {
namespace {

struct SearchCase {
    std::string pattern;
    std::uint32_t options;
    std::string subject;
    size_t from;
    bool found;
    // start is inclusive and end exclusive: S01E07 in "Show.S01E07.mkv" begins at byte 5 and is
    // six bytes long, so end is 11.
    size_t start, end;
    // Entry 0 is the whole match. A group that took no part keeps its place as nullopt, so the
    // numbers of later groups do not move.
    std::vector<std::optional<std::string>> groups;
};

TEST(Regex, SearchFindsTheLeftmostMatchWithItsGroups) {
    const std::string nbsp = "\xC2\xA0";
    const std::vector<SearchCase> cases = {
        {R"(S(\d+)E(\d+))", Regex::NONE, "Show.S01E07.mkv", 0, true, 5, 11, {"S01E07", "01", "07"}},
        {R"(a(x)?b)", Regex::NONE, "zzab", 0, true, 2, 4, {"ab", std::nullopt}},
        {R"(s\d)", Regex::NONE, "S1", 0, false, 0, 0, {}},
        {R"(s\d)", Regex::CASELESS, "S1", 0, true, 0, 2, {"S1"}},
        {R"(^b)", Regex::NONE, "a\nb", 0, false, 0, 0, {}},
        {R"(^b)", Regex::MULTILINE, "a\nb", 0, true, 2, 3, {"b"}},
        // \s is ASCII-only unless Unicode classes are asked for.
        {R"(x\sy)", Regex::NONE, "x" + nbsp + "y", 0, false, 0, 0, {}},
        {R"(x\sy)", Regex::UNICODE_CLASSES, "x" + nbsp + "y", 0, true, 0, 4, {"x" + nbsp + "y"}},
        // Offsets count bytes: "é" is two.
        {R"(\d+)", Regex::NONE, "été 42", 0, true, 6, 8, {"42"}},
        // A start offset skips earlier matches; look-behind still sees before it.
        {R"(\d)", Regex::NONE, "1a2", 1, true, 2, 3, {"2"}},
        {R"((?<=a)\d)", Regex::NONE, "a1", 1, true, 1, 2, {"1"}},
        {R"(\d)", Regex::NONE, "12", 3, false, 0, 0, {}},
        // Broken UTF-8 in the subject is searched, not an error.
        {R"(E(\d+))", Regex::NONE, "bad\xFF\xFEname E05", 0, true, 10, 13, {"E05", "05"}},
    };
    for (const auto& c : cases) {
        const Regex regex(c.pattern, c.options);
        const auto match = regex.search(c.subject, c.from);
        ASSERT_EQ(match.has_value(), c.found) << c.pattern << " in " << c.subject;
        // Rows that expect no match stop here, so their start, end and groups are not compared.
        if (!match) continue;
        EXPECT_EQ(match->start, c.start) << c.pattern;
        EXPECT_EQ(match->end, c.end) << c.pattern;
        EXPECT_EQ(match->groups, c.groups) << c.pattern;
    }
}

TEST(Regex, NamedGroups) {
    // In "07 Title" the optional disc part first takes the 0, finds no hyphen after it and is
    // given up, so track gets both digits.
    const Regex regex(R"((?:(?P<disc>\d)-)?(?P<track>\d\d))");
    const auto with_disc = regex.search("2-07 Title");
    ASSERT_TRUE(with_disc);
    EXPECT_EQ(regex.named_group(*with_disc, "disc"), "2");
    EXPECT_EQ(regex.named_group(*with_disc, "track"), "07");
    EXPECT_EQ(regex.named_group(*with_disc, "nothing"), std::nullopt);
    const auto without_disc = regex.search("07 Title");
    ASSERT_TRUE(without_disc);
    EXPECT_EQ(regex.named_group(*without_disc, "disc"), std::nullopt);
    EXPECT_EQ(regex.named_group(*without_disc, "track"), "07");
}

TEST(Regex, MatchesTheWholeSubjectOnly) {
    const Regex version(R"(v?\d+(\.\d+)*)");
    for (const std::string text : {"1", "v1.20.0", "12.3"}) EXPECT_TRUE(version.matches(text)) << text;
    // The final newline matters: in many regex dialects $ also matches just before one, so a
    // whole-subject check built on $ would accept "1.2\n".
    for (const std::string text : {"", "1.", "x1.2", "1.2-rc1", "1.2\n"}) EXPECT_FALSE(version.matches(text)) << text;
    // Broken bytes are part of the subject too.
    for (const std::string text : {"\xFF" "1.2", "1.2\xFF", "1\xFF" ".2"}) EXPECT_FALSE(version.matches(text)) << text;
}

TEST(Regex, ReplaceAllIsLiteralAndNonOverlapping) {
    const struct {
        std::string pattern, subject, replacement, expected;
    } cases[] = {
        {R"([._]+)", "My.Show__Name", " ", "My Show Name"},
        {R"(\d)", "a1b22", "$1", "a$1b$1$1"},
        {R"(x)", "none here", "-", "none here"},
        {R"(x*)", "abc", "-", "abc"},  // empty matches replace nothing
        {R"(é)", "été", "e", "ete"},
    };
    // The replacement goes in as it stands, so $1 is no group reference: "a1b22" has three
    // one-digit matches and becomes a$1b$1$1. The two underscores matched by + are one match and
    // give one space.
    for (const auto& c : cases) EXPECT_EQ(Regex(c.pattern).replace_all(c.subject, c.replacement), c.expected);
}

TEST(Regex, DotMatchesLineBreaksOnlyWhenAsked) {
    const std::string subject = "<a>one\ntwo</a>";
    EXPECT_FALSE(Regex("<a>(.+?)</a>").search(subject));
    const auto match = Regex("<a>(.+?)</a>", Regex::DOTALL).search(subject);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->groups[1], "one\ntwo");
}

TEST(Regex, BadPatternIsAProgrammingError) {
    EXPECT_THROW(Regex("(unclosed"), std::logic_error);
    EXPECT_THROW(Regex("a{2,1}"), std::logic_error);
}

TEST(Regex, OnePatternServesSeveralThreads) {
    const Regex regex(R"(S(\d+)E(\d+))");
    std::vector<std::thread> threads;
    std::vector<int> found(4, 0);
    for (size_t t = 0; t < found.size(); ++t) {
        // Each thread writes only its own element of found, which is not resized meanwhile, so no
        // lock is needed. t is captured by value because the loop changes it while threads run.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                const auto match = regex.search("Show S" + std::to_string(t) + "E" + std::to_string(i));
                // Group 2 must equal this thread's own i, so match data mixed up between threads
                // would leave the count below 500.
                if (match && match->groups[2] == std::to_string(i)) ++found[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(found, std::vector<int>(4, 500));
}

}  // namespace
}  // namespace tovrelle

namespace tovrelle {
namespace {

TEST(EqualIgnoringCase, FoldsLetterCaseInAnyScriptAndNothingElse) {
    // The row with \E matters if the comparison is done by a quoted pattern: in Perl-style syntax
    // \E ends a \Q quote, and the * after it would then act as an operator.
    const struct {
        std::string a, b;
        bool equal;
    } cases[] = {
        {"Voice", "voice", true},
        {"VOICE", "voice", true},
        {"\xC3\x89lan", "\xC3\xA9lan", true},                            // Élan / élan
        {"\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xB9\xCE\xB1", true},  // ΣΟΦΙΑ / σοφια
        {"\xD0\x9F\xD0\xBE\xD0\xB4\xD0\xBA\xD0\xB0\xD1\x81\xD1\x82", "\xD0\xBF\xD0\xBE\xD0\xB4\xD0\xBA\xD0\xB0\xD1\x81\xD1\x82", true},  // Подкаст / подкаст
        {"Elan", "\xC3\xA9lan", false},                                   // an accent is not a case
        {"voice", "voice ", false},                                       // no trimming here
        {"voice", "voic", false},
        {"", "", true},
        {"", "a", false},
        {"a.c", "abc", false},                                            // taken literally, not as a pattern
        {"(", "(", true},
        {"A\\E*", "a\\e*", true},
        {"\xFF" "abc", "\xFF" "abc", true},                               // broken bytes equal only themselves
        {"\xFF" "abc", "\xFF" "ABC", false},
        {"abc", "\xFF" "abc", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(equal_ignoring_case(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(equal_ignoring_case(c.b, c.a), c.equal) << c.b << " / " << c.a;
    }
}

}  // namespace
}  // namespace tovrelle
