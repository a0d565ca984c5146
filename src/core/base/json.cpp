/*
 * Turns text into Json values and back. Reading goes over the text twice: a SAX pass that stores
 * no values checks syntax and nesting, and a text that passes is then parsed into a tree. Writing
 * is a recursive walk that appends to one output string, with floats, strings and keys formatted
 * by their own helpers and the remaining scalars by the library's dump. Nothing is kept between
 * calls.
 */
#include "core/base/json.h"
#include "core/base/json_text.h"

#include <charconv>
#include <cmath>

namespace tovrelle {
namespace {

// A first pass that only counts nesting, so a hostile document is refused
// before any value tree is built.
class DepthCheck : public nlohmann::json_sax<Json> {
public:
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return enter(); }
    bool key(string_t&) override { return true; }
    bool end_object() override { return leave(); }
    bool start_array(std::size_t) override { return enter(); }
    bool end_array() override { return leave(); }
    // False ends the SAX pass, so a syntax error and too much nesting reach parse_json_text as the
    // same result.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    // The limit is inclusive: the 256th nested container passes and the opening of the 257th
    // returns false, which stops the pass there.
    bool enter() { return ++depth_ <= MAX_JSON_DEPTH; }
    bool leave() {
        --depth_;
        return true;
    }
    int depth_ = 0;
};

// A float as Python's repr writes it: the shortest digits that read back as
// the same number, correctly rounded (nlohmann's own pick can differ in the
// last digit), in fixed notation from 1e-4 up to 1e16 and with an exponent
// of at least two digits beyond.
std::string float_text(double number) {
    if (std::isnan(number)) return "NaN";
    if (std::isinf(number)) return number < 0 ? "-Infinity" : "Infinity";
    char buffer[64];
    // With no precision given, to_chars picks the shortest digits that read back exactly. The
    // longest double takes about 24 characters, so the buffer cannot run out.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific);
    const std::string scientific(buffer, written.ptr);  // "-1.2345e+15"
    const size_t exponent_at = scientific.find('e');
    const bool negative = scientific.front() == '-';
    std::string digits;
    // Keeps the digits alone: "-1.2345e+15" leaves "12345", with the sign and the exponent 15 held
    // apart.
    for (size_t i = negative ? 1 : 0; i < exponent_at; ++i)
        if (scientific[i] != '.') digits += scientific[i];
    const int exponent = std::stoi(scientific.substr(exponent_at + 1));

    std::string text;
    if (exponent >= -4 && exponent < 16) {
        if (exponent >= 0) {
            // With digits "12345", exponent 2 gives "123.45" and exponent 6 pads to "1234500.0";
            // the ".0" keeps a whole number recognisable as a float.
            const size_t integer_digits = static_cast<size_t>(exponent) + 1;
            if (digits.size() <= integer_digits)
                text = digits + std::string(integer_digits - digits.size(), '0') + ".0";
            else
                text = digits.substr(0, integer_digits) + "." + digits.substr(integer_digits);
        } else {
            // 1.2e-3 has digits "12" and exponent -3, so two zeros follow the point: "0.0012".
            text = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
        }
    } else {
        text = digits.substr(0, 1);
        if (digits.size() > 1) text += "." + digits.substr(1);
        const int magnitude = exponent < 0 ? -exponent : exponent;
        text += exponent < 0 ? "e-" : "e+";
        if (magnitude < 10) text += '0';
        text += std::to_string(magnitude);
    }
    return negative ? "-" + text : text;
}

std::string string_text(const std::string& text) {
    // The library's default handler would throw on broken UTF-8.
    return Json(text).dump(-1, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace);
}

// `depth` is the level of `value` itself: members are indented one level more, the closing bracket
// by `depth`. With indent 2 and depth 1 that is four spaces and two.
void write_json_text(const Json& value, int indent, int depth, std::string& out) {
    const bool is_object = value.is_object();
    if (!is_object && !value.is_array()) {
        out += value.is_number_float() ? float_text(value.get<double>())
               : value.is_string()     ? string_text(value.get_ref<const std::string&>())
                                       : value.dump();
        return;
    }
    if (value.empty()) {
        out += is_object ? "{}" : "[]";
        return;
    }
    // A negative indent writes one line, elements parted by ", ".
    const bool one_line = indent < 0;
    // The one-line test must come first: a negative indent cast to size_t would ask for an
    // enormous string.
    const std::string inner =
        one_line ? std::string() : std::string(static_cast<size_t>(indent) * static_cast<size_t>(depth + 1), ' ');
    out += is_object ? '{' : '[';
    if (!one_line) out += '\n';
    bool first = true;
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) out += one_line ? ", " : ",\n";
        first = false;
        out += inner;
        if (is_object) out += string_text(it.key()) + ": ";
        write_json_text(*it, indent, depth + 1, out);
    }
    if (!one_line) out += "\n" + std::string(static_cast<size_t>(indent) * static_cast<size_t>(depth), ' ');
    out += is_object ? '}' : ']';
}

}  // namespace

std::string dump_json_text(const Json& value, int indent) {
    std::string out;
    write_json_text(value, indent, 0, out);
    return out;
}

Json parse_json_text(const std::string& text) {
    // The depth count is never reset, so each text needs a fresh checker.
    DepthCheck check;
    if (!Json::sax_parse(text, &check, nlohmann::detail::input_format_t::json, /*strict=*/true,
                         /*ignore_comments=*/false)) {
        return Json(Json::value_t::discarded);
    }
    return Json::parse(text, nullptr, /*allow_exceptions=*/false);
}

}  // namespace tovrelle
