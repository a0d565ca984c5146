#pragma once
// One media item: what ffprobe found in a file (MediaFacts), and apart from
// it the choices the windows attach afterwards (ItemChoices: tracks, tags,
// output; and the cue split and cut plan it is expanded by).
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/errors.h"
#include "core/base/i18n.h"
#include "core/base/json.h"
#include "core/media/item_choices.h"
#include "core/media/probe_worker.h"

namespace tovrelle {

inline constexpr int FFPROBE_TIMEOUT_SECONDS = 30;
// msgid of MediaMetadata::probe_error.
inline constexpr const char* FILE_UNREADABLE_MESSAGE = N_("This file could not be read.");

// Parsed cue sheet and cut plan, held by shared_ptr: copies of an item (the
// batch keeps one per job) share them, and this header needs no definition.
struct CueSheet;
struct SegmentPlan;

// One visible stream of a file.
struct MediaTrack {
    int index = -1;                  // stream index as ffprobe reports it ("0:<index>" maps)
    std::string codec_type;          // "video", "audio" or "subtitle"
    std::string codec_name = UNKNOWN_CODEC;
    std::string language = UNDETERMINED_LANGUAGE;
    std::string title;               // empty when the stream has no title tag
    std::map<std::string, int> disposition;  // as reported; empty when absent
    int sample_rate = 0;             // audio streams, in Hz; 0 when unknown
    int channels = 0;                // audio streams; 0 when unknown
    std::string channel_layout;      // audio streams ("stereo", "5.1"); empty when unknown

    bool is_default() const;
    bool is_forced() const;
    // True for streams that are not tracks for the user (cover pictures,
    // thumbnails, dependent layers...), which are never listed or mapped.
    bool is_hidden_from_ui() const;
    // "AAC - FRE - \"Commentary\""
    std::string get_summary() const;

    bool operator==(const MediaTrack&) const = default;
};

// What a file holds, as the probe read it. Nothing here is the user's choice;
// format_tags and has_cover_art are read again after an in-place retag.
struct MediaFacts {
    MediaFacts() = default;
    explicit MediaFacts(std::string path);

    std::string full_path;
    std::string filename;        // base name of full_path

    double duration = 0.0;       // seconds; 0 when unknown
    std::vector<MediaTrack> video_tracks;
    std::vector<MediaTrack> audio_tracks;
    std::vector<MediaTrack> subtitle_tracks;
    std::string video_codec;     // first visible video stream
    std::string audio_codec;     // first visible audio stream
    int width = 0;
    int height = 0;
    bool has_video = false;      // visible video and not an image
    bool is_image = false;

    Json format_tags = Json::object();   // container tags, keys lower-cased
    bool has_cover_art = false;          // some video stream is an attached picture
    std::string source_format_name;      // e.g. "mov,mp4,m4a,3gp,3g2,mj2"
    bool has_embedded_cue = false;       // cuesheet tag or several chapters
    std::string embedded_cue_text;       // the cuesheet tag's text; "" when none
    Json embedded_chapters;              // the report's chapters array; null when none

    std::string probe_error;             // translated reason the file could not be read; "" when read

    std::optional<MediaTrack> get_audio_track_by_index(int original_index) const;
    // The first audio track flagged default, else the first audio track.
    std::optional<MediaTrack> get_default_audio_track() const;
    // Text of the lists' "Details (Codec/Bitrate)" column.
    std::string get_summary() const;
};

// One item of the lists: the file's facts, where it was added from, what it
// is expanded into (a cue split, a cut plan) and the user's choices.
class MediaMetadata : public MediaFacts {
public:
    MediaMetadata() = default;
    explicit MediaMetadata(std::string path) : MediaFacts(std::move(path)) {}

    std::string relative_dir;    // below the folder the user added; "" otherwise

    // A ".cue" item has its sheet from the probe; a file with an embedded
    // sheet gets one when the user splits it.
    std::shared_ptr<CueSheet> cue_sheet;     // set: one output per cue track
    std::string cue_error;                   // translated reason the sheet cannot be split
    std::shared_ptr<SegmentPlan> segment_plan;  // set only while a cut batch is built

    ItemChoices choices;
};

// Raised when a probe report cannot be read at all (not JSON, not an object).
class ProbeReportError : public TovrelleError {
public:
    explicit ProbeReportError(const std::string& message) : TovrelleError(message, ErrorKind::unreadable) {}
};

// Builds the record of `file_path` from the text ffprobe printed for it
// (-print_format json -show_format -show_streams -show_chapters). Runs nothing
// and touches no file: image detection by extension and embedded cue detection
// are included. Throws ProbeReportError when the text is not a JSON object.
MediaMetadata read_probe_report(const std::string& file_path, const std::string& report_text);

// The arguments given to ffprobe after the program, the path last.
std::vector<std::string> build_probe_arguments(const std::string& file_path);

class FileProber {
public:
    // The time-out is only shortened by tests; the program uses the default.
    // Files are read by the resident probe helper when there is one, and by
    // ffprobe when there is none, or when the helper does not answer a file
    // in time or dies on it. Copies share the helpers; `helper_limits` says
    // how many run at once and when an unused one ends.
    explicit FileProber(std::chrono::milliseconds timeout =
                            std::chrono::seconds(FFPROBE_TIMEOUT_SECONDS),
                        std::optional<std::filesystem::path> worker_program = find_probe_worker(),
                        ProbeHelperLimits helper_limits = {});

    // The helpers in use; null when files go to ffprobe only.
    const std::shared_ptr<ProbeWorkerPool>& workers() const { return workers_; }

    // Never fails: whatever goes wrong is logged and the record keeps what was
    // filled before it (a missing file gives the blank record).
    MediaMetadata analyze(const std::string& file_path) const;

    // Ends every probe under way at once, helpers and ffprobe alike, from any
    // thread; they and every later probe of this prober (and its copies)
    // give records of unread files. For a window that closes while files
    // are read: it never waits for a file that holds a reader still.
    void stop() const;
    bool stopped() const;

private:
    // A ".cue" file: an album item with its sheet, or the reason it cannot
    // be split. Defined with the cue-sheet reading.
    MediaMetadata _analyze_cue(const std::string& cue_path) const;

    // The ffprobe report of a file, or nothing after a logged failure.
    std::optional<std::string> _probe_report(const std::string& file_path) const;

    std::chrono::milliseconds timeout_;
    std::shared_ptr<ChildStopper> stopper_ = std::make_shared<ChildStopper>();
    std::shared_ptr<ProbeWorkerPool> workers_;
};

}  // namespace tovrelle
