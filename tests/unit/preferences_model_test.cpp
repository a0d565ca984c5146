// The Preferences dialog's decisions: the entries it offers, what a stored
// value selects, the record built from the selections, and the store after OK.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/i18n.h"
#include "core/formats/formatting.h"
#include "ui/models/preferences_model.h"
#include "i18n_test_support.h"

namespace tovrelle {
namespace {

using Strings = std::vector<std::string>;

// Both hooks install an empty translation function, so the English texts expected below hold
// whatever ran earlier, and a translation that one test sets up cannot reach the next.
class PreferencesModelTest : public ::testing::Test {
protected:
    void SetUp() override { set_translation_function({}); }
    void TearDown() override { set_translation_function({}); }
};

// Pulls out what a choice would store, apart from what it shows. Order is kept, so one comparison
// checks the entries, their number and their sequence.
Strings values_of(const DialogChoices& choices) {
    Strings values;
    for (const auto& choice : choices) values.push_back(choice.value);
    return values;
}

// The counterpart of values_of for the visible texts. Index i here belongs to index i there, which
// is how the tests tie a label to its stored value.
Strings texts_of(const DialogChoices& choices) {
    Strings texts;
    for (const auto& choice : choices) texts.push_back(choice.text);
    return texts;
}

// Values and labels are compared in separate lists, so adding or moving an entry means changing
// both expectations at the same index. The values are texts even for counts: "1" goes with "1
// conversion".
TEST_F(PreferencesModelTest, TheDropDownsOfferTheirEntriesInOrder) {
    EXPECT_EQ(values_of(existing_output_policy_choices()), (Strings{"rename", "overwrite", "skip"}));
    EXPECT_EQ(texts_of(existing_output_policy_choices()),
              (Strings{"Rename automatically", "Overwrite existing file", "Skip existing file"}));
    EXPECT_EQ(values_of(m4b_chapter_naming_choices()), (Strings{"title_or_number", "title_or_filename", "numbered"}));
    EXPECT_EQ(texts_of(m4b_chapter_naming_choices()),
              (Strings{"Title, otherwise number", "Title, otherwise file name", "Always numbered"}));
    EXPECT_EQ(values_of(concurrency_choices()), (Strings{"1", "2", "3", "4"}));
    EXPECT_EQ(texts_of(concurrency_choices()),
              (Strings{"1 conversion", "2 conversions", "3 conversions", "4 conversions"}));
    // The argument is the number of detected processors. The list holds "auto" and then one entry
    // for each count from 1 up to it, so 3 gives four entries, and the automatic label names the
    // 3.
    EXPECT_EQ(values_of(ffmpeg_thread_choices(3)), (Strings{"auto", "1", "2", "3"}));
    EXPECT_EQ(texts_of(ffmpeg_thread_choices(3)),
              (Strings{"Automatic (3 detected)", "1 thread(s)", "2 thread(s)", "3 thread(s)"}));
    // A detected count of 0 must not leave the user without a fixed choice: the list still offers
    // "1" after "auto".
    EXPECT_EQ(values_of(ffmpeg_thread_choices(0)), (Strings{"auto", "1"}));
}

// The automatic entry shows which language it would pick. French is picked for a French locale. A
// German locale and the plain "C" locale both fall back to English, because the list has no entry
// for them.
TEST_F(PreferencesModelTest, TheLanguageEntriesNameTheDetectedLanguageAndAreTranslated) {
    const struct {
        const char* locale;
        const char* detected;
    } cases[] = {{"fr_FR.UTF-8", "French"}, {"de_DE.UTF-8", "English"}, {"C", "English"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        // Declared inside the loop so that each case has its own locale object, which ends before
        // the next one is made.
        test::ScopedSystemLocale locale(c.locale);
        const DialogChoices choices = language_choices();
        EXPECT_EQ(values_of(choices), (Strings{"auto", "fr", "en"}));
        EXPECT_EQ(texts_of(choices),
                  (Strings{std::string("Automatic (detected: ") + c.detected + ")", "French", "English"}));
    }
    // From here on a translated text carries the prefix "[fr] ". The object has to stay alive
    // through both remaining checks.
    test::BracketedTranslation translated;
    test::ScopedSystemLocale locale("fr_FR.UTF-8");
    // The prefix appears twice in the first entry because the language name is translated by
    // itself and then put into the translated sentence. A single prefix would mean that one of the
    // two steps was skipped.
    EXPECT_EQ(texts_of(language_choices()),
              (Strings{"[fr] Automatic (detected: [fr] French)", "[fr] French", "[fr] English"}));
    // The count is filled in after the lookup, so the translated sentence still reads "1
    // detected". One processor gives two entries.
    EXPECT_EQ(texts_of(ffmpeg_thread_choices(1)), (Strings{"[fr] Automatic (1 detected)", "[fr] 1 thread(s)"}));
}

// A store that is null, a list or a text is read like an empty object, so a settings value of the
// wrong shape still opens the dialog. The second argument of load_preferences_selection is the
// processor count that limits the thread choices.
TEST_F(PreferencesModelTest, AnEmptyStoreOpensWithTheDefaults) {
    for (const Json& store : {Json::object(), Json(), Json::array(), Json("text")}) {
        SCOPED_TRACE(store.dump());
        EXPECT_EQ(load_preferences_selection(store, 8), PreferencesSelection{});
    }
    // The normalised default store opens the same way.
    EXPECT_EQ(load_preferences_selection(build_default_settings_store(), 8), PreferencesSelection{});
}

// Stored values are converted to the form the entries use: " FR " loses its blanks and capitals to
// match "fr", and the numbers 3 and 4 become the texts "3" and "4". The 4 threads are accepted
// because they are within the 8 processors passed in.
TEST_F(PreferencesModelTest, EachStoredValueSelectsItsEntry) {
    const Json store = {{"ui_language", " FR "},
                        {"output_mode", "custom"},
                        {"custom_output_path", "/music/out"},
                        {"existing_output_policy", "skip"},
                        {"open_output_folder_after_batch", true},
                        {"max_concurrent_jobs", 3},
                        {"ffmpeg_threads", 4},
                        {"continue_on_error", false},
                        {"check_updates_on_startup", false},
                        {"include_prereleases", true},
                        {"preserve_metadata", true},
                        {"preserve_folder_structure", true},
                        {"m4b_chapter_naming", "numbered"}};
    PreferencesSelection expected;
    expected.ui_language = "fr";
    expected.output_mode = "custom";
    expected.custom_output_path = "/music/out";
    expected.existing_output_policy = "skip";
    expected.open_output_folder_after_batch = true;
    expected.max_concurrent_jobs = "3";
    expected.ffmpeg_threads = "4";
    expected.continue_on_error = false;
    expected.check_updates_on_startup = false;
    expected.include_prereleases = true;
    expected.preserve_metadata = true;
    expected.preserve_folder_structure = true;
    expected.m4b_chapter_naming = "numbered";
    EXPECT_EQ(load_preferences_selection(store, 8), expected);
}

// The fields treat bad values differently. Job counts are pulled into 1 to 4, so 0 gives "1" and 9
// gives "4", while "many" gives the default "2". Thread counts outside 1 to 8 give "auto" instead
// of the nearest limit. Numbers held as text are read as numbers. Output modes are compared with
// their case, so "CUSTOM" is unknown and gives "source".
TEST_F(PreferencesModelTest, ValuesTheDialogCannotShowSelectTheFirstEntry) {
    const struct {
        const char* key;
        Json stored;
        std::string PreferencesSelection::*field;
        const char* selected;
    } cases[] = {
        {"ui_language", "de", &PreferencesSelection::ui_language, "auto"},
        {"ui_language", 7, &PreferencesSelection::ui_language, "auto"},
        {"output_mode", "ask", &PreferencesSelection::output_mode, "ask"},
        {"output_mode", "elsewhere", &PreferencesSelection::output_mode, "source"},
        {"output_mode", "CUSTOM", &PreferencesSelection::output_mode, "source"},
        {"existing_output_policy", "overwrite", &PreferencesSelection::existing_output_policy, "overwrite"},
        {"existing_output_policy", "merge", &PreferencesSelection::existing_output_policy, "rename"},
        {"m4b_chapter_naming", "title_or_filename", &PreferencesSelection::m4b_chapter_naming, "title_or_filename"},
        {"m4b_chapter_naming", "by_date", &PreferencesSelection::m4b_chapter_naming, "title_or_number"},
        {"max_concurrent_jobs", 0, &PreferencesSelection::max_concurrent_jobs, "1"},
        {"max_concurrent_jobs", 9, &PreferencesSelection::max_concurrent_jobs, "4"},
        {"max_concurrent_jobs", "3", &PreferencesSelection::max_concurrent_jobs, "3"},
        {"max_concurrent_jobs", "many", &PreferencesSelection::max_concurrent_jobs, "2"},
        // 12 threads on an 8-processor machine: automatic, not silently 8.
        {"ffmpeg_threads", 12, &PreferencesSelection::ffmpeg_threads, "auto"},
        {"ffmpeg_threads", 8, &PreferencesSelection::ffmpeg_threads, "8"},
        {"ffmpeg_threads", 1, &PreferencesSelection::ffmpeg_threads, "1"},
        {"ffmpeg_threads", 0, &PreferencesSelection::ffmpeg_threads, "auto"},
        {"ffmpeg_threads", -2, &PreferencesSelection::ffmpeg_threads, "auto"},
        {"ffmpeg_threads", "AUTO", &PreferencesSelection::ffmpeg_threads, "auto"},
        {"ffmpeg_threads", "6", &PreferencesSelection::ffmpeg_threads, "6"},
        {"ffmpeg_threads", "lots", &PreferencesSelection::ffmpeg_threads, "auto"},
        {"ffmpeg_threads", nullptr, &PreferencesSelection::ffmpeg_threads, "auto"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.stored.dump());
        const Json store = {{c.key, c.stored}};
        // The member pointer in the table picks the field to compare, so one loop can serve
        // settings that live in different members. The 8 is the processor count that the thread
        // cases rely on.
        EXPECT_EQ(load_preferences_selection(store, 8).*c.field, c.selected);
    }
    // A normalised store holds 8 for the 12 above, which selects 8 threads.
    _set_detected_cpu_threads_override(8);
    // normalize_settings_store takes no processor count, so the override supplies it. Without it,
    // the result for 12 would depend on the machine that runs the test.
    const Json normalised = normalize_settings_store(Json{{"ffmpeg_threads", 12}});
    // The override outlives this test unless it is cleared. The check that follows does not need
    // it, as load_preferences_selection is handed its count.
    _set_detected_cpu_threads_override(std::nullopt);
    EXPECT_EQ(load_preferences_selection(normalised, 8).ffmpeg_threads, "8");
}

// These keys are present but hold values that count as false: 0, an empty text, null and an empty
// list. They switch the flag off instead of bringing back its default, which shows best on
// continue_on_error: it defaults to true, yet the stored empty text gives false.
TEST_F(PreferencesModelTest, FlagsReadAbsentValuesAsTheirDefaults) {
    const Json all_false = {{"open_output_folder_after_batch", 0}, {"continue_on_error", ""},
                            {"check_updates_on_startup", false}, {"include_prereleases", nullptr},
                            {"preserve_metadata", Json::array()}, {"preserve_folder_structure", 0}};
    const PreferencesSelection selection = load_preferences_selection(all_false, 4);
    EXPECT_FALSE(selection.open_output_folder_after_batch);
    EXPECT_FALSE(selection.continue_on_error);
    EXPECT_FALSE(selection.check_updates_on_startup);
    EXPECT_FALSE(selection.include_prereleases);
    EXPECT_FALSE(selection.preserve_metadata);
    EXPECT_FALSE(selection.preserve_folder_structure);
}

TEST_F(PreferencesModelTest, TheRecordHoldsExactlyTheThirteenKeysWithTypedValues) {
    PreferencesSelection selection;
    selection.ffmpeg_threads = "6";
    selection.max_concurrent_jobs = "4";
    const Json record = build_preferences_record(selection);
    Strings keys;
    for (auto it = record.begin(); it != record.end(); ++it) keys.push_back(it.key());
    // Sorted so that the test fixes which keys the record has and leaves their order open. A new
    // preference has to be added to the list below.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (Strings{"check_updates_on_startup", "continue_on_error", "custom_output_path",
                             "existing_output_policy", "ffmpeg_threads", "include_prereleases",
                             "m4b_chapter_naming", "max_concurrent_jobs", "open_output_folder_after_batch",
                             "output_mode", "preserve_folder_structure", "preserve_metadata", "ui_language"}));
    EXPECT_EQ(record["ffmpeg_threads"], Json(6));  // a number, not text
    EXPECT_EQ(record["max_concurrent_jobs"], Json(4));
    EXPECT_EQ(record["continue_on_error"], Json(true));
    // "auto" has no number to stand for it, so this one setting is text or a number depending on
    // the selection.
    EXPECT_EQ(build_preferences_record(PreferencesSelection{})["ffmpeg_threads"], Json("auto"));
}

