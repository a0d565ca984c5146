/*
 * Holds the whole configuration as one JSON map, store_, filled with defaults by the plain
 * constructor and with normalised data by the other one and by load(). Getters look values up
 * through member(); text() and flag() add a fallback to the default settings, so a missing key
 * still gives a usable answer. Setters change only the map in memory, so a change reaches the disk
 * when save() is called afterwards. load() is the one method here that calls save() itself.
 */
#include "core/settings/program_settings_store.h"

#include "core/settings/config_file.h"
#include "core/base/text_utils.h"
#include "core/base/utf8_path.h"
#include "core/base/value_reading.h"
#include "core/formats/formatting.h"

namespace tovrelle {
namespace {

// Maps compare equal whatever their member order; order carries no meaning.
bool same_settings(const Json& a, const Json& b) {
    // Parsing the dumped text into nlohmann::json sorts object members by key, so {"a":1,"b":2}
    // equals {"b":2,"a":1}. Array order still counts.
    return nlohmann::json::parse(a.dump()) == nlohmann::json::parse(b.dump());
}

// Shared by last_format and set_last_format, so a kind is read back from the key it was written
// to. An unrecognised kind shares the video key.
const char* last_format_key(const std::string& media_kind) {
    if (media_kind == "audio") return "last_format_audio";
    if (media_kind == "image") return "last_format_image";
    return "last_format_video";
}

}  // namespace

SettingsStore::SettingsStore() : store_(build_default_settings_store()) {}

SettingsStore::SettingsStore(const Json& stored) : store_(normalize_settings_store(stored)) {}

void SettingsStore::load() {
    // Reset first, so loading again with nothing usable on disk drops the values held before.
    store_ = build_default_settings_store();
    const Json raw = load_raw_config();
    if (raw.empty()) return;  // nothing stored yet: defaults, written only when changed
    store_ = normalize_settings_store(raw);
    // store_ is already replaced here: if the write throws, the exception leaves load() but the
    // normalised settings stay in memory.
    if (!same_settings(store_, raw)) save();
}

void SettingsStore::save() const { save_raw_config(store_); }

// The pointer leads into store_ and is null for a missing key. Getters copy the value before
// returning, since a later setter may invalidate the pointer.
const Json* SettingsStore::member(const char* key) const { return find_member(store_, key); }

// A stored value that is not a string counts as missing and gives the default, or "" when the
// default is not a string either. A stored empty string is returned as it is.
std::string SettingsStore::text(const char* key) const {
    const Json* value = member(key);
    if (value && value->is_string()) return value->get<std::string>();
    const Json& defaults = APP_DEFAULT_SETTINGS();
    return defaults.contains(key) && defaults[key].is_string() ? defaults[key].get<std::string>() : std::string();
}

// Unlike text(), the default serves only when the key is absent; a stored value of whatever type
// goes to read_flag.
bool SettingsStore::flag(const char* key) const {
    const Json* value = member(key);
    if (value) return read_flag(*value);
    const Json& defaults = APP_DEFAULT_SETTINGS();
    return defaults.contains(key) && read_flag(defaults[key]);
}

// Text other than "custom" or "ask" means source, so an unknown mode writes beside the input.
OutputMode SettingsStore::output_mode() const {
    const std::string mode = text("output_mode");
    if (mode == "custom") return OutputMode::custom;
    if (mode == "ask") return OutputMode::ask;
    return OutputMode::source;
}

std::string SettingsStore::custom_output_path() const { return text("custom_output_path"); }

int SettingsStore::max_concurrent_jobs() const {
    const Json* value = member("max_concurrent_jobs");
    const auto number = value ? read_whole_number(*value) : std::nullopt;
    return static_cast<int>(number.value_or(DEFAULT_CONCURRENT_JOBS));
}

std::string SettingsStore::existing_output_policy() const { return text("existing_output_policy"); }
bool SettingsStore::continue_on_error() const { return flag("continue_on_error"); }
bool SettingsStore::preserve_folder_structure() const { return flag("preserve_folder_structure"); }
bool SettingsStore::open_output_folder_after_batch() const { return flag("open_output_folder_after_batch"); }

// Returned as JSON because the value may be a word or a number; callers must check which.
Json SettingsStore::ffmpeg_threads() const {
    const Json* value = member("ffmpeg_threads");
    return value ? *value : Json(DEFAULT_FFMPEG_THREADS);
}

bool SettingsStore::preserve_metadata() const { return flag("preserve_metadata"); }
std::string SettingsStore::ui_language() const { return text("ui_language"); }

bool SettingsStore::include_prereleases() const { return flag("include_prereleases"); }

std::string SettingsStore::update_api_url() const { return trim_blanks(text("update_api_url")); }

// Gives a copy: editing it leaves the store unchanged until it is passed to set_format_settings.
Json SettingsStore::format_settings(const std::string& format_key) const {
    const Json* record = member(format_key.c_str());
    return record && record->is_object() ? *record : Json::object();
}

void SettingsStore::set_format_settings(const std::string& format_key, const Json& record) {
    // Only keys known as format keys are normalised; a record under another key is stored exactly
    // as given.
    store_[format_key] = is_format_settings_key(format_key) ? normalize_format_settings(format_key, record) : record;
}

FormatSettings SettingsStore::format_record(const std::string& format_key) const {
    return read_format_settings(format_settings(format_key));
}

void SettingsStore::set_format_record(const std::string& format_key, const FormatSettings& record) {
    set_format_settings(format_key, format_settings_json(record));
}

// Reads the summary in place, without copying the whole record as format_settings would.
std::string SettingsStore::format_summary(const std::string& format_key) const {
    const Json* record = member(format_key.c_str());
    if (!record || !record->is_object()) return {};
    const auto summary = record->find("summary");
    return summary != record->end() && summary->is_string() ? summary->get<std::string>() : std::string();
}

std::string SettingsStore::last_format(const std::string& media_kind) const {
    return text(last_format_key(media_kind));
}

std::string SettingsStore::m4b_chapter_naming() const { return text("m4b_chapter_naming"); }

std::string SettingsStore::support_user_email() const { return text("support_user_email"); }

void SettingsStore::set_support_user_email(const std::string& address) { store_["support_user_email"] = address; }

void SettingsStore::set_option_flag(const char* key, bool on) { store_[key] = on; }

std::string SettingsStore::install_id() const { return text("install_id"); }

void SettingsStore::set_install_id(const std::string& id) { store_["install_id"] = id; }

Json SettingsStore::seen_announcements() const {
    const Json* seen = member("seen_announcements");
    return seen && seen->is_array() ? *seen : Json::array();
}

void SettingsStore::set_seen_announcements(Json ids) { store_["seen_announcements"] = std::move(ids); }

void SettingsStore::set_last_format(const std::string& media_kind, const std::string& format_key) {
    store_[last_format_key(media_kind)] = format_key;
}

// The two global values are added to a copy, so they never enter the stored record, and they
// replace members of the same name in it. An unknown format gives a map with just these two.
Json SettingsStore::job_settings(const std::string& format_key) const {
    Json settings = format_settings(format_key);
    settings["ffmpeg_threads"] = ffmpeg_threads();
    settings["preserve_metadata"] = preserve_metadata();
    return settings;
}

OutputFolderChoice SettingsStore::resolve_output_folder() const {
    switch (output_mode()) {
        case OutputMode::ask: return {OutputFolderChoice::Kind::ask, {}};
        case OutputMode::custom: {
            const std::string custom = custom_output_path();
            // With an error code, exists() returns false instead of throwing, so a folder that
            // cannot be queried is reported as missing.
            std::error_code ec;
            if (custom.empty() || !std::filesystem::exists(utf8_to_path(custom), ec))
                return {OutputFolderChoice::Kind::custom_missing, {}};
            return {OutputFolderChoice::Kind::custom, utf8_to_path(custom)};
        }
        case OutputMode::source: break;
    }
    return {OutputFolderChoice::Kind::source, {}};
}

}  // namespace tovrelle
