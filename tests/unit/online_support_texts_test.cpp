// The texts of a problem report: the French section the maker reads, the
// English (or translated) texts the user reads and copies, and the checks of
// the form.
#include <gtest/gtest.h>

#include "core/app/app_info.h"
#include "core/settings/program_settings_store.h"
#include "core/online/support_report.h"
#include "online_test_support.h"

namespace tovrelle {
namespace {

// Feeds fixed contexts to the functions that build report texts and compares the results word for
// word. present_context() holds usable values and sparse_context() absent, blank or unknown ones,
// so each builder is seen with its values and with its fallbacks. Two audiences run through the
// tests: texts for the user change once a FrenchInterface exists, while the technical section and
// the error message for the maker must stay the same. Within a test the English checks therefore
// come before that object is created. The last tests cover the form's checks, the gathering of a
// context and the error report's message.
Json present_context() {
    // The blanks around the version and " Yes " are deliberate: the expected texts show the
    // version trimmed and the flag read as true.
    return Json{{"app_version", " 2.0.1 "},
                {"execution_mode", "packaged"},
                {"operating_system", "Linux 6.1.0"},
                {"language", "en"},
                {"current_tab", "video"},
                {"selected_output_format", "MP3 - Audio"},
                {"loaded_audio_files_count", 12},
                {"loaded_video_files_count", 0},
                {"auto_update_check_enabled", " Yes "},
                {"existing_output_policy", "overwrite"},
                {"max_concurrent_jobs", 4},
                {"ffmpeg_threads", 8}};
}

// Absent keys, empty texts and values that only count by their truth.
Json sparse_context() {
    // "image" and "ask" are values the program does not know, and " AUTO " tests trimming and
    // letter case. An unknown tab is shown as audio. The unknown policy is treated in two ways:
    // the French section falls back to renaming, while the user's block prints "ask" as it stands.
    return Json{{"operating_system", "  "},
                {"selected_output_format", ""},
                {"current_tab", "image"},
                {"auto_update_check_enabled", "off"},
                {"existing_output_policy", "ask"},
                {"ffmpeg_threads", " AUTO "}};
}

TEST(SupportTexts, TheFrenchSectionHoldsItsThirteenKeysWithPresentAndAbsentValues) {
    // Comparing the dumped texts makes the order of the keys count along with the values. Counts
    // and thread numbers are expected as texts: 12 has to become "12".
    EXPECT_EQ(build_support_technical_section_fr("update_problem", present_context()).dump(),
              Json({{"Type de demande", "Problème de mise à jour"},
                    {"Version de l'application", "2.0.1"},
                    {"Mode d'exécution", "packagé"},
                    {"Système d'exploitation", "Linux 6.1.0"},
                    {"Langue", "en"},
                    {"Onglet courant", "vidéo"},
                    {"Format de sortie sélectionné", "MP3 - Audio"},
                    {"Fichiers audio chargés", "12"},
                    {"Fichiers vidéo chargés", "0"},
                    {"Vérification auto des mises à jour", "oui"},
                    {"Politique de sortie existante", "écraser le fichier existant"},
                    {"Conversions simultanées max", "4"},
                    {"Threads FFmpeg", "8"}})
                  .dump());
    // One expectation serves three calls, because blank or unknown values must give the same
    // section as no values at all. An absent version reads "inconnue" here, whereas the user's
    // block puts APP_VERSION in its place.
    const Json expected_absent = Json({{"Type de demande", "Autre"},
                                       {"Version de l'application", "inconnue"},
                                       {"Mode d'exécution", "source"},
                                       {"Système d'exploitation", "inconnu"},
                                       {"Langue", "inconnue"},
                                       {"Onglet courant", "audio"},
                                       {"Format de sortie sélectionné", "non sélectionné"},
                                       {"Fichiers audio chargés", "0"},
                                       {"Fichiers vidéo chargés", "0"},
                                       {"Vérification auto des mises à jour", "non"},
                                       {"Politique de sortie existante", "renommer automatiquement"},
                                       {"Conversions simultanées max", "0"},
                                       {"Threads FFmpeg", "automatique"}});
    EXPECT_EQ(build_support_technical_section_fr("no_such_type", sparse_context()).dump(), expected_absent.dump());
    // Called without an issue type, which must give "Autre" just like a code that does not exist.
    EXPECT_EQ(build_support_technical_section_fr(Json::object()).dump(), expected_absent.dump());
    // The section never follows the interface language.
    test::FrenchInterface french;
    EXPECT_EQ(build_support_technical_section_fr(Json::object()).dump(), expected_absent.dump());
}

TEST(SupportTexts, TheFrenchFlagFollowsTheTextAndTruthRules) {
    // Texts are compared after trimming and without regard to case: "1", "true", "on" and "yes"
    // mean yes, while "no" and the empty text mean no. Other values go by their truth: a number
    // other than zero or a list with something in it is yes; zero, null and an empty list are no.
    const std::vector<std::pair<Json, const char*>> rows = {
        {true, "oui"},   {false, "non"},   {"1", "oui"},  {" TRUE ", "oui"}, {"on", "oui"},
        {"yes", "oui"},  {"no", "non"},    {"", "non"},   {1, "oui"},        {0, "non"},
        {0.5, "oui"},    {nullptr, "non"}, {Json::array({1}), "oui"},         {Json::array(), "non"},
    };
    for (const auto& [value, expected] : rows) {
        // Names the value in a failed check, since the expected "oui" or "non" would not tell
        // which row it was.
        SCOPED_TRACE(value.dump());
        EXPECT_EQ(build_support_technical_section_fr(Json{{"auto_update_check_enabled", value}})
                      ["Vérification auto des mises à jour"],
                  expected);
    }
}

TEST(SupportTexts, TheTechnicalBlockHasTwelveLinesInEnglishAndInFrench) {
    // Twelve lines against the section's thirteen keys, because the issue type is not part of the
    // block. There is no line break after the last line, which build_support_report() relies on
    // when it puts the block at its end.
    EXPECT_EQ(build_support_technical_block(present_context()),
              "App version: 2.0.1\n"
              "Execution mode: Packaged\n"
              "Operating system: Linux 6.1.0\n"
              "Language: en\n"
              "Current tab: Video\n"
              "Selected output format: MP3 - Audio\n"
              "Loaded audio files: 12\n"
              "Loaded video files: 0\n"
              "Automatic update checks: Yes\n"
              "Existing output policy: Overwrite existing file\n"
              "Max concurrent conversions: 4\n"
              "FFmpeg threads: 8");
    // With no version in the context the block shows the running program's version, so the
    // expectation is put together with APP_VERSION.
    EXPECT_EQ(build_support_technical_block(sparse_context()),
              std::string("App version: ") + APP_VERSION +
                  "\n"
                  "Execution mode: Source\n"
                  "Operating system: Unknown\n"
                  "Language: Unknown\n"
                  "Current tab: Audio\n"
                  "Selected output format: Not selected\n"
                  "Loaded audio files: 0\n"
                  "Loaded video files: 0\n"
                  "Automatic update checks: No\n"
                  "Existing output policy: ask\n"
                  "Max concurrent conversions: 0\n"
                  "FFmpeg threads: Automatic");
    // The same context is built again in French, which shows that labels and known values are
    // translated, while free values such as the system name and the language code pass through.
    test::FrenchInterface french;
    // These are the interface's words, not those of the maker's section: "Installé" here stands
    // for the same code that becomes "packagé" there, and the labels have a space before the
    // colon.
    EXPECT_EQ(build_support_technical_block(present_context()),
              "Version de l'application : 2.0.1\n"
              "Mode d'exécution : Installé\n"
              "Système d'exploitation : Linux 6.1.0\n"
              "Langue : en\n"
              "Onglet courant : Vidéo\n"
              "Format de sortie sélectionné : MP3 - Audio\n"
              "Fichiers audio chargés : 12\n"
              "Fichiers vidéo chargés : 0\n"
              "Vérification automatique des mises à jour : Oui\n"
              "Fichier de sortie existant : Écraser le fichier existant\n"
              "Conversions simultanées max : 4\n"
              "Threads FFmpeg : 8");
    // Covers the translated fallbacks along with "skip" and "auto", which the first French call
    // did not use.
    EXPECT_EQ(build_support_technical_block(Json{{"existing_output_policy", "skip"}, {"ffmpeg_threads", "auto"}}),
              std::string("Version de l'application : ") + APP_VERSION +
                  "\n"
                  "Mode d'exécution : Depuis les sources\n"
                  "Système d'exploitation : Inconnue\n"
                  "Langue : Inconnue\n"
                  "Onglet courant : Audio\n"
                  "Format de sortie sélectionné : Non sélectionné\n"
                  "Fichiers audio chargés : 0\n"
                  "Fichiers vidéo chargés : 0\n"
                  "Vérification automatique des mises à jour : Non\n"
                  "Fichier de sortie existant : Ignorer le fichier existant\n"
                  "Conversions simultanées max : 0\n"
                  "Threads FFmpeg : Automatique");
}

TEST(SupportTexts, TheReportTextAndSubjectTheUserCopies) {
    // The block has its own test above, so it is built by the program here and the checks below
    // concern what surrounds it.
    const std::string block = build_support_technical_block(present_context());
    EXPECT_EQ(build_support_report(" me@example.org ", "accessibility_issue", "\n  The list is silent.  ",
                                   present_context()),
              "Issue type: Accessibility issue\nUser email: me@example.org\n\nYour message:\nThe list is silent.\n\n"
              "Technical information:\n" +
                  block);
    // A message of blanks is replaced by the prompt to describe the issue, so the text the user
    // copies never has an empty message section.
    EXPECT_EQ(build_support_report("me@example.org", "other", "   ", present_context()),
              "Issue type: Other\nUser email: me@example.org\n\nYour message:\nPlease describe your issue here.\n\n"
              "Technical information:\n" +
                  block);
    // The version comes from the context, trimmed from " 2.0.1 ", and the issue type appears by
    // its label, not by its code.
    EXPECT_EQ(build_support_subject("application_crash", present_context()), "Tovrelle - Application crash - v2.0.1");
    // An unknown type and an empty context give the two fallbacks together: the label "Other" and
    // APP_VERSION.
    EXPECT_EQ(build_support_subject("nonsense", Json::object()), std::string("Tovrelle - Other - v") + APP_VERSION);
    test::FrenchInterface french;
    // Just the label changes with the language; the program name and the layout of the subject
    // stay.
    EXPECT_EQ(build_support_subject("application_crash", present_context()),
              "Tovrelle - Plantage de l'application - v2.0.1");
}

TEST(SupportTexts, IssueTypesInTheirOrderWithBothLabels) {
    // The comparison is of whole lists, so a code that is added, removed or moved fails here.
    EXPECT_EQ(get_support_issue_type_codes(),
              (std::vector<std::string>{"conversion_problem", "application_crash", "update_problem",
                                        "accessibility_issue", "installation_problem", "feature_request", "other"}));
    EXPECT_EQ(build_support_issue_label("installation_problem"), "Installation problem");
    // An unknown code is no error: it gets the label of "other".
    EXPECT_EQ(build_support_issue_label("?"), "Other");
    // The maker's label is a text of its own, not the interface's translation: the subject shown
    // to a French user says "Plantage de l'application" for the same code.
    EXPECT_EQ(build_support_issue_label_fr("application_crash"), "Crash de l'application");
    EXPECT_EQ(build_support_issue_label_fr("?"), "Autre");
    test::FrenchInterface french;
    EXPECT_EQ(build_support_issue_label("feature_request"), "Demande de fonctionnalité");
    // The report for the maker stays French whatever the interface says.
    EXPECT_EQ(build_support_issue_label_fr("application_crash"), "Crash de l'application");
}

// The first field that fails decides the message, in the order address, issue type, message. The
// row with three empty fields shows it: it reports the address alone.
TEST(SupportTexts, TheFormIsCheckedInOrder) {
    struct Row {
        const char* email;
        const char* issue;
        const char* message;
        // An empty text means that the form is accepted.
        const char* error;
    };
    // Blanks around an address are forgiven, blanks inside it are not. The domain needs a dot with
    // something after it, so "user@example" and "user@example." both fail. Issue codes are matched
    // exactly: "Other" with a capital is refused although "other" is valid.
    const std::vector<Row> rows = {
        {"user@example.com ", "other", "Help", ""},
        {" user@mail.example.co.uk", "conversion_problem", "Help", ""},
        {"user@example", "other", "Help", "Please enter a valid email address."},
        {"user@@example.com", "other", "Help", "Please enter a valid email address."},
        {"us er@example.com", "other", "Help", "Please enter a valid email address."},
        {"user@example.", "other", "Help", "Please enter a valid email address."},
        {"@example.com", "other", "Help", "Please enter a valid email address."},
        {"", "", "", "Please enter a valid email address."},
        {"user@example.com", "", "Help", "Please choose an issue type."},
        {"user@example.com", "Other", "Help", "Please choose an issue type."},
        {"user@example.com", "other", " \n\t ", "Please describe your issue before sending the report."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.email);
        EXPECT_EQ(validate_support_form(row.email, row.issue, row.message), row.error);
    }
}

TEST(SupportTexts, TheContextOfTheWindowInItsOrder) {
    SupportWindowFacts window;
    window.current_tab = "video";
    window.selected_output_format = "MKV - Video";
    window.loaded_audio_files_count = 3;
    window.loaded_video_files_count = 1;
    // The store is default-constructed, so the four settings checked below are its defaults: true,
    // "rename", 2 and "auto".
    const Json context = collect_support_context(window, SettingsStore());
    std::vector<std::string> keys;
    // The keys are collected by walking the object, because looking them up by name would not show
    // their order.
    for (auto it = context.begin(); it != context.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"app_version", "execution_mode", "operating_system", "language",
                                              "current_tab", "selected_output_format", "loaded_audio_files_count",
                                              "loaded_video_files_count", "auto_update_check_enabled",
                                              "existing_output_policy", "max_concurrent_jobs", "ffmpeg_threads"}));
    EXPECT_EQ(context["app_version"], APP_VERSION);
    // The answer depends on how the test program itself is run, so it is compared with the same
    // question the program asks.
    EXPECT_EQ(context["execution_mode"], is_development_run() ? "source" : "packaged");
#ifdef _WIN32
    EXPECT_EQ(context["operating_system"], "Windows");
#else
    // The rest of the text differs from one machine to the next, so just the beginning is fixed.
    EXPECT_EQ(context["operating_system"].get<std::string>().rfind("Linux ", 0), 0u);
#endif
    EXPECT_EQ(context["current_tab"], "video");
    EXPECT_EQ(context["loaded_audio_files_count"], 3);
    EXPECT_EQ(context["auto_update_check_enabled"], true);
    EXPECT_EQ(context["existing_output_policy"], "rename");
    EXPECT_EQ(context["max_concurrent_jobs"], 2);
    EXPECT_EQ(context["ffmpeg_threads"], "auto");
    // Facts that nobody filled in must still name a tab, and that tab is audio.
    EXPECT_EQ(collect_support_context(SupportWindowFacts{}, SettingsStore())["current_tab"], "audio");
}

