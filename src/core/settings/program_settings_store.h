#pragma once
// The live settings of the program: loaded from config.json, normalised
// before any use, saved whole in one atomic replace, and read through typed
// getters so no window interprets raw stored values itself.
#include <filesystem>
#include <optional>
#include <string>

#include "core/base/json.h"
#include "core/formats/format_settings.h"  // OutputMode

namespace tovrelle {

// Where a run writes, by output_mode.
struct OutputFolderChoice {
    enum class Kind {
        source,          // beside each input: `folder` is empty
        custom,          // the custom folder, which exists: `folder`
        custom_missing,  // custom mode but the folder is unset or gone: beside each input
        ask,             // the user picks it now
    };
    Kind kind = Kind::source;
    std::filesystem::path folder;
};

class SettingsStore {
public:
    // The defaults, as before anything is stored.
    SettingsStore();
    // `stored` normalised (anything not a map gives the defaults).
    explicit SettingsStore(const Json& stored);

    // Reads config.json. With nothing usable stored the defaults stay (and
    // nothing is written); a stored map that normalisation changed is written
    // back at once, so the file always holds what the program uses.
    void load();
    // Writes the whole store in one atomic replace; throws when it cannot,
    // the previous file staying intact.
    void save() const;

    // The whole normalised map, for code that passes it on unchanged.
    const Json& data() const { return store_; }

    OutputMode output_mode() const;
    std::string custom_output_path() const;  // UTF-8, may be empty
    int max_concurrent_jobs() const;
    std::string existing_output_policy() const;  // "rename", "overwrite" or "skip"
    bool continue_on_error() const;
    bool preserve_folder_structure() const;
    bool open_output_folder_after_batch() const;
    // "auto" or a whole number of encoder threads, as conversions receive it.
    Json ffmpeg_threads() const;
    bool preserve_metadata() const;
    std::string m4b_chapter_naming() const;
    std::string ui_language() const;
    bool include_prereleases() const;
    // Another address for the list of releases (a test server, a mirror),
    // trimmed; empty means the project's own. Whether it may be used is the
    // updater's decision.
    std::string update_api_url() const;
    // This installation's anonymous identifier for the maker's backend ("" until made),
    // and the ids of "once" announcements already shown (not saved when set).
    std::string install_id() const;
    void set_install_id(const std::string& id);
    Json seen_announcements() const;
    void set_seen_announcements(Json ids);
    // The address the user gave for support replies (empty when none); set
    // only with an address that passed validation (not saved).
    std::string support_user_email() const;
    void set_support_user_email(const std::string& address);

    // A yes/no option of another window (the editor's announcement options),
    // its default when missing; setting it stores it (not saved).
    bool option_flag(const char* key) const { return flag(key); }
    void set_option_flag(const char* key, bool on);

    // The stored record of a format ({} for an unknown key).
    Json format_settings(const std::string& format_key) const;
    // The record normalised and stored (not saved).
    void set_format_settings(const std::string& format_key, const Json& record);
    // The same record, typed: what the program reads a format's settings from.
    // Stored back with set_format_record it is the record it was, member for member.
    FormatSettings format_record(const std::string& format_key) const;
    void set_format_record(const std::string& format_key, const FormatSettings& record);
    // The record's short summary ("CBR 192k / Stereo"), or empty.
    std::string format_summary(const std::string& format_key) const;

    // The format last chosen for a kind of media ("audio", "video", "image").
    std::string last_format(const std::string& media_kind) const;
    void set_last_format(const std::string& media_kind, const std::string& format_key);

    // What one conversion of `format_key` receives: its record plus the
    // global ffmpeg_threads and preserve_metadata.
    Json job_settings(const std::string& format_key) const;

    // The output folder by output_mode; checks that a custom folder exists.
    OutputFolderChoice resolve_output_folder() const;

private:
    const Json* member(const char* key) const;
    std::string text(const char* key) const;
    bool flag(const char* key) const;

    Json store_;
};

}  // namespace tovrelle
