// Reading rules for stored values.
#include "core/base/value_reading.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/base/text_utils.h"

namespace tovrelle {
namespace {

// Saturating conversion of a finite double cut toward zero.
long long cut_toward_zero(double value) {
    const double cut = std::trunc(value);
    // 2^63 is exactly representable; anything at or above it saturates.
    if (cut >= 9223372036854775808.0) return LLONG_MAX;
    // -2^63 itself fits, so only values below it saturate. Both tests must precede the cast, which
    // is undefined for a double out of range.
    if (cut < -9223372036854775808.0) return LLONG_MIN;
    return static_cast<long long>(cut);
}

// Accepts blanks around an optional sign and decimal digits: " -42 " gives -42, while "", "+" and
// "4.2" give nothing.
std::optional<long long> parse_whole_text(const std::string& text) {
    const std::string_view trimmed = trim_blanks_view(text);
    size_t begin = static_cast<size_t>(trimmed.data() - text.data());
    const size_t end = begin + trimmed.size();
    if (begin == end) return std::nullopt;
    bool negative = false;
    if (text[begin] == '+' || text[begin] == '-') {
        negative = text[begin] == '-';
        ++begin;
    }
    if (begin == end) return std::nullopt;
    // Accumulate as a negative number so LLONG_MIN is reachable; saturate.
    long long accumulated = 0;
    // Once set, the loop still runs to the end, so a stray letter after too many digits makes the
    // text invalid instead of saturated.
    bool saturated = false;
    for (size_t i = begin; i < end; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        if (saturated) continue;
        // Tests before multiplying, since signed overflow is undefined. The division rounds toward
        // zero: with digit 8 the limit is -922337203685477580, from which LLONG_MIN is still
        // reached; with digit 9 it is -922337203685477579, so the same prefix saturates.
        if (accumulated < (LLONG_MIN + digit) / 10) {
            saturated = true;
            continue;
        }
        accumulated = accumulated * 10 - digit;
    }
    if (saturated) return negative ? LLONG_MIN : LLONG_MAX;
    if (negative) return accumulated;
    // LLONG_MIN has no positive counterpart, so negating it would overflow.
    if (accumulated == LLONG_MIN) return LLONG_MAX;
    return -accumulated;
}

// Python's repr of a float: shortest round-trip digits, fixed notation when
// the decimal exponent is in -4..15, scientific notation otherwise.
std::string python_float_text(double value) {
    // NaN and infinities are handled first because their text has no exponent for the code below
    // to find.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[64];
    // Without a precision, to_chars gives the shortest digits that read back as the same double,
    // whatever the locale: 1234.5 becomes "1.2345e+03", split below into digits "12345" and
    // exponent 3.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      std::chars_format::scientific);
    std::string scientific(buffer, result.ptr);
    std::string sign;
    if (!scientific.empty() && scientific[0] == '-') {
        sign = "-";
        scientific.erase(0, 1);
    }
    const size_t e_pos = scientific.find('e');
    const int exponent = std::atoi(scientific.c_str() + e_pos + 1);
    std::string digits;
    for (size_t i = 0; i < e_pos; ++i) {
        if (scientific[i] != '.') digits += scientific[i];
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    if (exponent >= -4 && exponent < 16) {
        std::string out;
        if (exponent < 0) {
            // 0.00012 has digits "12" and exponent -4, so three zeros go after the point.
            out = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
        } else {
            const size_t integer_digits = static_cast<size_t>(exponent) + 1;
            // 100.0 has the single digit "1" and three integer places, so it is padded to "100"
            // and gets ".0". 1234.5 has more digits than its four integer places and is split
            // there.
            if (digits.size() <= integer_digits) {
                out = digits + std::string(integer_digits - digits.size(), '0') + ".0";
            } else {
                out = digits.substr(0, integer_digits) + "." + digits.substr(integer_digits);
            }
        }
        return sign + out;
    }
    std::string mantissa = digits.substr(0, 1);
    if (digits.size() > 1) mantissa += "." + digits.substr(1);
    char exponent_text[16];
    // The exponent has a sign and at least two digits: 1e16 gives "1e+16" and 1.5e-7 gives
    // "1.5e-07".
    std::snprintf(exponent_text, sizeof exponent_text, "e%c%02d", exponent < 0 ? '-' : '+',
                  exponent < 0 ? -exponent : exponent);
    return sign + mantissa + exponent_text;
}

// Python's repr of a text: single quotes unless the text holds a single quote
// and no double quote; backslash, the quote and control characters escaped.
std::string python_string_repr(const std::string& text) {
    const bool has_single = text.find('\'') != std::string::npos;
    const bool has_double = text.find('"') != std::string::npos;
    // The text it's is wrapped in double quotes; with both kinds of quote inside, single quotes
    // are used and the inner single ones are escaped.
    const char quote = (has_single && !has_double) ? '"' : '\'';
    std::string out(1, quote);
    for (const char raw : text) {
        // Plain char may be signed. Without the cast, UTF-8 bytes from 0x80 up could be negative
        // and be escaped as control characters; as it is, they pass through unchanged.
        const unsigned char c = static_cast<unsigned char>(raw);
        if (raw == quote || raw == '\\') {
            out += '\\';
            out += raw;
        } else if (raw == '\n') {
            out += "\\n";
        } else if (raw == '\r') {
            out += "\\r";
        } else if (raw == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        } else {
            out += raw;
        }
    }
    out += quote;
    return out;
}

// Strings inside a container are quoted, while value_to_text returns a string by itself bare. The
// two functions call each other, so recursion goes as deep as the value is nested.
std::string python_repr(const Json& value) {
    if (value.is_string()) return python_string_repr(value.get_ref<const std::string&>());
    return value_to_text(value);
}

}  // namespace

bool read_flag(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded:
            return false;
        case Json::value_t::boolean:
            return value.get<bool>();
        case Json::value_t::number_integer:
            return value.get<long long>() != 0;
        case Json::value_t::number_unsigned:
            return value.get<unsigned long long>() != 0;
        case Json::value_t::number_float:
            return value.get<double>() != 0.0;  // NaN is true, as in Python
        case Json::value_t::string:
            // Only emptiness counts: the texts "false" and "0" both read as true.
            return !value.get_ref<const std::string&>().empty();
        case Json::value_t::array:
        case Json::value_t::object:
            return !value.empty();
        case Json::value_t::binary:
            return !value.get_binary().empty();
    }
    return false;
}

std::optional<long long> read_whole_number(const Json& value) {
    switch (value.type()) {
        case Json::value_t::boolean:
            return value.get<bool>() ? 1 : 0;
        case Json::value_t::number_integer:
            return value.get<long long>();
        case Json::value_t::number_unsigned: {
            const unsigned long long number = value.get<unsigned long long>();
            // The limit is checked before the cast, which would otherwise turn large unsigned
            // values negative.
            if (number > static_cast<unsigned long long>(LLONG_MAX)) return LLONG_MAX;
            return static_cast<long long>(number);
        }
        case Json::value_t::number_float: {
            const double number = value.get<double>();
            if (!std::isfinite(number)) return std::nullopt;
            // The fraction is dropped, not rounded: 3.9 gives 3 and -3.9 gives -3.
            return cut_toward_zero(number);
        }
        case Json::value_t::string:
            return parse_whole_text(value.get_ref<const std::string&>());
        // Null, arrays, objects and binary data have no whole-number reading.
        default:
            return std::nullopt;
    }
}

std::optional<int> read_whole_int(const Json& value) {
    const auto number = read_whole_number(value);
    if (!number) return std::nullopt;
    // Clamped before narrowing, so with a 32-bit int 3000000000 becomes 2147483647 instead of
    // wrapping.
    return static_cast<int>(std::clamp<long long>(*number, INT_MIN, INT_MAX));
}

// Writes values the way Python's str() does: the array ["a", 1, null] becomes ['a', 1, None].
std::string value_to_text(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded:
            return "None";
        case Json::value_t::boolean:
            return value.get<bool>() ? "True" : "False";
        case Json::value_t::number_integer:
            return std::to_string(value.get<long long>());
        case Json::value_t::number_unsigned:
            return std::to_string(value.get<unsigned long long>());
        case Json::value_t::number_float:
            return python_float_text(value.get<double>());
        case Json::value_t::string:
            return value.get<std::string>();
        case Json::value_t::array: {
            std::string out = "[";
            bool first = true;
            for (const auto& element : value) {
                if (!first) out += ", ";
                first = false;
                out += python_repr(element);
            }
            return out + "]";
        }
        case Json::value_t::object: {
            std::string out = "{";
            bool first = true;
            for (const auto& [key, element] : value.items()) {
                if (!first) out += ", ";
                first = false;
                out += python_string_repr(key) + ": " + python_repr(element);
            }
            return out + "}";
        }
        case Json::value_t::binary: {
            std::string out = "b'";
            for (const auto byte : value.get_binary()) {
                char escaped[8];
                // Every byte is escaped, printable ones included: 0x41 comes out as \x41, not A.
                std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned>(byte));
                out += escaped;
            }
            return out + "'";
        }
    }
    return "None";
}

