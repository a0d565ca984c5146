#pragma once
// What the tag editor shows and returns, apart from its window: the field set
// that suits the material, the values typed so far (they survive a change of
// field set), the file-name prefill, whether a cover can change for each
// target, the checks OK makes and the record it hands back.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/media/item_choices.h"
#include "core/media/probe.h"
#include "core/media/metadata_edit.h"

namespace tovrelle {

enum class MetadataTarget { convert, inplace };
enum class CoverChoice { keep, replace, remove };

// "convert" or "inplace", as the main window tells the two paths apart.
const char* metadata_target_name(MetadataTarget target);

struct MetadataEditorResult {
    MetadataOverrides overrides;  // normalised; empty when nothing is to be applied
    MetadataTarget target = MetadataTarget::convert;
};

// Why OK was refused; the message is translated.
struct MetadataValidationError {
    enum class Kind { not_a_whole_number, no_cover_file };
    Kind kind;
    std::string field_key;  // the field to focus, for a number
    std::string message;
};

class MetadataEditorModel {
public:
    // `items`: at least one; `target_format`: the chosen output format key,
    // "" when none is chosen.
    MetadataEditorModel(std::vector<MediaMetadata> items, std::string target_format);

    bool is_batch() const { return items_.size() > 1; }
    size_t item_count() const { return items_.size(); }
    // True when any item has a real video stream (its fields are the video ones).
    bool is_video() const { return video_; }

    // Video only: "film", "series" or "other"; "" for audio.
    const std::string& content_type() const { return content_type_; }
    void set_content_type(const std::string& content_type);

    // Batch only, and for video only with the series type.
    bool detection_shown() const;
    bool autodetect_numbers() const { return autodetect_numbers_; }
    void set_autodetect_numbers(bool on) { autodetect_numbers_ = on; }

    // The fields the window shows now, in their order.
    const MetadataFieldList& active_fields() const;

    // The value store, by tag key ("" for a key never filled).
    std::string value(const std::string& key) const;
    void set_value(const std::string& key, const std::string& text);

    // Whether the cover of the chosen target can change.
    bool cover_possible(MetadataTarget target) const;
    bool cover_possible() const { return cover_possible(target_); }
    MetadataTarget target() const { return target_; }
    void set_target(MetadataTarget target) { target_ = target; }
    CoverChoice cover_choice() const { return cover_choice_; }
    void set_cover_choice(CoverChoice choice) { cover_choice_ = choice; }
    const std::string& cover_path() const { return cover_path_; }
    void set_cover_path(const std::string& path) { cover_path_ = path; }
    // The picture file can be chosen only for a possible replacement.
    bool cover_file_enabled() const { return cover_possible() && cover_choice_ == CoverChoice::replace; }

    // The checks of OK, in order; none when OK may close the dialog.
    std::optional<MetadataValidationError> validate() const;
    MetadataEditorResult result() const;
    // "track", "episode" or "" (how each file's own numbers are merged in).
    std::string autodetect_kind() const;

    // Translated texts the window shows.
    std::string title() const;
    std::string detection_label() const;
    // Single item only: "Embedded cover art: present" / "...: none".
    std::string cover_state_text() const;

private:
    void _prefill_single_item();

    std::vector<MediaMetadata> items_;
    std::string target_format_;
    bool video_ = false;
    std::string content_type_;
    bool autodetect_numbers_ = true;
    std::map<std::string, std::string> values_;
    MetadataTarget target_ = MetadataTarget::convert;
    CoverChoice cover_choice_ = CoverChoice::keep;
    std::string cover_path_;
};

// An optional sign and decimal digits, after trimming; empty passes too.
bool is_whole_number_or_empty(const std::string& text);

}  // namespace tovrelle
