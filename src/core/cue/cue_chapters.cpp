// A cue sheet built from the chapter marks the probe tool reports.
#include "core/cue/cue.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "core/base/text_utils.h"

namespace tovrelle {
namespace {

// Seconds as the probe reports them: "183.500000" or 183.5. Anything else,
// and values no track could start at (NaN, infinities, beyond 64-bit
// milliseconds), read as 0.
double chapter_start_seconds(const Json& chapter) {
    if (!chapter.is_object()) return 0.0;
    const auto found = chapter.find("start_time");
    if (found == chapter.end()) return 0.0;
    double seconds = 0.0;
    if (found->is_number()) {
        seconds = found->get<double>();
    } else if (found->is_string()) {
        std::string_view text = trim_blanks_view(found->get_ref<const std::string&>());
        // std::from_chars rejects a leading plus sign, so it is removed first.
        if (!text.empty() && text.front() == '+') text.remove_prefix(1);
        // The whole text must be consumed: "12.5s" stops at the "s" and reads as 0, not 12.5.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
        if (text.empty() || error != std::errc() || end != text.data() + text.size()) return 0.0;
    }
    // The limit keeps the later conversion in range: 1e12 seconds make 1e15 milliseconds, well
    // inside 64 bits. from_chars also accepts "nan" and "inf", which the finite check turns into
    // 0. Negative values within the limit pass through.
    constexpr double seconds_limit = 1e12;
    return std::isfinite(seconds) && std::fabs(seconds) <= seconds_limit ? seconds : 0.0;
}

std::string chapter_title(const Json& chapter) {
    if (!chapter.is_object()) return {};
    const auto tags = chapter.find("tags");
    if (tags == chapter.end() || !tags->is_object()) return {};
    const auto title = tags->find("title");
    if (title == tags->end() || title->is_null()) return {};
    if (title->is_string()) return title->get<std::string>();
    // A title that is not text is kept as its JSON form, so the number 7 becomes "7".
    return title->dump();
}

}  // namespace

// Anything but an array gives a sheet with its album fields and no tracks. A damaged chapter still
// produces a track, with start 0 or an empty title, so the numbers keep matching chapter
// positions. Track ends and the audio reference stay unset.
CueSheet cuesheet_from_chapters(const Json& chapters, const std::string& album,
                                const std::string& album_performer) {
    CueSheet sheet;
    sheet.album = album;
    sheet.album_performer = album_performer;
    if (!chapters.is_array()) return sheet;
    int number = 0;
    for (const Json& chapter : chapters) {
        CueTrack track;
        track.number = ++number;
        // Rounds to the nearest millisecond instead of truncating: "183.4996" becomes 183500.
        track.start_ms = std::llround(chapter_start_seconds(chapter) * 1000.0);
        track.title = chapter_title(chapter);
        sheet.tracks.push_back(std::move(track));
    }
    return sheet;
}

}  // namespace tovrelle