TEST(SupportTexts, TheErrorReportMessageWithAndWithoutAComment) {
    // Of the whole path just the file name may appear, which keeps the user's folders out of the
    // report. The ffmpeg output keeps its inner line break.
    const std::string head =
        "Automatic error report — conversion failure\nFile: clip.mkv\nTarget format: mp4\n\nFFmpeg error output:\n"
        "Invalid data found\nConversion failed!";
    EXPECT_EQ(build_error_report_message("/home/me/Vidéos/clip.mkv", "mp4", "Invalid data found\nConversion failed!", ""),
              head);
    // A comment of blanks has to give exactly the same text as no comment, without a heading that
    // has nothing under it.
    EXPECT_EQ(build_error_report_message("/home/me/Vidéos/clip.mkv", "mp4", "Invalid data found\nConversion failed!",
                                         " \n\t "),
              head);
    // A real comment is trimmed and added at the end, so everything before it stays as it was
    // without one.
    EXPECT_EQ(build_error_report_message("/home/me/Vidéos/clip.mkv", "mp4", "Invalid data found\nConversion failed!",
                                         "  It worked yesterday.\n"),
              head + "\n\nUser comment:\nIt worked yesterday.");
    // An empty path and an empty output each get a wording of their own, so the maker can tell a
    // missing value from a broken report.
    EXPECT_EQ(build_error_report_message("", "flac", "", ""),
              "Automatic error report — conversion failure\nFile: unknown\nTarget format: flac\n\n"
              "FFmpeg error output:\n(no output captured)");
    // The maker reads it: English whatever the interface language.
    test::FrenchInterface french;
    EXPECT_EQ(build_error_report_message("", "flac", "", ""),
              "Automatic error report — conversion failure\nFile: unknown\nTarget format: flac\n\n"
              "FFmpeg error output:\n(no output captured)");
}

}  // namespace
}  // namespace tovrelle
