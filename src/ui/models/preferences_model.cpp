/*
 * Builds the choice lists for the preferences and carries the settings between the JSON store and
 * a selection made of texts and flags. Loading replaces values that fit no entry, so that the
 * selection can be shown; building the record checks the selection again before it is written.
 * merge_preferences() then lays that record over the store and normalises the whole. Counts are
 * texts in the selection but numbers in the record, except for automatic threads, and both
 * directions have to agree on that.
 */
#include "ui/models/preferences_model.h"

#include <algorithm>

#include "core/base/i18n.h"
#include "core/base/text_utils.h"
#include "core/base/value_reading.h"
#include "core/formats/formatting.h"

namespace tovrelle {
namespace {

// A stored value as text; `fallback` when it is not set.
std::string stored_text(const Json& store, const char* key, const std::string& fallback) {
    // A stored value that is not text is converted, not refused; the fallback serves only when the
    // member is not found.
    const Json* value = find_member(store, key);
    return value ? value_to_text(*value) : fallback;
}

// The value when one of the entries holds it, else the first entry's.
std::string entry_or_first(const DialogChoices& choices, const std::string& value) {
    // The fallback is the first entry, so the order of a choice list also decides what an unknown
    // stored value turns into. An empty list gives "", as front() needs an entry.
    if (find_choice(choices, value)) return value;
    return choices.empty() ? std::string() : choices.front().value;
}

// Gives the value of an entry that ffmpeg_thread_choices() offers for the same count. With 8
// threads a stored 6 gives "6", while 0, 16 or an unreadable value gives the automatic entry.
std::string threads_entry(const Json& store, int cpu_threads) {
    const Json* value = find_member(store, "ffmpeg_threads");
    if (!value) return DEFAULT_FFMPEG_THREADS;
    // The stored word for automatic is accepted in any letter case.
    if (value->is_string() && to_lower_ascii(value->get<std::string>()) == DEFAULT_FFMPEG_THREADS)
        return DEFAULT_FFMPEG_THREADS;
    const auto number = read_whole_number(*value);
    // A count the machine does not have is shown as automatic rather than
    // silently lowered: the user sees that the stored count is not in use.
    if (!number || *number < 1 || *number > cpu_threads) return DEFAULT_FFMPEG_THREADS;
    return std::to_string(*number);
}

}  // namespace

DialogChoices language_choices() {
    // The automatic entry comes first and names the detected language in its label only; its value
    // stays AUTO_LANGUAGE_CODE, so the detected language is not what gets stored.
    DialogChoices choices{
        {AUTO_LANGUAGE_CODE,
         _translatef("Automatic (detected: {language})",
                     {{"language", get_language_display_name(get_system_language_code())}})}};
    for (const auto& code : SUPPORTED_LANGUAGE_CODES) choices.push_back({code, get_language_display_name(code)});
    return choices;
}

DialogChoices existing_output_policy_choices() {
    // Keep "rename" first: it is what loading falls back to for an unknown policy, and
    // build_preferences_record() names the same one.
    return {{"rename", _translate("Rename automatically")},
            {"overwrite", _translate("Overwrite existing file")},
            {"skip", _translate("Skip existing file")}};
}

DialogChoices m4b_chapter_naming_choices() {
    return {{"title_or_number", _translate("Title, otherwise number")},
            {"title_or_filename", _translate("Title, otherwise file name")},
            {"numbered", _translate("Always numbered")}};
}

DialogChoices concurrency_choices() {
    // One conversion has its own singular text, so the loop starts at 2.
    DialogChoices choices{{"1", _translate("1 conversion")}};
    for (int count = 2; count <= MAX_CONCURRENT_JOBS; ++count)
        choices.push_back({std::to_string(count), _translatef("{count} conversions", {{"count", std::to_string(count)}})});
    return choices;
}

DialogChoices ffmpeg_thread_choices(int cpu_threads) {
    // A count of 0 or less is taken as 1, so there is at least one numbered entry. For 4 threads
    // the list has five entries: automatic, then 1 to 4.
    const int count = std::max(1, cpu_threads);
    DialogChoices choices{
        {DEFAULT_FFMPEG_THREADS, _translatef("Automatic ({count} detected)", {{"count", std::to_string(count)}})}};
    for (int threads = 1; threads <= count; ++threads) {
        const std::string number = std::to_string(threads);
        choices.push_back({number, _translatef("{count} thread(s)", {{"count", number}})});
    }
    return choices;
}

PreferencesSelection load_preferences_selection(const Json& store, int cpu_threads) {
    PreferencesSelection selection;
    selection.ui_language = normalize_ui_language(stored_text(store, "ui_language", AUTO_LANGUAGE_CODE));

    const std::string mode = stored_text(store, "output_mode", "source");
    // Any other stored word, including one in another letter case, is read as "source".
    selection.output_mode = (mode == "custom" || mode == "ask") ? mode : "source";
    selection.custom_output_path = stored_text(store, "custom_output_path", "");
    selection.existing_output_policy = entry_or_first(
        existing_output_policy_choices(), stored_text(store, "existing_output_policy", "rename"));
    selection.open_output_folder_after_batch = read_flag_member(store, "open_output_folder_after_batch", false);
    selection.preserve_metadata = read_flag_member(store, "preserve_metadata", false);
    selection.preserve_folder_structure = read_flag_member(store, "preserve_folder_structure", false);
    selection.m4b_chapter_naming = entry_or_first(
        m4b_chapter_naming_choices(), stored_text(store, "m4b_chapter_naming", DEFAULT_M4B_CHAPTER_NAMING));

    const bool jobs_set = find_member(store, "max_concurrent_jobs") != nullptr;
    // A member that is set but cannot be read as a whole number gives the default. One that can be
    // read but lies out of range is moved to the nearest limit below, unlike the thread count,
    // which goes back to automatic.
    const int jobs = jobs_set ? read_int_member(store, "max_concurrent_jobs").value_or(DEFAULT_CONCURRENT_JOBS)
                              : DEFAULT_CONCURRENT_JOBS;
    selection.max_concurrent_jobs = std::to_string(std::clamp(jobs, MIN_CONCURRENT_JOBS, MAX_CONCURRENT_JOBS));
    // The same lower limit as in ffmpeg_thread_choices(), so that the value found here has an
    // entry in that list.
    selection.ffmpeg_threads = threads_entry(store, std::max(1, cpu_threads));
    selection.continue_on_error = read_flag_member(store, "continue_on_error", true);
    selection.check_updates_on_startup = read_flag_member(store, "check_updates_on_startup", true);
    selection.include_prereleases = read_flag_member(store, "include_prereleases", false);
    return selection;
}

Json build_preferences_record(const PreferencesSelection& selection) {
    const auto& policies = VALID_EXISTING_OUTPUT_POLICIES;
    const bool known_policy =
        std::find(policies.begin(), policies.end(), selection.existing_output_policy) != policies.end();
    const auto& namings = M4B_CHAPTER_NAMING_MODES;
    const bool known_naming =
        std::find(namings.begin(), namings.end(), selection.m4b_chapter_naming) != namings.end();
    // The selection holds counts as text; wrapped as JSON they go through the same kind of reader
    // as stored values. Text that is no whole number gives nothing, and the defaults below step
    // in.
    const auto jobs = read_whole_int(Json(selection.max_concurrent_jobs));
    const auto threads = read_whole_int(Json(selection.ffmpeg_threads));

    Json record = Json::object();
    record["ui_language"] = normalize_ui_language(selection.ui_language);
    record["output_mode"] = (selection.output_mode == "custom" || selection.output_mode == "ask")
                                ? selection.output_mode
                                : std::string("source");
    record["custom_output_path"] = selection.custom_output_path;
    record["existing_output_policy"] = known_policy ? selection.existing_output_policy : std::string("rename");
    record["open_output_folder_after_batch"] = selection.open_output_folder_after_batch;
    record["max_concurrent_jobs"] =
        std::clamp(jobs.value_or(DEFAULT_CONCURRENT_JOBS), MIN_CONCURRENT_JOBS, MAX_CONCURRENT_JOBS);
    // Only the lower bound is checked, as the machine's thread count is not known here: 64 is
    // written as 64, and a later load on 8 threads shows it as automatic. A count is stored as a
    // number, automatic as text; threads_entry() reads both.
    if (threads && *threads >= 1)
        record["ffmpeg_threads"] = *threads;
    else
        record["ffmpeg_threads"] = DEFAULT_FFMPEG_THREADS;
    record["continue_on_error"] = selection.continue_on_error;
    record["check_updates_on_startup"] = selection.check_updates_on_startup;
    record["include_prereleases"] = selection.include_prereleases;
    record["preserve_metadata"] = selection.preserve_metadata;
    record["preserve_folder_structure"] = selection.preserve_folder_structure;
    record["m4b_chapter_naming"] = known_naming ? selection.m4b_chapter_naming : std::string(DEFAULT_M4B_CHAPTER_NAMING);
    return record;
}

Json merge_preferences(const Json& store, const Json& record) {
    // Members the record does not name keep their stored value, and the record wins where both
    // have one: {"a": 1, "b": 2} with {"b": 3} gives {"a": 1, "b": 3} before normalising. A store
    // that is not an object counts as empty, and such a record adds nothing.
    Json merged = store.is_object() ? store : Json::object();
    if (record.is_object())
        for (auto it = record.begin(); it != record.end(); ++it) merged[it.key()] = it.value();
    return normalize_settings_store(merged);
}

bool preferences_change_language(const Json& store, const Json& record) {
    // Both sides get the same default and normalising, so a store without a language and a record
    // set to automatic count as no change. Compare before the record is merged into the store, or
    // the two will no longer differ.
    return normalize_ui_language(stored_text(store, "ui_language", AUTO_LANGUAGE_CODE)) !=
           normalize_ui_language(stored_text(record, "ui_language", AUTO_LANGUAGE_CODE));
}

}  // namespace tovrelle
