// Reading a .cue file from disk. Sheets come from every kind of ripping tool:
// modern ones write UTF-8, older Windows ones the ANSI code page.
#include "core/cue.h"

#include <cerrno>
#include <fstream>

namespace tovrelle {
namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Strict: overlong forms, surrogates and code points above U+10FFFF are
// refused, so such a file falls through to the single-byte encodings.
bool is_valid_utf8(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        size_t length = 0;
        unsigned char second_min = 0x80, second_max = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead == 0xE0)
            length = 3, second_min = 0xA0;
        else if (lead >= 0xE1 && lead <= 0xEC)
            length = 3;
        else if (lead == 0xED)
            length = 3, second_max = 0x9F;
        else if (lead >= 0xEE && lead <= 0xEF)
            length = 3;
        else if (lead == 0xF0)
            length = 4, second_min = 0x90;
        else if (lead >= 0xF1 && lead <= 0xF3)
            length = 4;
        else if (lead == 0xF4)
            length = 4, second_max = 0x8F;
        else
            return false;
        if (i + length > bytes.size()) return false;
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        if (second < second_min || second > second_max) return false;
        for (size_t k = 2; k < length; ++k) {
            if (!is_continuation(static_cast<unsigned char>(bytes[i + k]))) return false;
        }
        i += length;
    }
    return true;
}

void append_utf8(std::string& out, char32_t code_point) {
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

// Windows-1252 differs from ISO-8859-1 only in 0x80-0x9F; 0 marks the five
// bytes the code page leaves undefined.
constexpr char32_t WINDOWS_1252_HIGH[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::optional<std::string> decode_windows_1252(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        char32_t code_point = byte;
        if (byte >= 0x80 && byte <= 0x9F) {
            code_point = WINDOWS_1252_HIGH[byte - 0x80];
            if (code_point == 0) return std::nullopt;
        }
        append_utf8(out, code_point);
    }
    return out;
}

// Every byte is a character here, so this decoding cannot fail.
std::string decode_iso_8859_1(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) append_utf8(out, static_cast<unsigned char>(c));
    return out;
}

std::string decode_cue_bytes(std::string_view bytes) {
    std::string_view body = bytes;
    if (body.starts_with(UTF8_BOM)) body.remove_prefix(UTF8_BOM.size());
    if (is_valid_utf8(body)) return std::string(body);
    if (auto text = decode_windows_1252(bytes)) return std::move(*text);
    return decode_iso_8859_1(bytes);
}

std::error_code last_error() {
    if (errno != 0) return {errno, std::generic_category()};
    return std::make_error_code(std::io_errc::stream);
}

std::filesystem::path path_from_utf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace

CueReadError::CueReadError(std::filesystem::path path, std::error_code code)
    : TovrelleError(_translate(CUE_UNREADABLE_MESSAGE)), path_(std::move(path)), code_(code) {}

CueSheet load_cue_file(const std::string& path) {
    const std::filesystem::path file = path_from_utf8(path);
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) throw CueReadError(file, last_error());

    std::string bytes;
    char buffer[16384];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.append(buffer, static_cast<size_t>(in.gcount()));
    }
    // A read error (a folder, a failing disk) must not pass for an empty sheet.
    if (in.bad()) throw CueReadError(file, last_error());
    return parse_cue_text(decode_cue_bytes(bytes));
}

}  // namespace tovrelle
