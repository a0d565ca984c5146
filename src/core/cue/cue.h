#pragma once
// Cue sheets: how one audio image (an album ripped as a single file) is cut
// into tracks. Reading and resolving only; the cutting is done by the batch
// jobs built from these records. Self-contained on purpose: the prober and the
// batch manager include it, never the other way round.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/base/errors.h"
#include "core/base/i18n.h"
#include "core/base/json.h"

namespace tovrelle {

// Texts callers attach to a media item whose sheet cannot be split.
inline constexpr const char* CUE_AUDIO_NOT_FOUND_MESSAGE =
    N_("Audio file referenced by the cue sheet not found: {name}");
inline constexpr const char* CUE_NAMES_CUE_SHEET_MESSAGE =
    N_("The cue sheet names a cue sheet instead of an audio file: {name}");
inline constexpr const char* CUE_BAD_INDEX_MESSAGE =
    N_("Line {line} of the cue sheet has an unreadable INDEX time: {text}");
inline constexpr const char* CUE_NO_TRACKS_MESSAGE = N_("This cue sheet contains no tracks.");
inline constexpr const char* CUE_UNREADABLE_MESSAGE = N_("This cue sheet could not be read.");
// Title of the audio a disc hides before its first track.
inline constexpr const char* CUE_HIDDEN_TRACK_TITLE = N_("Hidden track");

// A real sheet is a few kilobytes; anything bigger (or not a regular file,
// such as a FIFO that would block the reader) is not read as a cue sheet.
inline constexpr std::uintmax_t CUE_MAX_FILE_BYTES = 1024 * 1024;

// Audio before the first track longer than this becomes a track of its own;
// shorter pregaps (the usual two seconds) are silence and stay out.
inline constexpr long long CUE_HIDDEN_TRACK_MIN_MS = 4000;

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
    // Which of the sheet's files holds the track (the one its INDEX 01 lies
    // in); start_ms and end_ms count from the start of that file.
    int file_index = 0;
    // The audio found before the first track, added by add_hidden_track.
    bool hidden = false;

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
    std::vector<CueTrack> tracks;  // audio tracks in sheet order, neither sorted nor checked
    bool multi_file = false;       // more than one FILE line
    // Every FILE reference in sheet order, as written; the prober replaces
    // those that hold tracks with the absolute paths of the files found.
    std::vector<std::string> files;
    // Tracks that are not audio (MODE1/2352 data and the like): never
    // converted, but the audio track before one ends where it starts.
    std::vector<CueTrack> data_tracks;
    // The first INDEX line whose time is not mm:ss:ff; such a sheet cannot be
    // split, since every cut after it would be wrong.
    int bad_index_line = 0;  // 1-based; 0 when every time was readable
    std::string bad_index_text;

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
// skipped, an unreadable INDEX time is recorded in bad_index_line. Control
// characters never reach a field. Sets no end_ms.
CueSheet parse_cue_text(std::string_view text);

// Turns the bytes of a .cue file into UTF-8 text. A byte-order mark decides
// (UTF-8, UTF-16 LE/BE), then UTF-16 recognised by its zero bytes, then
// valid UTF-8; otherwise the charset detector's proposal and the common
// legacy code pages are tried, preferring the one under which the sheet's
// FILE references name files present in `folder`; Windows-1252 when nothing
// better is known.
std::string decode_cue_bytes(std::string_view bytes, const std::filesystem::path& folder);

// Reads a .cue file (decode_cue_bytes with the file's folder) and parses it.
// Throws CueReadError when the file cannot be opened or read, is not a
// regular file, or is larger than CUE_MAX_FILE_BYTES. The path is UTF-8 text.
CueSheet load_cue_file(const std::string& path);

// Sets every end_ms: the next track's start, and for the last track
// `total_ms` when known (not 0) and later than its start, else empty.
// `total_ms` is the image's length in milliseconds.
std::vector<CueTrack>& finalize_tracks(std::vector<CueTrack>& tracks, long long total_ms);

// The same for a sheet whose tracks may lie in several files: a track ends at
// the next track's start when that one lies in the same file, at the start of
// a data track following it in that file, else at its file's end (from
// `file_durations_ms`, by file index; 0 or missing when not known).
void finalize_cue_sheet(CueSheet& sheet, const std::vector<long long>& file_durations_ms);

// Puts the audio before the first track into a track 0 titled "Hidden track"
// when that audio lasts more than CUE_HIDDEN_TRACK_MIN_MS and is not a data
// track's. Not for sheets whose files each convert whole.
void add_hidden_track(CueSheet& sheet);

// True when the sheet names several files and each holds exactly one track:
// every file then converts whole, with its track's tags.
bool cue_tracks_are_whole_files(const CueSheet& sheet);

// How many different files the sheet's tracks lie in.
int cue_audio_file_count(const CueSheet& sheet);

// Tracks counted for "n/total" tags: every track of the disc, data tracks
// included; the hidden track is extra.
int cue_numbered_track_count(const CueSheet& sheet);

// The file a track is cut from: its own file when the sheet names several,
// else audio_ref.
std::string cue_track_audio(const CueSheet& sheet, const CueTrack& track);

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
// A cue sheet is never the audio of a cue sheet: a reference to a ".cue"
// file is not taken as it stands (only an audio file of the same stem is).
std::string resolve_cue_audio(const std::string& cue_path,
                              const std::optional<std::string>& audio_ref);

// For sheets naming several files: only the first two steps above (the
// reference itself, or an audio file of its stem), since the sheet's own
// stem or the folder's only audio file cannot tell which file is meant.
std::string resolve_cue_reference(const std::string& cue_path, const std::string& audio_ref);

// True when `reference` has the extension ".cue" (any case).
bool names_cue_sheet(std::string_view reference);

// Milliseconds of an INDEX time "mm:ss:ff" (plain digits, seconds below 60,
// frames below 75); empty when the word is anything else.
std::optional<long long> _parse_index_time(std::string_view word);

// Removes C0 and C1 control characters and DEL from UTF-8 text: a NUL or an
// escape sequence read from a sheet must not reach a file name or a tag.
std::string _remove_control_characters(std::string_view text);

// ---- A sheet carried by a media file itself -----------------------------------

// What a media file carries that can make a sheet: its `cuesheet` tag text
// and its chapter marks, with the tags and length that complete the sheet.
struct EmbeddedCueSource {
    std::string file_path;        // UTF-8; becomes the sheet's audio reference
    std::string cue_text;         // the cuesheet tag; "" when none
    Json chapters;                // the probe report's chapters array; null when none
    Json format_tags = Json::object();  // container tags, keys lower-cased
    double duration_seconds = 0.0;      // 0 when unknown
};

// The sheet of the tag when there is one, else of the chapters; none when
// neither gives a track or the tag has an unreadable INDEX time. Its audio is the file itself; an empty album or
// album performer is taken from the tags ("album"; "album_artist", else
// "artist"), and every track end is set from the file's length.
std::optional<CueSheet> build_embedded_cue_sheet(const EmbeddedCueSource& source);

// "mm:ss" in whole seconds (rounded down, minutes not wrapped into hours);
// "?" for an unknown time.
std::string format_cue_preview_time(std::optional<long long> ms);

// The track list shown before a split: "{album} — {count} tracks", a blank
// line, then one line per track "07. Title  (03:12 → 06:40)".
std::string build_cue_preview_text(const CueSheet& sheet);

}  // namespace tovrelle
