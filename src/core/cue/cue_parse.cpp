// Reading the text of a cue sheet into a CueSheet.
#include "core/cue/cue.h"

#include <algorithm>
#include <charconv>
#include <cstddef>

#include "core/base/text_utils.h"

namespace tovrelle {
namespace {

std::string_view strip(std::string_view text) { return trim_blanks_view(text); }

std::vector<std::string_view> split_words(std::string_view text) {
    std::vector<std::string_view> words;
    size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && is_blank(text[pos])) ++pos;
        const size_t start = pos;
        while (pos < text.size() && !is_blank(text[pos])) ++pos;
        if (pos > start) words.push_back(text.substr(start, pos - start));
    }
    return words;
}

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// `command` is upper case and ends with its blank ("TRACK ").
bool starts_with_command(std::string_view line, std::string_view command) {
    if (line.size() < command.size()) return false;
    for (size_t i = 0; i < command.size(); ++i) {
        if (ascii_upper(line[i]) != command[i]) return false;
    }
    return true;
}

// Numbers in a cue sheet are unsigned, so a sign makes the word unreadable
// rather than producing a negative track number or time.
template <typename Integer>
std::optional<Integer> parse_unsigned(std::string_view word) {
    if (word.empty()) return std::nullopt;
    for (char c : word) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    Integer value{};
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
    return value;
}

std::string unquote(std::string_view value) {
    value = strip(value);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

// The name of a FILE line; the trailing file type (WAVE, MP3...) is dropped,
// and an unquoted name may hold blanks because only the last word is the type.
std::string file_reference(std::string_view rest) {
    rest = strip(rest);
    if (!rest.empty() && rest.front() == '"') {
        const size_t closing = rest.find('"', 1);
        if (closing != std::string_view::npos) return std::string(rest.substr(1, closing - 1));
    }
    size_t last_blank = rest.size();
    while (last_blank > 0 && !is_blank(rest[last_blank - 1])) --last_blank;
    if (last_blank == 0) return std::string(rest);
    return std::string(strip(rest.substr(0, last_blank)));
}

void read_rem(std::string_view rest, CueSheet& sheet) {
    rest = strip(rest);
    size_t key_end = 0;
    while (key_end < rest.size() && !is_blank(rest[key_end])) ++key_end;
    const std::string_view value = strip(rest.substr(key_end));
    if (value.empty()) return;
    std::string key(rest.substr(0, key_end));
    for (char& c : key) c = ascii_upper(c);
    if (key == "GENRE")
        sheet.genre = _remove_control_characters(unquote(value));
    else if (key == "DATE")
        sheet.date = _remove_control_characters(unquote(value));
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

}  // namespace

std::optional<long long> _parse_index_time(std::string_view word) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t colon = word.find(':'); colon != std::string_view::npos;
         colon = word.find(':', start)) {
        parts.push_back(word.substr(start, colon - start));
        start = colon + 1;
    }
    parts.push_back(word.substr(start));
    if (parts.size() != 3) return std::nullopt;

    // No real sheet comes near this; the bound keeps the sum inside 64 bits.
    constexpr long long minute_limit = 1'000'000'000'000LL;
    long long values[3] = {0, 0, 0};
    for (size_t i = 0; i < parts.size(); ++i) {
        const auto value = parse_unsigned<long long>(parts[i]);
        if (!value) return std::nullopt;
        values[i] = *value;
    }
    const long long minutes = values[0], seconds = values[1], frames = values[2];
    if (minutes > minute_limit || seconds >= 60 || frames >= _FRAMES_PER_SECOND) return std::nullopt;
    // Nearest integer to frames * 1000 / 75 = frames * 40 / 3; a third never
    // ties, so adding one before the division rounds correctly.
    static_assert(_FRAMES_PER_SECOND == 75);
    const long long frame_ms = (frames * 40 + 1) / 3;
    return (minutes * 60 + seconds) * 1000 + frame_ms;
}

std::string _remove_control_characters(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) continue;
        // U+0080..U+009F are C2 80..C2 9F in UTF-8.
        if (byte == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                ++i;
                continue;
            }
        }
        clean += text[i];
    }
    return clean;
}

