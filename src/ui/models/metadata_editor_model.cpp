/*
 * Holds the state of the tag editor and turns it into a result. The constructor settles audio or
 * video first, then the content type, then the prefill of a single item, as each step uses the one
 * before. From then on active_fields() decides what counts: validate() and result() both walk it,
 * so a typed value whose field is not active stays stored but is neither checked nor returned.
 * Cover choices are filtered in the same way, through cover_possible() for the current target.
 */
#include "ui/models/metadata_editor_model.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "core/base/i18n.h"
#include "core/base/text_utils.h"
#include "core/base/utf8_path.h"
#include "core/media/episode_parse.h"

namespace tovrelle {

namespace {

// Prefers the full path, the reverse of display_name_of(): the name parsers get the whole path,
// the title only its last part.
const std::string& name_of(const MediaMetadata& item) {
    return item.full_path.empty() ? item.filename : item.full_path;
}

std::string display_name_of(const MediaMetadata& item) {
    if (!item.filename.empty()) return item.filename;
    return path_to_utf8(utf8_to_path(item.full_path).filename());
}

bool is_existing_file(const std::string& path) {
    std::error_code error;
    // The overload with an error code makes a failed lookup count as no file instead of throwing.
    return !path.empty() && std::filesystem::is_regular_file(utf8_to_path(path), error);
}

}  // namespace

const char* metadata_target_name(MetadataTarget target) {
    return target == MetadataTarget::inplace ? "inplace" : "convert";
}

// " -7 " passes; "3/12" fails on the slash, and a lone "+" fails because nothing is left after the
// sign. There is no limit on length or size, so a caller that converts the text must handle
// overflow itself.
bool is_whole_number_or_empty(const std::string& text) {
    std::string_view digits = trim_blanks_view(text);
    if (digits.empty()) return true;
    if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
    return !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

MetadataEditorModel::MetadataEditorModel(std::vector<MediaMetadata> items, std::string target_format)
    : items_(std::move(items)), target_format_(std::move(target_format)) {
    // One item with video is enough to give the whole batch the video fields; its content type
    // then follows the first item alone.
    video_ = std::any_of(items_.begin(), items_.end(), [](const MediaMetadata& item) { return item.has_video; });
    if (video_ && !items_.empty()) content_type_ = detect_content_type(items_.front());
    // A batch starts with no values, so result() leaves out each field the user did not fill.
    // Prefilling from one item would write its tags to all the others.
    if (items_.size() == 1) _prefill_single_item();
}

void MetadataEditorModel::_prefill_single_item() {
    const MediaMetadata& item = items_.front();
    const Json tags = read_prefill_tags(item.format_tags);
    for (const auto& [key, value] : tags.items()) values_[key] = value.get<std::string>();

    auto fill_if_empty = [this](const std::string& key, const std::string& text) {
        // The lookup creates a missing key as "", so a tag that is absent and one that is empty
        // are both filled from the name. A name giving season 2 leaves a tagged season 1 as it is.
        if (values_[key].empty()) values_[key] = text;
    };
    // The file name completes what the tags leave open; the tags win.
    if (video_) {
        if (const auto episode = parse_episode_from_filename(name_of(item))) {
            fill_if_empty("season_number", std::to_string(episode->season));
            fill_if_empty("episode_id", std::to_string(episode->episode));
            if (!episode->show.empty()) fill_if_empty("show", episode->show);
        }
    } else if (const auto track = parse_track_from_filename(name_of(item))) {
        fill_if_empty("track", std::to_string(track->track));
        // A disc number of 0 counts as none and is not filled in.
        if (track->disc && *track->disc != 0) fill_if_empty("disc", std::to_string(*track->disc));
    }
}

// An id that is not in VIDEO_CONTENT_TYPES changes nothing, and audio keeps its empty type. Values
// already typed stay in the store, so going back to the former type shows them again.
void MetadataEditorModel::set_content_type(const std::string& content_type) {
    if (!video_) return;
    for (const auto& type : VIDEO_CONTENT_TYPES)
        if (type.id == content_type) content_type_ = content_type;
}

bool MetadataEditorModel::detection_shown() const {
    if (!is_batch()) return false;
    return !video_ || content_type_ == CONTENT_TYPE_SERIES;
}

const MetadataFieldList& MetadataEditorModel::active_fields() const {
    // The flag keeps its value while the option is hidden, so it counts only together with
    // detection_shown(). For a batch switched from series to another type it may still be on, yet
    // the full field list is used.
    const bool numbers_from_names = detection_shown() && autodetect_numbers_;
    if (!video_) return numbers_from_names ? AUDIO_BATCH_FIELDS : AUDIO_METADATA_FIELDS;
    return numbers_from_names ? VIDEO_SERIES_BATCH_FIELDS : fields_for_content_type(content_type_);
}

std::string MetadataEditorModel::value(const std::string& key) const {
    // A search instead of operator[], which would add the key and is not possible on a const map.
    const auto found = values_.find(key);
    return found == values_.end() ? std::string() : found->second;
}

void MetadataEditorModel::set_value(const std::string& key, const std::string& text) { values_[key] = text; }

bool MetadataEditorModel::cover_possible(MetadataTarget target) const {
    // For a conversion only the output format matters; the items are not looked at.
    if (target == MetadataTarget::convert) return format_supports_cover(target_format_);
    // In place, a cover change drops every video stream of the file: only
    // files whose sole pictures are covers, in containers that hold one.
    return !items_.empty() && std::all_of(items_.begin(), items_.end(), [](const MediaMetadata& item) {
        return source_supports_cover(item.source_format_name) && !item.has_video;
    });
}

// Returns the first failure only: the fields in the order shown, then the cover. An empty number
// passes. The picture path is looked at only while a replacement is possible and chosen, so a path
// left from an earlier choice does not hold up OK.
std::optional<MetadataValidationError> MetadataEditorModel::validate() const {
    for (const auto& field : active_fields()) {
        if (!contains(NUMERIC_TAG_KEYS, field.key) || is_whole_number_or_empty(value(field.key))) continue;
        return MetadataValidationError{MetadataValidationError::Kind::not_a_whole_number, field.key,
                                       _translatef("{field} must be a whole number.",
                                                   {{"field", _translate(field.label)}})};
    }
    if (cover_file_enabled() && !is_existing_file(cover_path_))
        return MetadataValidationError{MetadataValidationError::Kind::no_cover_file, "",
                                       _translate("Please choose a valid image file for the cover.")};
    return std::nullopt;
}

// Does not repeat the checks of validate(), so call that first and go on only when it returns
// nothing.
MetadataEditorResult MetadataEditorModel::result() const {
    Json tags = Json::object();
    for (const auto& field : active_fields()) {
        const std::string text = trim_blanks(value(field.key));
        // A batch leaves the tags of an empty field alone on every file; for
        // one file, emptying a field clears that tag.
        if (is_batch() && text.empty()) continue;
        tags[field.key] = text;
    }
    // "Keep" stands unless the current target allows a change. A replacement chosen for one target
    // thus falls back to "keep" after a switch to a target that cannot take it, while the choice
    // itself stays stored.
    Json cover = Json{{"action", COVER_ACTION_KEEP}};
    if (cover_possible()) {
        if (cover_choice_ == CoverChoice::replace) cover = Json{{"action", COVER_ACTION_REPLACE}, {"path", cover_path_}};
        if (cover_choice_ == CoverChoice::remove) cover = Json{{"action", COVER_ACTION_REMOVE}};
    }
    return {metadata_overrides_from_json(Json{{"tags", tags}, {"cover", cover}}), target_};
}

std::string MetadataEditorModel::autodetect_kind() const {
    if (!detection_shown() || !autodetect_numbers_) return {};
    return video_ ? "episode" : "track";
}

std::string MetadataEditorModel::title() const {
    if (is_batch()) return _translatef("Edit metadata ({count} files)", {{"count", std::to_string(items_.size())}});
    return _translatef("Edit metadata: {name}", {{"name", items_.empty() ? "" : display_name_of(items_.front())}});
}

std::string MetadataEditorModel::detection_label() const {
    return video_ ? _translate("Detect season and episode from each file name")
                  : _translate("Detect track number from each file name");
}

std::string MetadataEditorModel::cover_state_text() const {
    const bool present = !items_.empty() && items_.front().has_cover_art;
    return _translatef("Embedded cover art: {state}", {{"state", present ? _translate("present") : _translate("none")}});
}

}  // namespace tovrelle
