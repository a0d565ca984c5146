// A .cue file added by the user becomes an album item: its sheet, the audio
// files the sheet names, probed, and every track's end; or, when the sheet
// cannot be split, the reason shown in its row.
#include <algorithm>
#include <cmath>
#include <set>

#include "core/cue/cue.h"
#include "core/base/i18n.h"
#include "core/base/logger.h"
#include "core/media/probe.h"

namespace tovrelle {
namespace {

std::string reference_name(const std::string& reference) { return reference.empty() ? "?" : reference; }

// The cue error for a reference that leads to no audio file.
std::string not_found_message(const std::string& reference) {
    if (names_cue_sheet(reference)) return _translatef(CUE_NAMES_CUE_SHEET_MESSAGE, {{"name", reference}});
    return _translatef(CUE_AUDIO_NOT_FOUND_MESSAGE, {{"name", reference_name(reference)}});
}

}  // namespace

MediaMetadata FileProber::_analyze_cue(const std::string& cue_path) const {
    MediaMetadata item(cue_path);
    CueSheet sheet;
    try {
        sheet = load_cue_file(cue_path);
    } catch (const CueReadError& error) {
        LOG_ERROR("Échec de la lecture de la fiche cue : {} ({})", cue_path, error.code().message());
        item.cue_sheet = std::make_shared<CueSheet>();
        item.cue_error = _translate(CUE_UNREADABLE_MESSAGE);
        return item;
    } catch (const std::exception& error) {
        LOG_ERROR("Échec de la lecture de la fiche cue : {} ({})", cue_path, error.what());
        item.cue_sheet = std::make_shared<CueSheet>();
        item.cue_error = _translate(CUE_UNREADABLE_MESSAGE);
        return item;
    }
    // The sheet stays attached whatever follows, so the row reads as an album
    // with the reason it cannot be split.
    item.cue_sheet = std::make_shared<CueSheet>(sheet);
    CueSheet& attached = *item.cue_sheet;
    if (sheet.bad_index_line != 0) {
        item.cue_error = _translatef(CUE_BAD_INDEX_MESSAGE, {{"line", std::to_string(sheet.bad_index_line)},
                                                            {"text", sheet.bad_index_text}});
        return item;
    }
    if (sheet.tracks.empty()) {
        item.cue_error = _translate(CUE_NO_TRACKS_MESSAGE);
        return item;
    }

    // Only the files that hold audio tracks need to exist: a data track's
    // BINARY file is often left out of a rip.
    std::set<int> used_files;
    for (const CueTrack& track : sheet.tracks) used_files.insert(track.file_index);
    std::vector<std::string> resolved(std::max<size_t>(sheet.files.size(), 1));
    for (int index : used_files) {
        const std::string reference =
            static_cast<size_t>(index) < sheet.files.size() ? sheet.files[static_cast<size_t>(index)] : "";
        // One file: every clue of the search may be used. Several: only the
        // reference itself tells which file is meant.
        const std::string found = used_files.size() == 1
                                      ? resolve_cue_audio(cue_path, reference.empty() ? sheet.audio_ref : reference)
                                      : resolve_cue_reference(cue_path, reference);
        if (found.empty()) {
            item.cue_error = not_found_message(
                reference.empty() && used_files.size() == 1 ? sheet.audio_ref.value_or("") : reference);
            return item;
        }
        resolved[static_cast<size_t>(index)] = found;
    }

    std::vector<long long> durations_ms(resolved.size(), 0);
    bool first = true;
    for (int index : used_files) {
        // The image is probed as media: a cue sheet is never analysed as the
        // audio of another one.
        const MediaMetadata audio = analyze(resolved[static_cast<size_t>(index)]);
        durations_ms[static_cast<size_t>(index)] = std::llround(audio.duration * 1000.0);
        item.duration += audio.duration;
        if (first) {
            item.audio_codec = audio.audio_codec;
            item.audio_tracks = audio.audio_tracks;
            item.has_cover_art = audio.has_cover_art;
            item.source_format_name = audio.source_format_name;
            first = false;
        }
    }
    for (size_t index = 0; index < resolved.size(); ++index) {
        if (resolved[index].empty()) continue;
        if (index < attached.files.size())
            attached.files[index] = resolved[index];
        else
            attached.files.push_back(resolved[index]);
    }
    attached.audio_ref = resolved[static_cast<size_t>(sheet.tracks.front().file_index)];
    add_hidden_track(attached);
    finalize_cue_sheet(attached, durations_ms);
    if (attached.tracks.front().hidden) {
        LOG_INFO("Piste cachée de {} ms avant la première piste de {}", *attached.tracks.front().end_ms,
                 cue_path);
    }
    return item;
}

}  // namespace tovrelle
