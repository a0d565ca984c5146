/*
 * Turns a path into a record of what the file holds. FileProber::analyze is the entry: it sends
 * .cue files to the cue reader, gets a JSON report for the others from a resident helper or from
 * ffprobe, and passes the text to read_probe_report. That function fills container facts first,
 * then the tracks, and only then decides about images and embedded cues, since both decisions use
 * the earlier fields. Failures end in a record with probe_error set, and one shared stopper lets
 * another thread cut all of this short.
 */
#include "core/media/probe.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <charconv>
#include <filesystem>

#include "core/cue/cue.h"
#include "core/app/converter_tools.h"
#include "core/base/i18n.h"
#include "core/base/logger.h"
#include "core/base/process.h"
#include "core/media/track_settings.h"
#include "core/base/text_utils.h"
#include "core/base/utf8_path.h"
#include "core/base/value_reading.h"

namespace tovrelle {

namespace {

// The separator depends on the text gathered so far, not on the position, so empty parts at the
// start leave no stray separator: {"", "FRE"} gives "FRE".
std::string join(const std::vector<std::string>& parts, const std::string& separator) {
    std::string joined;
    for (const auto& part : parts) {
        if (!joined.empty()) joined += separator;
        joined += part;
    }
    return joined;
}

const std::vector<std::string> IMAGE_EXTENSIONS = {".bmp",  ".jpg",  ".png",  ".tif",  ".avif",
                                                   ".heic", ".heif", ".jpeg", ".tiff", ".webp"};
// Demuxers that only ever read still pictures.
const std::vector<std::string> IMAGE_FORMAT_NAME_PARTS = {
    "avif", "image2", "bmp_pipe", "png_pipe", "jpeg_pipe", "tiff_pipe", "webp_pipe"};

// The dot is kept, as the callers compare with ".cue" and with the dotted entries of
// IMAGE_EXTENSIONS.
std::string lower_extension(const std::string& path) {
    return to_lower_ascii(path_to_utf8(utf8_to_path(path).extension()));
}

// Longer than any real medium (about 31 years); beyond it a report is nonsense
// and would overflow the millisecond and progress arithmetic.
constexpr double MAX_REPORTED_SECONDS = 1e9;

// ffprobe writes durations and rates as text ("12.345000"); "N/A", nothing,
// NaN or a negative value gives 0, an absurdly large one is clamped.
double read_seconds(const Json& value) {
    double seconds = 0.0;
    if (value.is_number()) {
        seconds = value.get<double>();
    } else if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
        // The whole text has to be a number: "12.5" gives 12.5, while "12.5s" stops early and
        // gives 0.
        if (error != std::errc() || end != text.data() + text.size()) return 0.0;
    }
    // NaN needs its own test because it compares false with everything and would pass the second
    // condition.
    if (std::isnan(seconds) || seconds <= 0.0) return 0.0;
    return std::min(seconds, MAX_REPORTED_SECONDS);
}

// The object must already be known to be one. Unlike read_seconds, this takes no numbers written
// as text: "1920" in quotes gives the fallback.
int read_whole(const Json& object, const char* name, int fallback) {
    if (!object.contains(name)) return fallback;
    const Json& value = object[name];
    if (!value.is_number()) return fallback;
    return read_whole_int(value).value_or(fallback);
}

// Accepts a value that is not an object and answers with the fallback; read_stream relies on this
// when a stream has no tags and it passes a null value.
std::string read_string(const Json& object, const char* name, const std::string& fallback) {
    if (!object.is_object() || !object.contains(name) || !object[name].is_string())
        return fallback;
    return object[name].get<std::string>();
}

// Reads one stream without judging whether it is shown; read_probe_report does that with the
// result. The sample rate goes through read_seconds, so "44100" becomes 44100 and unreadable text
// 0, and its cap of 10,000,000 keeps the cast within int.
MediaTrack read_stream(const Json& stream) {
    MediaTrack track;
    track.index = read_whole(stream, "index", -1);
    track.codec_type = read_string(stream, "codec_type", "");
    track.codec_name = read_string(stream, "codec_name", UNKNOWN_CODEC);
    // Only the exact lower-case tag names count: a LANGUAGE tag is not read.
    const Json tags = stream.contains("tags") ? stream["tags"] : Json();
    track.language = read_string(tags, "language", UNDETERMINED_LANGUAGE);
    track.title = read_string(tags, "title", "");
    // ffprobe writes the rate as text ("44100").
    if (track.codec_type == "audio" && stream.contains("sample_rate"))
        track.sample_rate = static_cast<int>(std::min(read_seconds(stream["sample_rate"]), 10'000'000.0));
    if (track.codec_type == "audio") {
        // The clamp keeps a negative or absurd count out of the record: -2 becomes 0 and 5000
        // becomes 1024.
        track.channels = std::clamp(read_whole(stream, "channels", 0), 0, 1024);
        track.channel_layout = read_string(stream, "channel_layout", "");
    }
    if (stream.contains("disposition") && stream["disposition"].is_object())
        for (const auto& item : stream["disposition"].items())
            if (item.value().is_number())
                track.disposition[item.key()] = read_whole_int(item.value()).value_or(0);
    return track;
}

// Needs the format name, the tracks and the duration filled in beforehand. The extension is tried
// first and is enough alone, so a file named "a.png" counts as an image whatever the report says.
bool decide_is_image(const MediaMetadata& meta) {
    const std::string extension = lower_extension(meta.full_path);
    if (std::find(IMAGE_EXTENSIONS.begin(), IMAGE_EXTENSIONS.end(), extension) !=
        IMAGE_EXTENSIONS.end())
        return true;
    // Searching for a part rather than comparing whole names lets an entry match inside a
    // comma-separated list of names.
    const std::string format_name = to_lower_ascii(meta.source_format_name);
    for (const auto& part : IMAGE_FORMAT_NAME_PARTS)
        if (format_name.find(part) != std::string::npos) return true;
    // A single frame in a container of unknown name: a picture.
    return !meta.video_tracks.empty() && meta.audio_tracks.empty() && meta.duration <= 0;
}

// The cuesheet tag wins over chapters: when its text is accepted the chapters are not stored. A
// tag without the word "track", in any case, is passed over and the chapters get their turn. The
// lookup works because read_probe_report lower-cased the tag keys.
void detect_embedded_cue(MediaMetadata& meta, const Json& report) {
    if (meta.format_tags.contains("cuesheet") && meta.format_tags["cuesheet"].is_string()) {
        const std::string& text = meta.format_tags["cuesheet"].get_ref<const std::string&>();
        if (to_lower_ascii(text).find("track") != std::string::npos) {
            meta.has_embedded_cue = true;
            meta.embedded_cue_text = text;
            return;
        }
    }
    // One chapter is just the whole file; two or more can be split.
    if (report.contains("chapters") && report["chapters"].is_array() &&
        report["chapters"].size() > 1) {
        meta.has_embedded_cue = true;
        meta.embedded_chapters = report["chapters"];
    }
}

}  // namespace

