/*
 * Works out where an output goes and what it is called. The path builders for plain conversions,
 * cue tracks and segments share one folder rule: a custom folder counts only if it exists,
 * otherwise the source's folder is used. Text from tags, titles and labels passes through
 * sanitize_filename before it joins a path, so a slash in a title cannot create a folder. Nothing
 * here creates a folder or checks whether a name is already taken.
 */
#include "core/convert/conversion_naming.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "core/base/i18n.h"
#include "core/base/text_utils.h"
#include "core/base/utf8_path.h"
#include "core/formats/format_facts.h"

namespace tovrelle {

namespace {

// The error_code overload keeps an unreadable path from throwing; it simply counts as no folder.
bool is_existing_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    return !folder.empty() && std::filesystem::is_directory(folder, ec);
}

std::filesystem::path base_output_dir(const std::filesystem::path& input_path,
                                      const std::filesystem::path& custom_output_dir,
                                      const std::filesystem::path& relative_dir) {
    std::filesystem::path folder = resolve_output_dir(input_path, custom_output_dir);
    // Folder structure is recreated only under a chosen folder; beside the
    // source it already exists.
    if (!relative_dir.empty() && is_existing_folder(custom_output_dir)) folder /= relative_dir;
    return folder;
}

std::string zero_padded(int number, int total) {
    // At least two digits, more when the total needs them: track 7 of 12 gives "07", track 7 of
    // 150 gives "007".
    const int width = std::max<int>(2, static_cast<int>(std::to_string(std::abs(total)).size()));
    return fmt::format("{:0{}d}", number, width);
}

}  // namespace

std::string get_output_extension(const std::string& target_format) {
    return output_extension_of(target_format);
}

std::string build_output_filename(const std::filesystem::path& input_path, const std::string& target_format) {
    return path_to_utf8(input_path.stem()) + "." + get_output_extension(target_format);
}

std::filesystem::path resolve_output_dir(const std::filesystem::path& input_path,
                                         const std::filesystem::path& custom_output_dir) {
    if (is_existing_folder(custom_output_dir)) return custom_output_dir;
    // A bare file name has no parent path, and an empty folder would be returned without the
    // fallback below.
    if (input_path.has_parent_path()) return input_path.parent_path();
    std::error_code ec;
    return std::filesystem::current_path(ec);
}

std::filesystem::path build_output_path(const std::filesystem::path& input_path, const std::string& target_format,
                                        const std::filesystem::path& custom_output_dir,
                                        const std::filesystem::path& relative_dir) {
    return base_output_dir(input_path, custom_output_dir, relative_dir) /
           utf8_to_path(build_output_filename(input_path, target_format));
}

std::string cut_utf8(const std::string& text, size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    // text[end] is the first byte left out. If it continues a character, that character straddles
    // the cut and goes entirely: "aé" is 61 C3 A9, so a limit of 2 steps back from A9 to C3 and
    // keeps "a".
    size_t end = max_bytes;
    // Step back over continuation bytes (10xxxxxx) to the start of the cut character.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

std::string fitted_file_name(const std::string& stem, const std::string& suffix, const std::string& extension) {
    const size_t fixed = suffix.size() + extension.size();
    // Only the stem gives way: " (2)" and ".flac" take 9 bytes, which leaves 246 for it.
    const size_t room = fixed < MAX_FILE_NAME_BYTES ? MAX_FILE_NAME_BYTES - fixed : 1;
    return cut_utf8(stem, room) + suffix + extension;
}

namespace {

std::string trimmed_of_blanks_and_dots(const std::string& text) {
    const size_t first = text.find_first_not_of(" .");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" .");
    return text.substr(first, last - first + 1);
}

// Windows opens a device instead of a file for these names, whatever follows
// a dot ("nul.mp3" too).
bool is_reserved_device_name(const std::string& name) {
    // Only the part before the first dot counts, without its trailing spaces, so "con .txt" is
    // caught as well. With no dot, find gives npos and substr takes the whole name.
    std::string device = to_upper_ascii(name.substr(0, name.find('.')));
    while (!device.empty() && device.back() == ' ') device.pop_back();
    if (device == "CON" || device == "PRN" || device == "AUX" || device == "NUL") return true;
    // Exactly four characters ending in 1 to 9: "COM1" matches, "COM10" and "COM0" do not.
    return device.size() == 4 && (device.rfind("COM", 0) == 0 || device.rfind("LPT", 0) == 0) &&
           device[3] >= '1' && device[3] <= '9';
}

}  // namespace