namespace {

// What the parser knows of the track being read beyond its record.
struct TrackInProgress {
    CueTrack* track = nullptr;  // into sheet.tracks or sheet.data_tracks
    bool has_index_01 = false;
};

// "TRACK 03 AUDIO", "TRACK AUDIO" (no number), "TRACK 03" (no type: audio).
bool is_audio_track_line(const std::vector<std::string_view>& words, bool has_number) {
    std::string_view type;
    if (words.size() >= 3)
        type = words.back();
    else if (words.size() == 2 && !has_number)
        type = words[1];
    if (type.empty()) return true;
    std::string upper(type);
    for (char& c : upper) c = ascii_upper(c);
    return upper == "AUDIO";
}

}  // namespace

CueSheet parse_cue_text(std::string_view text) {
    CueSheet sheet;
    TrackInProgress current;
    int track_lines = 0;
    int line_number = 0;

    // Pointers into the two track lists move when either grows, so the
    // current track is found again by list and position.
    bool current_is_data = false;
    const auto current_track = [&]() -> CueTrack* {
        auto& list = current_is_data ? sheet.data_tracks : sheet.tracks;
        return list.empty() ? nullptr : &list.back();
    };

    for (std::string_view raw : split_lines(text)) {
        ++line_number;
        const std::string_view line = strip(raw);
        if (line.empty()) continue;
        current.track = track_lines > 0 ? current_track() : nullptr;

        if (starts_with_command(line, "REM ")) {
            read_rem(line.substr(4), sheet);
        } else if (starts_with_command(line, "FILE ")) {
            sheet.files.push_back(_remove_control_characters(file_reference(line.substr(5))));
            if (sheet.files.size() == 1)
                sheet.audio_ref = sheet.files.front();
            else
                sheet.multi_file = true;
        } else if (starts_with_command(line, "TRACK ")) {
            ++track_lines;
            const auto words = split_words(line);
            std::optional<int> number;
            if (words.size() >= 2) number = parse_unsigned<int>(words[1]);
            CueTrack track;
            // Unnumbered tracks take their place among every track line, data
            // tracks included, so the audio ones keep the disc's numbering.
            track.number = number.value_or(track_lines);
            track.file_index = std::max(0, static_cast<int>(sheet.files.size()) - 1);
            current_is_data = !is_audio_track_line(words, number.has_value());
            (current_is_data ? sheet.data_tracks : sheet.tracks).push_back(std::move(track));
            current = TrackInProgress{current_track(), false};
        } else if (starts_with_command(line, "TITLE ")) {
            (current.track ? current.track->title : sheet.album) =
                _remove_control_characters(unquote(line.substr(6)));
        } else if (starts_with_command(line, "PERFORMER ")) {
            (current.track ? current.track->performer : sheet.album_performer) =
                _remove_control_characters(unquote(line.substr(10)));
        } else if (starts_with_command(line, "INDEX ")) {
            if (!current.track) continue;
            const auto words = split_words(line);
            if (words.size() < 2) continue;
            const auto index = parse_unsigned<int>(words[1]);
            if (!index) continue;
            const auto time = words.size() >= 3 ? _parse_index_time(words[2]) : std::nullopt;
            if (!time) {
                if (sheet.bad_index_line == 0) {
                    sheet.bad_index_line = line_number;
                    sheet.bad_index_text = _remove_control_characters(line);
                }
                continue;
            }
            const int file = std::max(0, static_cast<int>(sheet.files.size()) - 1);
            CueTrack& track = *current.track;
            if (*index == 1) {
                track.start_ms = *time;
                track.file_index = file;
                current.has_index_01 = true;
            } else if (*index == 0) {
                // A pregap written at the end of the previous file belongs to
                // that file; within the track's own file the later line wins.
                if (current.has_index_01 && track.file_index != file) continue;
                track.start_ms = *time;
                if (!current.has_index_01) track.file_index = file;
            }
        }
    }
    return sheet;
}

std::vector<CueTrack>& finalize_tracks(std::vector<CueTrack>& tracks, long long total_ms) {
    for (size_t i = 0; i < tracks.size(); ++i) {
        if (i + 1 < tracks.size()) {
            tracks[i].end_ms = tracks[i + 1].start_ms;
        } else if (total_ms != 0 && total_ms > tracks[i].start_ms) {
            tracks[i].end_ms = total_ms;
        } else {
            tracks[i].end_ms.reset();
        }
    }
    return tracks;
}

}  // namespace tovrelle
