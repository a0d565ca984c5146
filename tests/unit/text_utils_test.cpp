/*
 * Checks that trimming and changing case act on ASCII characters only, so the other bytes of UTF-8
 * text pass through unchanged.
 */
#include "core/base/text_utils.h"

#include <gtest/gtest.h>

#include <string>

namespace tovrelle {
namespace {

TEST(TextUtils, TrimRemovesAsciiBlanksOnlyAtBothEnds) {
    // The texts are std::string values because the last case holds zero bytes: it needs an
    // explicit length of 3, as a plain literal would end at the first zero.
    const struct {
        std::string text, trimmed;
    } cases[] = {
        {"", ""},
        {" \t\r\n\v\f", ""},
        {"  fr_CA.UTF-8\n", "fr_CA.UTF-8"},
        {"a  b", "a  b"},
        {"\xC2\xA0" "x" "\xC2\xA0", "\xC2\xA0" "x" "\xC2\xA0"},  // a no-break space is text, not a blank
        {std::string("\0x\0", 3), std::string("\0x\0", 3)},
    };
    for (const auto& c : cases) {
        // The copying form and the view form must agree on each case.
        EXPECT_EQ(trim_blanks(c.text), c.trimmed);
        EXPECT_EQ(trim_blanks_view(c.text), c.trimmed);
    }
}

TEST(TextUtils, LowerAndUpperChangeAsciiLettersOnly) {
    // The accented letters are several bytes outside ASCII in UTF-8, so they keep their case while
    // the "t" between them changes.
    EXPECT_EQ(to_lower_ascii("MP3 Été.FLAC"), "mp3 Été.flac");
    EXPECT_EQ(to_upper_ascii("mp3 été.flac"), "MP3 éTé.FLAC");
    EXPECT_EQ(trimmed_lower("  FR-fr \n"), "fr-fr");
    EXPECT_EQ(trimmed_lower("\t"), "");
}

}  // namespace
}  // namespace tovrelle
