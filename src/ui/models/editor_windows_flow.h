#pragma once
// Which listed item the "Cut / Split" editor opens on: a plain media file
// of known length. A cue sheet's tracks and pictures are no timeline to cut
// (the menu does not offer it); a file whose length is unknown is refused
// with a word, as the user asked for it.
#include "core/media/probe.h"

namespace tovrelle::ui {

enum class SegmentEditorOpening {
    open,
    ignore,       // nothing to cut here
    no_duration,  // "This file has no known duration and cannot be cut."
};

inline SegmentEditorOpening segment_editor_opening(const MediaMetadata& item) {
    if (item.cue_sheet || item.is_image) return SegmentEditorOpening::ignore;
    if (!(item.duration > 0)) return SegmentEditorOpening::no_duration;
    return SegmentEditorOpening::open;
}

}  // namespace tovrelle::ui
