// Reading a .cue file from disk. Sheets come from every kind of ripping tool:
// modern ones write UTF-8 or UTF-16 ("Unicode" in Notepad), older Windows
// ones the ANSI code page of the ripper's country, which the bytes alone
// cannot always tell apart: the detector's proposal is checked against the
// files the sheet names.
#include "core/cue/cue.h"

#include <algorithm>

#include <uchardet/uchardet.h>

#include "core/base/bounded_read.h"
#include "core/base/logger.h"
#include "core/base/utf8_path.h"
#include "core/base/utf8_text.h"
#include "platform/charset.h"

namespace tovrelle {
namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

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

constexpr std::string_view UTF16_LE_BOM = "\xFF\xFE";
constexpr std::string_view UTF16_BE_BOM = "\xFE\xFF";

using platform::decode_to_utf8;

// Text that holds control characters other than line ends and tabs was not
// written in the encoding tried.
bool has_control_characters(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte == 0x7F) return true;
        if (byte == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return true;
        }
    }
    return false;
}

// A cue sheet is mostly ASCII (commands, numbers, blanks), so UTF-16 written
// without a mark shows as zero bytes in every other position.
std::optional<const char*> utf16_by_zero_bytes(std::string_view bytes) {
    if (bytes.size() < 4 || bytes.size() % 2 != 0) return std::nullopt;
    size_t zero_even = 0, zero_odd = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\0') ++(i % 2 == 0 ? zero_even : zero_odd);
    }
    const size_t units = bytes.size() / 2;
    if (zero_odd * 4 >= units && zero_even * 10 <= zero_odd) return "UTF-16LE";
    if (zero_even * 4 >= units && zero_odd * 10 <= zero_even) return "UTF-16BE";
    return std::nullopt;
}

// What the detector may propose, and how each is decoded: the Windows code
// pages are supersets of the ISO and DOS names the detector uses, and
// Windows rippers wrote the Windows ones.
struct LegacyEncoding {
    std::string_view detected;
    const char* decoder;
};
constexpr LegacyEncoding DETECTABLE_ENCODINGS[] = {
    {"WINDOWS-1252", "WINDOWS-1252"}, {"ISO-8859-1", "WINDOWS-1252"},
    {"ISO-8859-15", "ISO-8859-15"},   {"WINDOWS-1250", "WINDOWS-1250"},
    {"ISO-8859-2", "ISO-8859-2"},     {"WINDOWS-1251", "WINDOWS-1251"},
    {"KOI8-R", "KOI8-R"},             {"GB18030", "GB18030"},
    {"GB2312", "GB18030"},            {"GBK", "GB18030"},
    {"BIG5", "CP950"},                {"SHIFT_JIS", "CP932"},
    {"EUC-JP", "EUC-JP"},             {"EUC-KR", "CP949"},
    {"UHC", "CP949"},                 {"WINDOWS-1253", "WINDOWS-1253"},
    {"ISO-8859-7", "ISO-8859-7"},     {"WINDOWS-1254", "WINDOWS-1254"},
    {"ISO-8859-9", "ISO-8859-9"},     {"WINDOWS-1255", "WINDOWS-1255"},
    {"ISO-8859-8", "ISO-8859-8"},     {"WINDOWS-1256", "WINDOWS-1256"},
    {"WINDOWS-1257", "WINDOWS-1257"}, {"ISO-8859-13", "ISO-8859-13"},
    {"WINDOWS-1258", "WINDOWS-1258"}, {"TIS-620", "TIS-620"},
};

// Tried after the detector's proposal, only to find the one under which the
// sheet's FILE lines name files that exist.
constexpr const char* COMMON_LEGACY_ENCODINGS[] = {
    "WINDOWS-1251", "CP932",        "GB18030",      "CP950",        "WINDOWS-1250",
    "CP949",        "EUC-JP",       "KOI8-R",       "WINDOWS-1253", "WINDOWS-1254",
    "WINDOWS-1255", "WINDOWS-1256", "WINDOWS-1257", "WINDOWS-1252"};

const char* detected_encoding(std::string_view bytes) {
    uchardet_t detector = uchardet_new();
    if (!detector) return nullptr;
    const char* decoder = nullptr;
    if (uchardet_handle_data(detector, bytes.data(), bytes.size()) == 0) {
        uchardet_data_end(detector);
        const std::string_view name = uchardet_get_charset(detector);
        for (const auto& encoding : DETECTABLE_ENCODINGS) {
            if (encoding.detected == name) decoder = encoding.decoder;
        }
    }
    uchardet_delete(detector);
    return decoder;
}