MediaFacts::MediaFacts(std::string path)
    : full_path(std::move(path)),
      filename(path_to_utf8(utf8_to_path(full_path).filename())) {}

// A flag that is absent and one reported as 0 both mean no; find() is used because operator[]
// would insert the key and cannot be called on a const map.
bool MediaTrack::is_default() const {
    const auto found = disposition.find("default");
    return found != disposition.end() && found->second == 1;
}

bool MediaTrack::is_forced() const {
    const auto found = disposition.find("forced");
    return found != disposition.end() && found->second == 1;
}

bool MediaTrack::is_hidden_from_ui() const { return !is_ui_track_visible(*this); }

std::string MediaTrack::get_summary() const {
    std::vector<std::string> parts{to_upper_ascii(codec_name)};
    // "und" is the ISO 639 code for an undetermined language and would tell the user nothing.
    if (!language.empty() && language != "und") parts.push_back(to_upper_ascii(language));
    if (!title.empty()) parts.push_back("\"" + title + "\"");
    return join(parts, " - ");
}

// The index is the one ffprobe gave the stream, not a position in audio_tracks. The two differ as
// soon as a video stream comes first: the first audio track then often has index 1. The caller
// gets a copy, or nothing when no audio track has that index.
std::optional<MediaTrack> MediaFacts::get_audio_track_by_index(int original_index) const {
    for (const auto& track : audio_tracks)
        if (track.index == original_index) return track;
    return std::nullopt;
}

std::optional<MediaTrack> MediaFacts::get_default_audio_track() const {
    for (const auto& track : audio_tracks)
        if (track.is_default()) return track;
    if (!audio_tracks.empty()) return audio_tracks.front();
    return std::nullopt;
}

