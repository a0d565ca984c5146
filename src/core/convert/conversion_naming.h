#pragma once
// File names and folders of every output (a plain conversion, one track of
// an album split by its cue sheet, one kept region of a cut file) and the
// converter's time format. Pure: the only file-system question asked is
// whether the chosen output folder exists.
#include <filesystem>
#include <string>

namespace tovrelle {

// Extension without the dot: "aac" and "alac" give "m4a", "jpeg" "jpg", "tiff" "tif".
std::string get_output_extension(const std::string& target_format);
// Concert.live.flac to mp3 gives Concert.live.mp3.
std::string build_output_filename(const std::filesystem::path& input_path, const std::string& target_format);
// The custom folder when it exists, else the input's folder (the working
// folder for a bare file name).
std::filesystem::path resolve_output_dir(const std::filesystem::path& input_path,
                                         const std::filesystem::path& custom_output_dir = {});
// `relative_dir` is only used under an existing custom folder.
std::filesystem::path build_output_path(const std::filesystem::path& input_path, const std::string& target_format,
                                        const std::filesystem::path& custom_output_dir = {},
                                        const std::filesystem::path& relative_dir = {});
// Longest name part made from outside text (a tag, a cue title, a label):
// room is left for a track number, a "(n)" and an extension under the usual
// 255-byte limit of a file name.
inline constexpr size_t MAX_NAME_PART_BYTES = 200;
inline constexpr size_t MAX_FILE_NAME_BYTES = 255;

// Characters no file system accepts become "_", control characters are
// removed, blanks and dots are trimmed from both ends, the result is cut to
// MAX_NAME_PART_BYTES without splitting a UTF-8 character, and a name Windows
// reserves for devices (CON, NUL, COM1...) gets a "_". Never empty.
std::string sanitize_filename(const std::string& name);
// The longest start of `text` of at most `max_bytes` bytes that does not end
// inside a UTF-8 character.
std::string cut_utf8(const std::string& text, size_t max_bytes);
// `stem` + `suffix` + `extension` (the extension with its dot), the stem cut
// so the whole name stays within MAX_FILE_NAME_BYTES.
std::string fitted_file_name(const std::string& stem, const std::string& suffix, const std::string& extension);
// <base>/<album>/<NN> - <title>.<ext>
std::filesystem::path build_cue_track_output_path(const std::filesystem::path& image_path, const std::string& album,
                                                  int number, int total, const std::string& title,
                                                  const std::string& target_format,
                                                  const std::filesystem::path& custom_output_dir = {},
                                                  const std::filesystem::path& relative_dir = {});
// <base>/<stem> - <label or "part NN">.<ext>
std::filesystem::path build_segment_output_path(const std::filesystem::path& input_path, int number, int total,
                                                const std::string& label, const std::string& target_format,
                                                const std::filesystem::path& custom_output_dir = {},
                                                const std::filesystem::path& relative_dir = {});
// "HH:MM:SS.mmm" for "-ss" and "-t"; negative values count as 0; hours not capped.
std::string _format_ffmpeg_time(double milliseconds);

}  // namespace tovrelle