// A selection that matches no entry must not reach the store as it is. Each field gets its
// default, and the job count is written as the number 2, not as text.
TEST_F(PreferencesModelTest, UnexpectedSelectionsGiveTheDefaultValues) {
    PreferencesSelection selection;
    selection.existing_output_policy = "";
    selection.m4b_chapter_naming = "";
    selection.output_mode = "";
    selection.max_concurrent_jobs = "";
    selection.ffmpeg_threads = "";
    selection.ui_language = "";
    const Json record = build_preferences_record(selection);
    EXPECT_EQ(record["existing_output_policy"], "rename");
    EXPECT_EQ(record["m4b_chapter_naming"], "title_or_number");
    EXPECT_EQ(record["output_mode"], "source");
    EXPECT_EQ(record["max_concurrent_jobs"], Json(2));
    EXPECT_EQ(record["ffmpeg_threads"], "auto");
    EXPECT_EQ(record["ui_language"], "auto");
}

TEST_F(PreferencesModelTest, TheCustomPathIsKeptWhateverTheMode) {
    // The path is loaded even though the stored mode is "source" and does not use it. A user who
    // switches away from a custom folder and back later finds it again.
    const Json store = {{"output_mode", "source"}, {"custom_output_path", "/old/folder"}};
    const struct {
        const char* mode;
    } cases[] = {{"custom"}, {"ask"}, {"source"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // Choosing a button without browsing: the path text is unchanged.
        PreferencesSelection selection = load_preferences_selection(store, 4);
        selection.output_mode = c.mode;
        const Json record = build_preferences_record(selection);
        EXPECT_EQ(record["output_mode"], c.mode);
        EXPECT_EQ(record["custom_output_path"], "/old/folder");
    }
    // Custom without any folder ever chosen: an empty path, decided at conversion time.
    PreferencesSelection empty = load_preferences_selection(Json::object(), 4);
    // The record accepts a custom mode with an empty path. It does not change the mode back or
    // refuse the selection.
    empty.output_mode = "custom";
    EXPECT_EQ(build_preferences_record(empty)["custom_output_path"], "");
}

TEST_F(PreferencesModelTest, OpeningAndSavingUnchangedGivesTheSameStore) {
    _set_detected_cpu_threads_override(8);
    // The store is normalised first because merging normalises its result. A raw store would gain
    // default keys in the merge and could not compare equal. With the override at 8, the stored 3
    // threads are kept even on a machine with two processors.
    Json store = normalize_settings_store(Json{{"output_mode", "ask"},
                                               {"custom_output_path", "/x"},
                                               {"ffmpeg_threads", 3},
                                               {"max_concurrent_jobs", 1},
                                               {"ui_language", "fr"},
                                               {"m4b_chapter_naming", "numbered"},
                                               {"install_id", "abc"},
                                               {"someone_elses_key", Json::array({1, 2})}});
    const Json record = build_preferences_record(load_preferences_selection(store, 8));
    // install_id and someone_elses_key are not among the record's keys, so equality also shows
    // that the merge carries unknown keys through.
    EXPECT_EQ(merge_preferences(store, record), store);
    EXPECT_FALSE(preferences_change_language(store, record));
    // Cleared at the end and not earlier, since merge_preferences above still needs the processor
    // count.
    _set_detected_cpu_threads_override(std::nullopt);
}

TEST_F(PreferencesModelTest, MergingUpdatesACopyAndKeepsEveryOtherKey) {
    // Four processors are set here so that the last check can go above the limit: 16 threads must
    // come back as 4 on any machine.
    _set_detected_cpu_threads_override(4);
    const Json store = normalize_settings_store(Json{{"install_id", "abc"}, {"extra", "kept"}});
    PreferencesSelection selection = load_preferences_selection(store, 4);
    selection.existing_output_policy = "overwrite";
    selection.max_concurrent_jobs = "1";
    selection.output_mode = "custom";
    selection.custom_output_path = "/data/out";
    const Json merged = merge_preferences(store, build_preferences_record(selection));
    EXPECT_EQ(merged["existing_output_policy"], "overwrite");
    EXPECT_EQ(merged["max_concurrent_jobs"], 1);
    EXPECT_EQ(merged["output_mode"], "custom");
    EXPECT_EQ(merged["custom_output_path"], "/data/out");
    EXPECT_EQ(merged["install_id"], "abc");
    EXPECT_EQ(merged["extra"], "kept");
    // The settings of a format live in the same store under the format's name and must come
    // through a change of preferences untouched.
    EXPECT_EQ(merged["mp3"], store["mp3"]);
    EXPECT_EQ(store["existing_output_policy"], "rename");  // the original is untouched
    // The record is normalised with the store: a count above the processors is lowered.
    Json record = build_preferences_record(selection);
    // Written straight into the record, past the selection. This reaches the limit applied by the
    // merge and not the one applied when a selection is loaded.
    record["ffmpeg_threads"] = 16;
    EXPECT_EQ(merge_preferences(store, record)["ffmpeg_threads"], 4);
    _set_detected_cpu_threads_override(std::nullopt);
}

// Comparing the raw stored text would report changes that are none, such as "AUTO" to "auto", or
// "de" to "auto". Moving from "en" to "auto" does count, even where automatic would detect
// English, because the codes are compared and not the resulting language.
TEST_F(PreferencesModelTest, ALanguageChangeComparesNormalisedCodes) {
    const struct {
        Json stored;
        const char* chosen;
        bool changed;
    } cases[] = {
        {Json(), "auto", false},       // absent counts as automatic
        {Json("AUTO"), "auto", false},
        {Json("de"), "auto", false},   // an unknown code was automatic already
        {Json(" fr "), "fr", false},
        {Json("fr"), "en", true},
        {Json(), "fr", true},
        {Json("en"), "auto", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.dump() + " -> " + c.chosen);
        Json store = Json::object();
        // A null in the table means that the key is left out of the store, not that null is stored
        // under it.
        if (!c.stored.is_null()) store["ui_language"] = c.stored;
        // A record with the language alone is enough for this question; the other twelve keys are
        // not needed.
        EXPECT_EQ(preferences_change_language(store, Json{{"ui_language", c.chosen}}), c.changed);
    }
}

}  // namespace
}  // namespace tovrelle
