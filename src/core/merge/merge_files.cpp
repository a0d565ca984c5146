// The texts a merge hands to ffmpeg besides its arguments: the concat list
// and the FFMETADATA file with the kept tags and the chapters.
#include <cmath>

#include "core/base/logger.h"
#include "core/base/text_utils.h"
#include "core/base/utf8_path.h"
#include "core/base/value_reading.h"
#include "core/convert/conversion_command.h"
#include "core/merge/merge_task.h"

namespace tovrelle {
namespace {

// Tags ffmpeg writes itself, or that describe one input's own layout and
// would be wrong on the joined file.
bool is_kept_tag(const std::string& key) {
    const std::string lower = to_lower_ascii(key);
    return !lower.empty() && lower != "encoder" && lower != "cuesheet";
}

std::string tag_text(const Json& value) { return value.is_string() ? value.get<std::string>() : value_to_text(value); }

}  // namespace

std::string merge_chapter_title(const MediaMetadata& item, size_t number, const std::string& naming) {
    const auto numbered = [&] { return _translatef(CHAPTER_TITLE_MESSAGE, {{"number", std::to_string(number)}}); };
    if (naming == CHAPTER_NAMING_NUMBERED) return numbered();
    if (const Json* title = find_member(item.format_tags, "title")) {
        std::string text = trim_blanks(tag_text(*title));
        if (!text.empty()) return text;
    }
    if (naming == CHAPTER_NAMING_TITLE_OR_FILENAME) {
        std::string stem = trim_blanks(path_to_utf8(utf8_to_path(item.full_path).stem()));
        if (!stem.empty()) return stem;
    }
    return numbered();
}

std::string escape_ffmetadata(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        if (c == '\\' || c == '=' || c == ';' || c == '#' || c == '\n') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::string build_concat_list(const std::vector<MediaMetadata>& inputs) {
    std::string list;
    for (const MediaMetadata& item : inputs) {
        // The demuxer reads its list line by line: a line break in a name
        // would end the line there and start a directive of the name's making.
        if (item.full_path.find_first_of("\r\n") != std::string::npos) {
            throw MergeError(_translatef("{name} cannot be merged: its name contains a line break.",
                                         {{"name", path_to_utf8(utf8_to_path(item.full_path).filename())}}));
        }
        // Absolute, so that no name reads as an option or a protocol; inside
        // the quotes only the quote itself needs escaping.
        std::string path = converter_path_argument(utf8_to_path(item.full_path));
        std::string quoted;
        for (const char c : path) {
            if (c == '\\') quoted += '/';
            else if (c == '\'') quoted += "'\\''";
            else quoted += c;
        }
        list += "file '" + quoted + "'\n";
    }
    return list;
}

std::string build_merge_metadata(const std::vector<MediaMetadata>& inputs, bool with_tags, bool with_chapters,
                                 const std::string& naming) {
    std::string text = ";FFMETADATA1\n";
    if (with_tags && !inputs.empty() && inputs.front().format_tags.is_object()) {
        for (const auto& [key, value] : inputs.front().format_tags.items()) {
            if (!is_kept_tag(key) || value.is_null()) continue;
            text += escape_ffmetadata(key) + "=" + escape_ffmetadata(tag_text(value)) + "\n";
        }
    }
    if (!with_chapters) return text;
    long long start = 0;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const MediaMetadata& item = inputs[i];
        const double duration = std::isfinite(item.duration) && item.duration > 0 ? item.duration : 0.0;
        long long end = start + std::llround(duration * 1000.0);
        if (end <= start) {
            LOG_WARNING("Durée nulle pour {} : chapitre M4B de longueur nulle.", item.filename.empty()
                            ? path_to_utf8(utf8_to_path(item.full_path).filename())
                            : item.filename);
            end = start;
        }
        text += "[CHAPTER]\nTIMEBASE=1/1000\nSTART=" + std::to_string(start) + "\nEND=" + std::to_string(end) +
                "\ntitle=" + escape_ffmetadata(merge_chapter_title(item, i + 1, naming)) + "\n";
        start = end;
    }
    return text;
}

}  // namespace tovrelle