std::string sanitize_filename(const std::string& name) {
    std::string clean;
    clean.reserve(name.size());
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // A NUL would cut the path short; other control characters make names
        // no one can type or read aloud.
        if (byte < 0x20 || byte == 0x7F) continue;
        // Working byte by byte cannot damage UTF-8 text, since bytes of multi-byte characters are
        // 0x80 or higher and match none of these.
        clean += std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos ? '_' : c;
    }
    // The first trim keeps outer blanks from using up the byte limit; the second is needed because
    // the cut itself can leave a blank or dot at the end.
    clean = trimmed_of_blanks_and_dots(cut_utf8(trimmed_of_blanks_and_dots(clean), MAX_NAME_PART_BYTES));
    // A name of nothing but dots, blanks or control characters ends up here.
    if (clean.empty()) return "_";
    // The mark goes before the first dot, where the device name ends: "nul.mp3" becomes
    // "nul_.mp3". Without a dot, min turns npos into the end of the name: "CON" becomes "CON_".
    if (is_reserved_device_name(clean)) clean.insert(std::min(clean.find('.'), clean.size()), "_");
    return clean;
}

std::filesystem::path build_cue_track_output_path(const std::filesystem::path& image_path, const std::string& album,
                                                  int number, int total, const std::string& title,
                                                  const std::string& target_format,
                                                  const std::filesystem::path& custom_output_dir,
                                                  const std::filesystem::path& relative_dir) {
    const auto album_dir = base_output_dir(image_path, custom_output_dir, relative_dir) /
                           utf8_to_path(album.empty() ? std::string("Album") : sanitize_filename(album));
    // The empty title is tested first because sanitize_filename would turn it into "_". Track 3 of
    // 12 titled "Intro" to flac gives "03 - Intro.flac".
    const std::string title_part =
        title.empty() ? _translatef("Track {number}", {{"number", std::to_string(number)}}) : sanitize_filename(title);
    return album_dir /
           utf8_to_path(zero_padded(number, total) + " - " + title_part + "." + get_output_extension(target_format));
}

std::filesystem::path build_segment_output_path(const std::filesystem::path& input_path, int number, int total,
                                                const std::string& label, const std::string& target_format,
                                                const std::filesystem::path& custom_output_dir,
                                                const std::filesystem::path& relative_dir) {
    const std::string stem = sanitize_filename(path_to_utf8(input_path.stem()));
    const std::string suffix = label.empty()
                                   ? _translatef("part {number}", {{"number", zero_padded(number, total)}})
                                   : sanitize_filename(label);
    return base_output_dir(input_path, custom_output_dir, relative_dir) /
           utf8_to_path(stem + " - " + suffix + "." + get_output_extension(target_format));
}

std::string _format_ffmpeg_time(double milliseconds) {
    // Whole milliseconds in integers: no "59.9999" rounding up to a 60th second.
    const long long total = milliseconds > 0 ? std::llround(milliseconds) : 0;
    // Each unit is taken from what the larger one leaves: 3725042 ms gives 01:02:05.042.
    const long long hours = total / 3'600'000;
    const long long minutes = total % 3'600'000 / 60'000;
    const long long seconds = total % 60'000 / 1000;
    const long long millis = total % 1000;
    return fmt::format("{:02d}:{:02d}:{:02d}.{:03d}", hours, minutes, seconds, millis);
}

}  // namespace tovrelle