// Images and other files are described differently. An h264 video of 1920x1080 with two audio
// tracks gives "H264 (1920x1080) / 2x Audio" in untranslated form, while a picture gives its size
// and codec, or just the word "Image" when neither is known.
std::string MediaFacts::get_summary() const {
    const bool size_known = width > 0 && height > 0;
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    std::vector<std::string> parts;
    if (is_image) {
        if (size_known) parts.push_back(size);
        if (!video_codec.empty()) parts.push_back(to_upper_ascii(video_codec));
        return parts.empty() ? _translate("Image") : join(parts, " / ");
    }
    if (!video_tracks.empty()) {
        std::string video = to_upper_ascii(video_tracks.front().codec_name);
        if (size_known) video += " (" + size + ")";
        parts.push_back(video);
    }
    // Several tracks are only counted, since their codecs may differ; a single one is named by its
    // codec.
    if (audio_tracks.size() > 1)
        parts.push_back(_translatef("{count}x Audio", {{"count", std::to_string(audio_tracks.size())}}));
    else if (audio_tracks.size() == 1)
        parts.push_back(to_upper_ascii(audio_tracks.front().codec_name));
    if (!subtitle_tracks.empty())
        parts.push_back(
            _translatef("{count}x Subtitles", {{"count", std::to_string(subtitle_tracks.size())}}));
    return join(parts, " / ");
}

MediaMetadata read_probe_report(const std::string& file_path, const std::string& report_text) {
    const Json report = parse_json_text(report_text);
    // Both tests end in an exception, which analyze catches and turns into an unreadable record.
    if (report.is_discarded() || !report.is_object())
        throw ProbeReportError(_translate("The media analysis report could not be read."));

    MediaMetadata meta(file_path);
    if (report.contains("format") && report["format"].is_object()) {
        const Json& format = report["format"];
        if (format.contains("duration")) meta.duration = read_seconds(format["duration"]);
        meta.source_format_name = read_string(format, "format_name", "");
        // Lower-casing the keys makes CUESHEET and cuesheet the same tag. Two keys that differ
        // only in case fall together, and the one visited last stays.
        if (format.contains("tags") && format["tags"].is_object())
            for (const auto& item : format["tags"].items())
                meta.format_tags[to_lower_ascii(item.key())] = item.value();
    }

    if (report.contains("streams") && report["streams"].is_array()) {
        for (const auto& stream : report["streams"]) {
            // An odd entry is skipped alone, so the remaining streams are still read.
            if (!stream.is_object()) continue;
            MediaTrack track = read_stream(stream);
            // Worked out before the track is moved into a list, as the moved-from object must not
            // be examined afterwards.
            const bool visible = is_ui_track_visible(track);
            if (track.codec_type == "video") {
                // The cover flag is set before the visibility test, because attached pictures are
                // usually hidden and would otherwise be skipped unnoticed.
                const auto picture = track.disposition.find("attached_pic");
                if (picture != track.disposition.end() && picture->second == 1)
                    meta.has_cover_art = true;
                if (!visible) continue;
                // An empty list marks the first visible video stream, so this test has to come
                // before the push_back. Later streams do not change the size or codec.
                if (meta.video_tracks.empty()) {
                    meta.width = read_whole(stream, "width", 0);
                    meta.height = read_whole(stream, "height", 0);
                    meta.video_codec = track.codec_name;
                }
                meta.has_video = true;
                meta.video_tracks.push_back(std::move(track));
            } else if (track.codec_type == "audio" && visible) {
                // The codec name is copied while the track still owns it; the next statement moves
                // the track away.
                if (meta.audio_tracks.empty()) meta.audio_codec = track.codec_name;
                meta.audio_tracks.push_back(std::move(track));
            } else if (track.codec_type == "subtitle" && visible) {
                meta.subtitle_tracks.push_back(std::move(track));
            }
        }
    }

    // An image keeps its entry in video_tracks but loses has_video, so callers must not take a
    // non-empty list to mean a playable video. Images are not searched for a cue either.
    meta.is_image = decide_is_image(meta);
    if (meta.is_image)
        meta.has_video = false;
    else
        detect_embedded_cue(meta, report);
    return meta;
}

std::vector<std::string> build_probe_arguments(const std::string& file_path) {
    // Absolute, so that a name such as "-i" or "concat:a|b" can only be a file.
    // The image reader would otherwise read "img%d.png" as a numbered sequence
    // and describe img1.png; other readers ignore the option.
    return {"-v",           "quiet",         "-print_format",  "json",
            "-show_format", "-show_streams", "-show_chapters", "-pattern_type", "none",
            path_to_utf8(std::filesystem::absolute(utf8_to_path(file_path)))};
}

