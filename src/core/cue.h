#pragma once
// Cue sheets: how one audio image (an album ripped as a single file) is cut
// into tracks. Reading and resolving only; the cutting is done by the batch
// jobs built from these records. Self-contained on purpose: the prober and the
// batch manager include it, never the other way round.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/errors.h"
#include "core/i18n.h"
#include "core/json.h"

namespace tovrelle {

// Texts callers attach to a media item whose sheet cannot be split.
inline constexpr const char* CUE_AUDIO_NOT_FOUND_MESSAGE =
    N_("Audio file referenced by the cue sheet not found: {name}");
inline constexpr const char* CUE_MULTIPLE_FILES_MESSAGE =
    N_("Cue sheets referencing multiple files are not supported yet.");
inline constexpr const char* CUE_NO_TRACKS_MESSAGE = N_("This cue sheet contains no tracks.");
inline constexpr const char* CUE_UNREADABLE_MESSAGE = N_("This cue sheet could not be read.");

// Cue times count frames as an audio CD does.
inline constexpr int _FRAMES_PER_SECOND = 75;

// Extensions (lower case) that count as an audio image when a folder is searched.
inline constexpr std::array<std::string_view, 15> _AUDIO_EXTENSIONS = {
    ".wv",  ".aac", ".aif", ".ape", ".dsf",  ".m4a",  ".mp3", ".mpc",
    ".ogg", ".tta", ".wav", ".wma", ".aiff", ".flac", ".opus"};

struct CueTrack {
    int number = 0;
    std::string title;
    std::string performer;
    long long start_ms = 0;           // from the start of the audio image
    std::optional<long long> end_ms;  // empty: runs to the end of the file

    bool operator==(const CueTrack&) const = default;
};

struct CueSheet {
    std::string album;
    std::string album_performer;
    std::string genre;
    std::string date;  // as written: a year or a full date
    // The first FILE reference as written; callers replace it with the
    // absolute path of the file to cut.
    std::optional<std::string> audio_ref;
    std::vector<CueTrack> tracks;  // sheet order, neither sorted nor checked
    bool multi_file = false;       // more than one FILE: callers refuse the sheet

    bool operator==(const CueSheet&) const = default;
};

// Field names as above; an empty end_ms or audio_ref is null. Reading is
// lenient: a missing or mistyped field keeps its default, so a damaged record
// never stops the caller.
void to_json(Json& json, const CueTrack& track);
void from_json(const Json& json, CueTrack& track);
void to_json(Json& json, const CueSheet& sheet);
void from_json(const Json& json, CueSheet& sheet);

// Raised by load_cue_file when the file cannot be opened or read. The message
// is the translated CUE_UNREADABLE_MESSAGE; code() keeps the system's reason
// for the log.
class CueReadError : public TovrelleError {
public:
    CueReadError(std::filesystem::path path, std::error_code code);
    const std::filesystem::path& path() const { return path_; }
    std::error_code code() const { return code_; }

private:
    std::filesystem::path path_;
    std::error_code code_;
};

// Reads the text of a sheet (UTF-8). Never fails: what cannot be read is
// skipped, unreadable numbers count as 0. Sets no end_ms.
CueSheet parse_cue_text(std::string_view text);

// Reads a .cue file: UTF-8 (a leading byte-order mark dropped), else
// Windows-1252, else ISO-8859-1, whichever first decodes the whole file; the
// text handed to the parser is always UTF-8. Throws CueReadError when the
// file cannot be opened or read. The path is UTF-8 text.
CueSheet load_cue_file(const std::string& path);

// Sets every end_ms: the next track's start, and for the last track
// `total_ms` when known (not 0) and later than its start, else empty.
// `total_ms` is the image's length in milliseconds.
std::vector<CueTrack>& finalize_tracks(std::vector<CueTrack>& tracks, long long total_ms);

// One track per chapter, numbered from 1 by position. `chapters` is the probe
// report's array of maps with "start_time" in seconds (text or number; not a
// number gives 0) and an optional "tags" map holding "title".
CueSheet cuesheet_from_chapters(const Json& chapters, const std::string& album = "",
                                const std::string& album_performer = "");

// Absolute path (UTF-8) of the audio image a .cue file refers to, or "" when
// none is found or the folder's audio files cannot be told apart. In order:
// the reference itself if it names an existing file; the first audio file of
// the cue's folder with the reference's stem; the first with the cue's own
// stem; the only audio file. "First" follows the folder listing's order.
// Stems are compared with ASCII case folding only: "ÉTÉ" and "été" differ.
std::string resolve_cue_audio(const std::string& cue_path,
                              const std::optional<std::string>& audio_ref);

// Milliseconds of an INDEX time "mm:ss:ff" or "mm:ss"; 0 when unreadable.
long long _parse_index_time(std::string_view word);

}  // namespace tovrelle
