/*
 * Works out where a conversion's output goes and what it is called. Plain conversions, cue tracks
 * and segments each combine a folder from base_output_dir with a name ending in the extension that
 * get_output_extension gives. The functions only compute paths: they create no folder and do not
 * check whether the result is already taken. Text from tags and labels goes through
 * sanitize_filename before it joins a path.
 */
#include "core/conversion_naming.h"

#include <cmath>
#include <fmt/format.h>

#include "core/i18n.h"

namespace tovrelle {

namespace {

// The error_code overload makes an unreadable path count as no folder instead of throwing.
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

// At least two digits, more when the total needs them, so names sort in numeric order: 7 of 9
// gives "07", 7 of 120 gives "007".
std::string zero_padded(int number, int total) {
    const int width = std::max<int>(2, static_cast<int>(std::to_string(std::abs(total)).size()));
    return fmt::format("{:0{}d}", number, width);
}

}  // namespace

std::string get_output_extension(const std::string& target_format) {
    // Two formats share this extension, so converting one source to both in the same folder yields
    // the same path twice.
    if (target_format == "alac" || target_format == "aac") return "m4a";
    if (target_format == "jpeg") return "jpg";
    if (target_format == "tiff") return "tif";
    return target_format;
}

std::string build_output_filename(const std::filesystem::path& input_path, const std::string& target_format) {
    // stem drops only the last extension: "live.2.flac" to mp3 becomes "live.2.mp3". Sources that
    // differ only in extension therefore get the same name.
    return input_path.stem().string() + "." + get_output_extension(target_format);
}

std::filesystem::path resolve_output_dir(const std::filesystem::path& input_path,
                                         const std::filesystem::path& custom_output_dir) {
    // A chosen folder that does not exist is ignored, and the output goes beside the source.
    if (is_existing_folder(custom_output_dir)) return custom_output_dir;
    if (input_path.has_parent_path()) return input_path.parent_path();
    std::error_code ec;
    // Reached for a bare file name with no folder part. On failure the result is an empty path,
    // not an exception.
    return std::filesystem::current_path(ec);
}

std::filesystem::path build_output_path(const std::filesystem::path& input_path, const std::string& target_format,
                                        const std::filesystem::path& custom_output_dir,
                                        const std::filesystem::path& relative_dir) {
    return base_output_dir(input_path, custom_output_dir, relative_dir) /
           build_output_filename(input_path, target_format);
}

// Makes one path component out of free text. Separators become underscores, so "AC/DC" gives
// "AC_DC" and not a nested folder. In UTF-8 text, accented letters are untouched, as their bytes
// never equal an ASCII character.
std::string sanitize_filename(const std::string& name) {
    std::string clean = name;
    for (char& c : clean) {
        if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) c = '_';
    }
    const size_t first = clean.find_first_not_of(" .");
    // A name made only of spaces and dots, or an empty one, would otherwise leave nothing, or a
    // folder reference such as "..".
    if (first == std::string::npos) return "_";
    const size_t last = clean.find_last_not_of(" .");
    // For " ..Intro. ", first is 3 and last is 7, so 5 characters remain: "Intro".
    return clean.substr(first, last - first + 1);
}

// Tracks are grouped in a folder named after the album, for example "Album/03 - Title.m4a". Only
// the fallback title carries the track number unpadded.
std::filesystem::path build_cue_track_output_path(const std::filesystem::path& image_path, const std::string& album,
                                                  int number, int total, const std::string& title,
                                                  const std::string& target_format,
                                                  const std::filesystem::path& custom_output_dir,
                                                  const std::filesystem::path& relative_dir) {
    const auto album_dir = base_output_dir(image_path, custom_output_dir, relative_dir) /
                           (album.empty() ? std::string("Album") : sanitize_filename(album));
    const std::string title_part =
        title.empty() ? _translatef("Track {number}", {{"number", std::to_string(number)}}) : sanitize_filename(title);
    return album_dir / (zero_padded(number, total) + " - " + title_part + "." + get_output_extension(target_format));
}

std::filesystem::path build_segment_output_path(const std::filesystem::path& input_path, int number, int total,
                                                const std::string& label, const std::string& target_format,
                                                const std::filesystem::path& custom_output_dir,
                                                const std::filesystem::path& relative_dir) {
    // The source's stem comes first, so segments of different sources stay apart in a shared
    // folder. Without a label, the padded number distinguishes them; with one, the number is not
    // used.
    const std::string stem = sanitize_filename(input_path.stem().string());
    const std::string suffix = label.empty()
                                   ? _translatef("part {number}", {{"number", zero_padded(number, total)}})
                                   : sanitize_filename(label);
    return base_output_dir(input_path, custom_output_dir, relative_dir) /
           (stem + " - " + suffix + "." + get_output_extension(target_format));
}

// Splits one total by remainders: 3725250 ms gives 1 h, 2 min, 5 s and 250 ms, so "01:02:05.250".
// Negative values and NaN fail the comparison and become zero.
std::string _format_ffmpeg_time(double milliseconds) {
    // Whole milliseconds in integers: no "59.9999" rounding up to a 60th second.
    const long long total = milliseconds > 0 ? std::llround(milliseconds) : 0;
    const long long hours = total / 3'600'000;
    const long long minutes = total % 3'600'000 / 60'000;
    const long long seconds = total % 60'000 / 1000;
    const long long millis = total % 1000;
    return fmt::format("{:02d}:{:02d}:{:02d}.{:03d}", hours, minutes, seconds, millis);
}

}  // namespace tovrelle
