/*
 * Converts between UTF-8 and other encodings through UTF-16 wide text, the form the Windows
 * conversion calls work with. Decoding turns the bytes into wide text and hands it to to_utf8;
 * encoding widens the UTF-8 first, then writes the target bytes. UTF-16 is assembled and split by
 * hand in both directions, while other charsets are looked up by name in CODE_PAGES. The system
 * calls run in pairs: one measures, the next fills a buffer of that size.
 */
#include "platform/charset.h"

#include <windows.h>

#include <cstring>
#include <string>

namespace tovrelle::platform {
namespace {

struct CodePage {
    const char* name;
    UINT code_page;
};

// The encodings the cue reader asks for, by the names iconv uses.
constexpr CodePage CODE_PAGES[] = {
    {"WINDOWS-1250", 1250}, {"WINDOWS-1251", 1251}, {"WINDOWS-1252", 1252}, {"WINDOWS-1253", 1253},
    {"WINDOWS-1254", 1254}, {"WINDOWS-1255", 1255}, {"WINDOWS-1256", 1256}, {"WINDOWS-1257", 1257},
    {"WINDOWS-1258", 1258}, {"ISO-8859-1", 28591},  {"ISO-8859-2", 28592},  {"ISO-8859-7", 28597},
    {"ISO-8859-8", 28598},  {"ISO-8859-9", 28599},  {"ISO-8859-13", 28603}, {"ISO-8859-15", 28605},
    {"KOI8-R", 20866},      {"GB18030", 54936},     {"CP950", 950},         {"CP932", 932},
    {"EUC-JP", 20932},      {"CP949", 949},         {"TIS-620", 874},       {"UTF-8", CP_UTF8},
    {"GBK", 936},           {"BIG5", 950},          {"SHIFT_JIS", 932},     {"ASCII", 20127},
};

// Names must match exactly, including case: "windows-1252" is not found.
UINT code_page_of(const char* charset) {
    for (const CodePage& entry : CODE_PAGES) {
        if (std::strcmp(entry.name, charset) != 0) continue;
        // A system without GB18030 (Wine) still has GBK, its two-byte part.
        if (entry.code_page == 54936 && !IsValidCodePage(54936)) return 936;
        return entry.code_page;
    }
    // 0 means unknown here, but Windows takes it as the default ANSI code page, so callers must
    // stop on it before converting.
    return 0;
}

std::optional<std::string> to_utf8(const std::wstring& wide) {
    // The system call returns 0 for empty input, which would look like a failure below.
    if (wide.empty()) return std::string();
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
    if (size <= 0) return std::nullopt;
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

// Windows has no converter for UTF-16 itself: its own wide text is UTF-16LE.
std::optional<std::string> decode_utf16(std::string_view bytes, bool big_endian, std::size_t skip_width) {
    // An odd length means a unit was cut in half, an error in strict mode. Here skip_width only
    // switches replacement on: units are two bytes whatever its value.
    if (bytes.size() % 2 != 0 && skip_width == 0) return std::nullopt;
    std::wstring units;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        // Little-endian bytes 41 00 give (0x00 << 8) | 0x41 = 0x0041. The unsigned casts above
        // keep bytes from 0x80 up from being sign-extended into the other half.
        units += static_cast<wchar_t>(big_endian ? (first << 8) | second : (second << 8) | first);
    }
    // The loop left the last odd byte out; it becomes one replacement character.
    if (bytes.size() % 2 != 0) units += L'\xFFFD';
    // An unpaired surrogate is a broken character.
    std::wstring checked;
    for (size_t i = 0; i < units.size(); ++i) {
        const wchar_t unit = units[i];
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            checked += unit;
            // Moves past the low half too, or the next round would take it for an unpaired one.
            // D83D DE00 is copied as a pair; D83D 0041 becomes FFFD 0041.
            checked += units[++i];
        } else if (high || low) {
            if (skip_width == 0) return std::nullopt;
            checked += L'\xFFFD';
        } else {
            checked += unit;
        }
    }
    return to_utf8(checked);
}

}  // namespace

std::optional<std::string> decode_to_utf8(std::string_view bytes, const char* charset, std::size_t skip_width) {
    // The UTF-16 names are not in CODE_PAGES, so they must be handled before the lookup.
    if (std::strcmp(charset, "UTF-16LE") == 0) return decode_utf16(bytes, false, skip_width);
    if (std::strcmp(charset, "UTF-16BE") == 0) return decode_utf16(bytes, true, skip_width);
    const UINT code_page = code_page_of(charset);
    if (code_page == 0) return std::nullopt;
    // Comes after the charset check, so an unknown name fails even with no bytes to decode.
    if (bytes.empty()) return std::string();
    const int size = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                                         nullptr, 0);
    if (size <= 0) return std::nullopt;
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), wide.data(),
                        size);
    return to_utf8(wide);
}

std::optional<std::string> encode_from_utf8(std::string_view text, const char* charset) {
    const bool utf16le = std::strcmp(charset, "UTF-16LE") == 0;
    const bool utf16be = std::strcmp(charset, "UTF-16BE") == 0;
    // For UTF-16 this value only gets past the zero check; the units are written by hand further
    // down.
    const UINT code_page = utf16le || utf16be ? CP_UTF8 : code_page_of(charset);
    if (code_page == 0) return std::nullopt;
    if (text.empty()) return std::string();
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                          nullptr, 0);
    // Invalid UTF-8 ends here, so every target, UTF-8 included, gets checked text.
    if (units <= 0) return std::nullopt;
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), wide.data(), units);
    // Must precede the CP_UTF8 return below, because UTF-16 targets carry that code page too. The
    // euro sign, 0x20AC, is written AC 20 in little-endian and 20 AC in big-endian.
    if (utf16le || utf16be) {
        std::string out;
        for (const wchar_t unit : wide) {
            const char high = static_cast<char>((unit >> 8) & 0xff), low = static_cast<char>(unit & 0xff);
            out += utf16be ? high : low;
            out += utf16be ? low : high;
        }
        return out;
    }
    if (code_page == CP_UTF8) return std::string(text);
    // GB18030 holds every character and takes neither flags nor a default
    // character; the others say when one had to be replaced.
    const bool complete = code_page == 54936;
    BOOL replaced = FALSE;
    // Without this flag Windows may put a similar-looking character in place of one the code page
    // lacks and not report it. The 936 fallback for GB18030 takes this strict path as well.
    const DWORD flags = complete ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL* replaced_out = complete ? nullptr : &replaced;
    const int size = WideCharToMultiByte(code_page, flags, wide.data(), units, nullptr, 0, nullptr, replaced_out);
    // A replaced character already shows in the measuring call, so nothing is written for text the
    // charset cannot hold.
    if (size <= 0 || replaced) return std::nullopt;
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(code_page, flags, wide.data(), units, out.data(), size, nullptr, replaced_out);
    if (replaced) return std::nullopt;
    return out;
}

}  // namespace tovrelle::platform