// stopper_ is declared before workers_ and so exists when it is handed to the pool. Changing the
// order of the members would pass on an unset pointer.
FileProber::FileProber(std::chrono::milliseconds timeout,
                       std::optional<std::filesystem::path> worker_program, ProbeHelperLimits helper_limits)
    : timeout_(timeout),
      workers_(worker_program
                   ? std::make_shared<ProbeWorkerPool>(std::move(*worker_program), stopper_, helper_limits)
                   : nullptr) {}

// Can be const because it changes the shared stopper, not the prober itself, and for that reason
// it reaches the copies too.
void FileProber::stop() const {
    if (!stopper_->ended()) LOG_INFO("Analyse des fichiers interrompue");
    stopper_->end_all();
}

bool FileProber::stopped() const { return stopper_->ended(); }

// No exception of the probing gets out of the two handlers. probe_files_in_order depends on this:
// an exception leaving one of its threads would end the program.
MediaMetadata FileProber::analyze(const std::string& file_path) const {
    // Whatever goes wrong, the row must say the file could not be read rather
    // than look ready with empty details.
    const auto unreadable = [&] {
        MediaMetadata item(file_path);
        item.probe_error = _translate(FILE_UNREADABLE_MESSAGE);
        return item;
    };
    try {
        if (stopped()) return unreadable();
        std::error_code error;
        // The overload with an error code does not throw for a failed lookup; it returns false,
        // and the file is treated as missing.
        if (!std::filesystem::exists(utf8_to_path(file_path), error)) {
            LOG_ERROR("Fichier introuvable : {}", file_path);
            return unreadable();
        }
        // Sheets branch off before any helper or ffprobe is asked. _analyze_cue calls analyze
        // again for the audio files the sheet names.
        if (lower_extension(file_path) == ".cue") return _analyze_cue(file_path);

        const auto report = _probe_report(file_path);
        if (!report) return unreadable();
        MediaMetadata item = read_probe_report(file_path, *report);
        // A report can be well formed and still list no visible track. Such a record keeps what
        // was read, such as its tags, but is marked unreadable unless it is an image.
        if (item.video_tracks.empty() && item.audio_tracks.empty() && item.subtitle_tracks.empty() &&
            !item.is_image) {
            LOG_ERROR("Aucun flux lisible dans {}", file_path);
            item.probe_error = _translate(FILE_UNREADABLE_MESSAGE);
        }
        return item;
    } catch (const std::exception& failure) {
        LOG_ERROR("Erreur fatale à l'analyse de {} : {}", file_path, failure.what());
    } catch (...) {
        LOG_ERROR("Erreur fatale à l'analyse de {}", file_path);
    }
    // Reached only after one of the handlers above has logged the failure.
    return unreadable();
}

// Asks the helper first and runs ffprobe only if no answer came. An empty result means the failure
// was logged or the prober was stopped.
std::optional<std::string> FileProber::_probe_report(const std::string& file_path) const {
    if (workers_) {
        ProbeWorkerAnswer answer =
            workers_->ask(path_to_utf8(std::filesystem::absolute(utf8_to_path(file_path))), timeout_);
        if (answer.kind == ProbeWorkerAnswer::Kind::report) return drop_invalid_utf8(answer.text);
        // A failure the helper itself reports is final: ffprobe is not tried on that file.
        if (answer.kind == ProbeWorkerAnswer::Kind::failed) {
            LOG_ERROR("Erreur fatale à l'analyse de {} : {}", file_path, answer.text);
            return std::nullopt;
        }
        // The pool also gives no answer once the stopper has ended; without this test a stop would
        // lead to a pointless second try.
        if (stopped()) return std::nullopt;
        LOG_WARNING("Nouvel essai avec ffprobe pour {}", file_path);
    }
    // ffprobe gets the full time-out again. With the default of 30 s, a file that silences both
    // readers can therefore take about 60 s.
    const CapturedRun run =
        run_and_capture(get_ffprobe_path(), build_probe_arguments(file_path), timeout_, stopper_.get());
    // Tested before the time-out and the exit code, so that a run cut short by stop() is not
    // logged as a fault of the file.
    if (stopped()) return std::nullopt;
    if (run.timed_out) {
        LOG_ERROR("Délai de ffprobe dépassé ({} s) pour {}", std::chrono::duration<double>(timeout_).count(),
                  file_path);
        return std::nullopt;
    }
    // The exit code is optional, and an empty one also differs from 0: a run without a code counts
    // as failed and is logged as -1.
    if (run.exit_code != 0) {
        LOG_ERROR("Erreur fatale à l'analyse de {} : ffprobe a quitté avec le code {}", file_path,
                  run.exit_code.value_or(-1));
        return std::nullopt;
    }
    return run.stdout_text;
}

}  // namespace tovrelle