// How many of the sheet's FILE references name a file in `folder`.
int present_references(const std::string& text, const std::filesystem::path& folder) {
    if (folder.empty()) return 0;
    // Only the folder of this path is used by the search.
    const std::string cue_path = path_to_utf8(folder / "sheet.cue");
    int present = 0;
    for (const std::string& reference : parse_cue_text(text).files) {
        if (!resolve_cue_reference(cue_path, reference).empty()) ++present;
    }
    return present;
}

// The decoded text when every byte decodes and no control character appears.
std::optional<std::string> plausible_text(std::string_view bytes, const char* encoding) {
    auto text = decode_to_utf8(bytes, encoding);
    if (!text || has_control_characters(*text)) return std::nullopt;
    return text;
}

std::string decode_legacy(std::string_view bytes, const std::filesystem::path& folder) {
    const char* proposal = detected_encoding(bytes);
    std::optional<std::string> proposed = proposal ? plausible_text(bytes, proposal) : std::nullopt;

    std::vector<const char*> order;
    if (proposed) order.push_back(proposal);
    for (const char* encoding : COMMON_LEGACY_ENCODINGS) {
        if (!proposed || std::string_view(proposal) != encoding) order.push_back(encoding);
    }
    std::optional<std::string> best;
    int best_present = 0;
    std::vector<std::vector<std::string>> references_tried;
    for (const char* encoding : order) {
        auto text = plausible_text(bytes, encoding);
        if (!text) continue;
        const std::vector<std::string> references = parse_cue_text(*text).files;
        // Without FILE lines, or with references that read the same as under
        // an earlier encoding, there is nothing new to check.
        if (references.empty()) break;
        if (std::find(references_tried.begin(), references_tried.end(), references) !=
            references_tried.end())
            continue;
        references_tried.push_back(references);
        const int present = present_references(*text, folder);
        if (present > best_present) {
            best_present = present;
            best = std::move(text);
            if (present == static_cast<int>(references.size())) break;
        }
    }
    if (best) return std::move(*best);
    if (proposed) return std::move(*proposed);
    if (auto text = decode_windows_1252(bytes)) return std::move(*text);
    return decode_iso_8859_1(bytes);
}

}  // namespace

std::string decode_cue_bytes(std::string_view bytes, const std::filesystem::path& folder) {
    if (bytes.starts_with(UTF8_BOM)) {
        const std::string_view body = bytes.substr(UTF8_BOM.size());
        if (is_valid_utf8(body)) return std::string(body);
        bytes = body;
    } else if (bytes.starts_with(UTF16_LE_BOM) || bytes.starts_with(UTF16_BE_BOM)) {
        const char* charset = bytes.starts_with(UTF16_LE_BOM) ? "UTF-16LE" : "UTF-16BE";
        if (auto text = decode_to_utf8(bytes.substr(2), charset, 2)) return std::move(*text);
    }
    if (const auto charset = utf16_by_zero_bytes(bytes)) {
        if (auto text = decode_to_utf8(bytes, *charset, 2)) return std::move(*text);
    }
    if (is_valid_utf8(bytes)) return std::string(bytes);
    return decode_legacy(bytes, folder);
}

namespace {

// A FIFO named .cue or a huge file is refused before it can stall the
// prober or fill its memory.
std::string read_sheet_bytes(const std::filesystem::path& file) {
    auto read = read_bounded_file(file, CUE_MAX_FILE_BYTES);
    if (read.not_regular) {
        LOG_WARNING("Fiche cue ignorée, ce n'est pas un fichier ordinaire : {}", path_to_utf8(file));
    } else if (read.too_large > 0) {
        LOG_WARNING("Fiche cue ignorée, trop grande ({} octets) : {}", read.too_large, path_to_utf8(file));
    }
    if (read.error) throw CueReadError(file, read.error);
    return std::move(read.bytes);
}

}  // namespace

CueReadError::CueReadError(std::filesystem::path path, std::error_code code)
    : TovrelleError(_translate(CUE_UNREADABLE_MESSAGE), ErrorKind::unreadable), path_(std::move(path)), code_(code) {}

CueSheet load_cue_file(const std::string& path) {
    const std::filesystem::path file = utf8_to_path(path);
    const std::string bytes = read_sheet_bytes(file);
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::absolute(file, error).parent_path();
    return parse_cue_text(decode_cue_bytes(bytes, error ? std::filesystem::path() : folder));
}

}  // namespace tovrelle
