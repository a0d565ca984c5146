/*
 * Pins how optional members are read out of parsed JSON as lookups, flags, whole numbers, strings
 * and nested objects. The tests share one constant record that holds each JSON type, mostly beside
 * its empty or zero form, and none of them changes it. A member that is not set must come back as
 * a null pointer, an empty optional or the caller's fallback, depending on the reader.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/base/value_reading.h"

namespace tovrelle {
namespace {

const Json RECORD = Json::parse(R"({
    "on": true, "off": false, "one": 1, "zero": 0, "text": "false", "empty": "",
    "list": [1], "no_list": [], "object": {"a": 1}, "no_object": {}, "nothing": null,
    "count": "  +7 ", "fraction": 2.9, "huge": 1e300, "word": "three"
})");

TEST(JsonMember, NullAndMissingMembersAreNotSet) {
    for (const char* key : {"nothing", "absent"}) {
        EXPECT_EQ(find_member(RECORD, key), nullptr) << key;
        EXPECT_TRUE(read_flag_member(RECORD, key, true)) << key;
        EXPECT_FALSE(read_flag_member(RECORD, key, false)) << key;
        EXPECT_EQ(read_whole_member(RECORD, key), std::nullopt) << key;
        EXPECT_EQ(read_string_member(RECORD, key), std::nullopt) << key;
    }
    // Values that are not objects must read as having no members instead of throwing. The array
    // holds RECORD itself, which does have "on", so this also shows that the lookup does not
    // descend into elements.
    for (const Json& not_an_object : {Json(), Json(3), Json("on"), Json::array({RECORD})}) {
        EXPECT_EQ(find_member(not_an_object, "on"), nullptr);
        EXPECT_TRUE(read_flag_member(not_an_object, "on", true));
    }
}

TEST(JsonMember, FlagsFollowTheOneTruthRule) {
    // Emptiness decides and wording does not: the string "false" counts as true because it has
    // characters, while "", [] and {} count as false.
    const struct {
        const char* key;
        bool expected;
    } cases[] = {
        {"on", true},   {"off", false},  {"one", true},    {"zero", false},     {"text", true},
        {"empty", false}, {"list", true}, {"no_list", false}, {"object", true}, {"no_object", false},
    };
    for (const auto& c : cases) {
        // The fallback only matters for a member that is not set.
        EXPECT_EQ(read_flag_member(RECORD, c.key, true), c.expected) << c.key;
        EXPECT_EQ(read_flag_member(RECORD, c.key, false), c.expected) << c.key;
        EXPECT_EQ(read_flag_member(RECORD, c.key), read_flag(RECORD[c.key])) << c.key;
    }
}

TEST(JsonMember, NumbersTextsAndObjects) {
    // Blanks around the number and a plus sign are accepted, so "  +7 " gives 7. The next line
    // shows a fraction being cut, not rounded: 2.9 gives 2.
    EXPECT_EQ(read_whole_member(RECORD, "count"), 7);
    EXPECT_EQ(read_whole_member(RECORD, "fraction"), 2);
    EXPECT_EQ(read_whole_member(RECORD, "word"), std::nullopt);
    // 1e300 lies far outside int and must be clamped to the largest value, neither wrapped nor
    // reported as unset.
    EXPECT_EQ(read_int_member(RECORD, "huge"), std::numeric_limits<int>::max());
    EXPECT_EQ(read_int_member(RECORD, "one"), 1);
    EXPECT_EQ(read_string_member(RECORD, "text"), "false");
    // An empty string is still a set value, unlike the nullopt that a number gives below.
    EXPECT_EQ(read_string_member(RECORD, "empty"), "");
    EXPECT_EQ(read_string_member(RECORD, "one"), std::nullopt);  // only JSON strings are texts
    // ASSERT ends the test on null, since the next line dereferences the pointer.
    ASSERT_NE(find_object_member(RECORD, "object"), nullptr);
    EXPECT_EQ(*find_object_member(RECORD, "object"), Json({{"a", 1}}));
    EXPECT_EQ(find_object_member(RECORD, "list"), nullptr);
    EXPECT_EQ(find_object_member(RECORD, "nothing"), nullptr);
}

}  // namespace
}  // namespace tovrelle
