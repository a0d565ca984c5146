/*
 * Compares the JSON writer's output character by character with fixed texts, in the indented form
 * and in the one-line form. The cases cover member order, nesting, escapes, the spelling of
 * floating-point numbers and malformed UTF-8. Non-ASCII characters are spelled as hex bytes, so
 * the comparison does not depend on the encoding of the source.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/base/json_text.h"

namespace tovrelle {
namespace {

// Expected texts are what Python's json.dumps(value, indent=4, ensure_ascii=False) prints.
TEST(JsonText, NestingEmptyContainersAndTextsAsPythonWritesThem) {
    const Json value = Json{{"a", Json::object()},
                            {"b", Json::array()},
                            {"c", Json::array({Json::object(), Json::array({1, 2.0})})},
                            {"\xC3\xA9", "\xC3\xA9\x01\t\"\\/\xE2\x80\xA8"},
                            {"n", nullptr},
                            {"t", true},
                            {"i", -7}};
    EXPECT_EQ(dump_json_text(value, 4),
              "{\n    \"a\": {},\n    \"b\": [],\n    \"c\": [\n        {},\n        [\n            1,\n"
              "            2.0\n        ]\n    ],\n    \"\xC3\xA9\": \"\xC3\xA9\\u0001\\t\\\"\\\\/\xE2\x80\xA8\",\n"
              "    \"n\": null,\n    \"t\": true,\n    \"i\": -7\n}");
    // Empty containers stay on one line at the top level too, despite the indent of 4.
    EXPECT_EQ(dump_json_text(Json::array(), 4), "[]");
    EXPECT_EQ(dump_json_text(Json::object(), 4), "{}");
    EXPECT_EQ(dump_json_text("x", 4), "\"x\"");
}

// What json.dumps(value, ensure_ascii=False) prints without an indent.
TEST(JsonText, OneLineAsPythonWritesItWithoutAnIndent) {
    const Json value = Json{{"a", Json::object()},
                            {"b", Json::array()},
                            {"c", Json::array({Json::object({{"x", 1}}), Json::array({1, 2.0})})},
                            {"\xC3\xA9", "\xE2\x80\x94\n"},
                            {"n", nullptr}};
    // One line still has a space after each comma and colon, and the newline inside the string is
    // escaped, so the result cannot break across lines.
    EXPECT_EQ(dump_json_line(value),
              "{\"a\": {}, \"b\": [], \"c\": [{\"x\": 1}, [1, 2.0]], \"\xC3\xA9\": \"\xE2\x80\x94\\n\", \"n\": null}");
}

TEST(JsonText, FloatsAsPythonWritesThem) {
    // Plain notation holds from 1e-4 up to just below 1e16; outside that range an exponent is
    // used, with a sign and at least two digits, as in 1e-05 and 1e+16. Whole values keep ".0", so
    // 7.0 does not turn into the integer 7, and negative zero keeps its sign.
    const struct {
        double number;
        const char* text;
    } cases[] = {
        {2.5, "2.5"},
        {100.0, "100.0"},
        {0.1, "0.1"},
        {-0.0, "-0.0"},
        {1e-4, "0.0001"},
        {1e-5, "1e-05"},
        {999999999999999.9, "999999999999999.9"},
        {1e15, "1000000000000000.0"},
        {-1e15, "-1000000000000000.0"},
        {1.5e15, "1500000000000000.0"},
        {1234567890123456.8, "1234567890123456.8"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e16, "1e+16"},
        {1.2345678901234568e+17, "1.2345678901234568e+17"},
        {1.5e300, "1.5e+300"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {123.456, "123.456"},
        {0.00012345, "0.00012345"},
        {5e-05, "5e-05"},
        {-12345678.9, "-12345678.9"},
        {7.0, "7.0"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    for (const auto& c : cases) EXPECT_EQ(dump_json_text(Json(c.number), 4), c.text) << c.text;
}

TEST(JsonText, BrokenUtf8IsReplacedNotThrown) {
    // The byte FF cannot occur in UTF-8, so it becomes U+FFFD (EF BF BD) in keys as well as in
    // values. The literal is split before "b" because b is a hex digit and would otherwise be read
    // as part of the escape.
    EXPECT_EQ(dump_json_text(Json{{"k\xFF", "a\xFF" "b"}}, 4), "{\n    \"k\xEF\xBF\xBD\": \"a\xEF\xBF\xBD" "b\"\n}");
}

}  // namespace
}  // namespace tovrelle
