#pragma once
// What the Preferences dialog shows and returns, decided without a window:
// the entries of its drop-downs, which entry and button each stored value
// selects, the thirteen-key record built from the selections, and the store
// that record gives once merged. The window only puts these on screen.
//
// Texts are translated when a table is built (call after the interface
// language is installed); values are what the store holds.
#include <string>

#include "core/base/json.h"
#include "ui/models/settings_dialog_model.h"

namespace tovrelle {

// "Automatic (detected: <system language>)", then French and English by name.
DialogChoices language_choices();
DialogChoices existing_output_policy_choices();
DialogChoices m4b_chapter_naming_choices();
// Values "1" to "4".
DialogChoices concurrency_choices();
// "auto" then "1" to `cpu_threads` (at least one entry after "auto").
DialogChoices ffmpeg_thread_choices(int cpu_threads);

// What every control of the dialog holds: the drop-downs by their entry
// values, the output mode by its radio button.
struct PreferencesSelection {
    std::string ui_language = "auto";          // "auto", "fr" or "en"
    std::string output_mode = "source";        // "source", "custom" or "ask"
    std::string custom_output_path;            // UTF-8, kept whatever the mode
    std::string existing_output_policy = "rename";
    bool open_output_folder_after_batch = false;
    std::string max_concurrent_jobs = "2";     // "1" .. "4"
    std::string ffmpeg_threads = "auto";       // "auto" or "1" .. processors
    bool continue_on_error = true;
    bool check_updates_on_startup = true;
    bool include_prereleases = false;
    bool preserve_metadata = false;
    bool preserve_folder_structure = false;
    std::string m4b_chapter_naming = "title_or_number";
    bool operator==(const PreferencesSelection&) const = default;
};

// The selection a store opens with; values the dialog cannot show select
// the first entry (or the first radio button). The store is only read.
PreferencesSelection load_preferences_selection(const Json& store, int cpu_threads);

// The preferences record: exactly the thirteen global keys, with the
// concurrency and thread count as whole numbers ("auto" stays text).
Json build_preferences_record(const PreferencesSelection& selection);

// The store after OK: a copy of `store` updated with the record, normalised.
Json merge_preferences(const Json& store, const Json& record);

// Whether the record changes the interface language (each side normalised,
// absent counting as "auto").
bool preferences_change_language(const Json& store, const Json& record);

}  // namespace tovrelle