// A null member counts as absent, and so does any key of a value that is not an object. The
// pointer refers into `object`, so it must not outlive it or be kept across changes to it.
const Json* find_member(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(std::string(key));
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}

const Json* find_object_member(const Json& object, std::string_view key) {
    const Json* member = find_member(object, key);
    return member && member->is_object() ? member : nullptr;
}

bool read_flag_member(const Json& object, std::string_view key, bool fallback) {
    const Json* member = find_member(object, key);
    // The fallback stands in only for a missing or null member; an empty string or array is
    // present and reads as false.
    return member ? read_flag(*member) : fallback;
}

std::optional<long long> read_whole_member(const Json& object, std::string_view key) {
    const Json* member = find_member(object, key);
    // Nothing is returned both for an absent member and for one that cannot be read as a number;
    // callers cannot tell them apart.
    return member ? read_whole_number(*member) : std::nullopt;
}

std::optional<int> read_int_member(const Json& object, std::string_view key) {
    const Json* member = find_member(object, key);
    return member ? read_whole_int(*member) : std::nullopt;
}

std::optional<std::string> read_string_member(const Json& object, std::string_view key) {
    const Json* member = find_member(object, key);
    // No conversion takes place here: a number or flag gives nothing, not its text.
    if (!member || !member->is_string()) return std::nullopt;
    return member->get<std::string>();
}

}  // namespace tovrelle
