/*
 * Exercises how the program picks its interface language and loads translations for it. The checks
 * go from cleaning a language setting, through deriving a language from the system's locale name,
 * to installing a PO or MO catalogue and reading translated text and language names back. The
 * installed language is state shared by the whole test process, so tests that install a catalogue
 * call restore_message_ids afterwards to give later tests untranslated text again. Locale
 * overrides are scoped objects, so they have to stay alive while the language is being resolved.
 * Most checks are tables of cases run by one parameterised test body each.
 */
#include "core/base/i18n.h"

#include <gtest/gtest.h>

#include <cctype>

#include "core/base/text_utils.h"
#include "i18n_test_support.h"
#include "platform/locale_name.h"

namespace tovrelle {
namespace {

using test::build_mo;
using test::LocaleEnvironment;
using test::restore_message_ids;
using test::ScopedSystemLocale;
using test::TempFolder;
using test::write_file;

// ---- normalize_ui_language ------------------------------------------------

struct NormalizeCase {
    std::string value;
    std::string expected;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to print the parameter
// in its messages. The quotes keep leading and trailing blanks visible, as in "FR ".
void PrintTo(const NormalizeCase& c, std::ostream* os) { *os << '"' << c.value << '"'; }

class NormalizeUiLanguage : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizeUiLanguage, KeepsOnlyAutoAndSupportedCodes) {
    EXPECT_EQ(normalize_ui_language(GetParam().value), GetParam().expected) << "value \"" << GetParam().value << "\"";
}

// Trimming and lowercasing come before the comparison, so "\tEn\n" becomes "en". The match is on
// the whole value: "fr_FR", "french" and "f r" all end as "auto" rather than being cut down to
// "fr". No name generator is given, because values with blanks or no characters could not serve as
// test names.
INSTANTIATE_TEST_SUITE_P(Values, NormalizeUiLanguage,
                         ::testing::Values(NormalizeCase{"FR ", "fr"}, NormalizeCase{"fr", "fr"},
                                           NormalizeCase{"\tEn\n", "en"}, NormalizeCase{"AUTO", "auto"},
                                           NormalizeCase{"auto", "auto"}, NormalizeCase{"de", "auto"},
                                           NormalizeCase{"", "auto"}, NormalizeCase{"   ", "auto"},
                                           NormalizeCase{"fr_FR", "auto"}, NormalizeCase{"french", "auto"},
                                           NormalizeCase{"f r", "auto"}));

// ---- system language from the system's locale name -------------------------

struct SystemLanguageCase {
    // Becomes part of the test's name, so it must be unique within its suite and hold only
    // letters, digits and underscores.
    const char* name;
    std::string locale_name;
    std::string expected;
};

void PrintTo(const SystemLanguageCase& c, std::ostream* os) { *os << c.name; }

// Checks the detected language and also that a blank setting behaves like "auto". The explicit
// choices are tested under each locale, so on a "de_DE" system "fr" must still give "fr" although
// "auto" gives "en".
void expect_auto_follows(const std::string& expected) {
    EXPECT_EQ(get_system_language_code(), expected);
    // "auto" follows the same answer; an explicit choice ignores it.
    EXPECT_EQ(resolve_language("auto"), expected);
    EXPECT_EQ(resolve_language(""), expected);
    EXPECT_EQ(resolve_language(" EN"), "en");
    EXPECT_EQ(resolve_language("fr"), "fr");
}

class SystemLanguage : public ::testing::TestWithParam<SystemLanguageCase> {};

TEST_P(SystemLanguage, FrenchOnlyWhenTheLocaleNameStartsWithFr) {
    // Has to be a named object: a temporary would be destroyed at the end of this statement,
    // before the language is looked up.
    ScopedSystemLocale locale(GetParam().locale_name);
    expect_auto_follows(GetParam().expected);
}

// Only the first two letters count, in any case: "French_France" and "FR_be" both begin with "fr"
// once lowercased. Other names, including German, "C" and the empty one, give "en", since English
// is the fallback and not just the match for English locales.
INSTANTIATE_TEST_SUITE_P(Locales, SystemLanguage,
                         ::testing::Values(SystemLanguageCase{"canadian_french", "fr_CA.UTF-8", "fr"},
                                           SystemLanguageCase{"windows_style_name", "French_France", "fr"},
                                           SystemLanguageCase{"windows_locale_name", "fr-BE", "fr"},
                                           SystemLanguageCase{"upper_case", "FR_be", "fr"},
                                           SystemLanguageCase{"american_english", "en_US.UTF-8", "en"},
                                           SystemLanguageCase{"windows_english", "en-GB", "en"},
                                           SystemLanguageCase{"german", "de_DE", "en"},
                                           SystemLanguageCase{"c_locale", "C", "en"},
                                           SystemLanguageCase{"nothing_set", "", "en"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A failed query is a separate case from an empty locale name, but both must end in English
// instead of passing an error to the caller.
TEST(SystemLanguageUnreadable, AFailureToAskGivesEnglish) {
    ScopedSystemLocale locale{ScopedSystemLocale::Unreadable{}};
    expect_auto_follows("en");
}

TEST(SystemLanguageFromTheSystem, TheSystemNamesALocaleOnceTheTestsNameNone) {
    {
        // The inner block ends the override before the system is asked. Seeing "fr" first shows
        // that the override was in force, so the later check would also notice an answer left over
        // from it.
        ScopedSystemLocale french("fr_FR");
        ASSERT_EQ(get_system_language_code(), "fr");
    }
    // The OS is asked again: whatever it names, the answer is its language.
    const std::string name = platform::system_locale_name();
    // The machine's locale is unknown here, so the expected value is worked out from the name it
    // reports, using the same "fr" prefix rule.
    EXPECT_EQ(get_system_language_code(), trimmed_lower(name).starts_with("fr") ? "fr" : "en") << name;
#ifdef _WIN32
    // Windows always has a display language: "en-US", "fr-FR", ...
    ASSERT_GE(name.size(), 2u);
    // The size assertion above makes both indexes valid. The casts matter because isalpha is
    // undefined for negative char values.
    EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(name[0])) && std::isalpha(static_cast<unsigned char>(name[1])))
        << name;
    EXPECT_EQ(name.find('?'), std::string::npos) << name;
#endif
}

#ifndef _WIN32
// On Linux the system's locale is the environment, with the C library's
// precedence for messages.
struct EnvironmentCase {
    const char* name;
    std::vector<std::pair<const char*, std::string>> variables;
    std::string expected;
};

void PrintTo(const EnvironmentCase& c, std::ostream* os) { *os << c.name; }

class SystemLanguageFromTheEnvironment : public ::testing::TestWithParam<EnvironmentCase> {};

// The "nothing_set" case adds no variables and still expects "en", so it depends on the
// environment object keeping out any locale of the shell that started the tests.
TEST_P(SystemLanguageFromTheEnvironment, FollowsTheMessagesVariables) {
    LocaleEnvironment environment;
    for (const auto& [name, value] : GetParam().variables) environment.set(name, value);
    expect_auto_follows(GetParam().expected);
}

// The first non-empty value wins, in the order LC_ALL, LC_MESSAGES, LANG. With LC_ALL and
// LC_MESSAGES both set to "", the lookup goes on to LANG=fr_FR and gives "fr".
INSTANTIATE_TEST_SUITE_P(
    Variables, SystemLanguageFromTheEnvironment,
    ::testing::Values(EnvironmentCase{"canadian_french", {{"LANG", "fr_CA.UTF-8"}}, "fr"},
                      EnvironmentCase{"american_english", {{"LANG", "en_US.UTF-8"}}, "en"},
                      EnvironmentCase{"nothing_set", {}, "en"},
                      EnvironmentCase{"lc_all_first", {{"LC_ALL", "en_GB"}, {"LANG", "fr_FR"}}, "en"},
                      EnvironmentCase{"lc_messages_before_lang", {{"LC_MESSAGES", "fr_CH"}, {"LANG", "en_US"}}, "fr"},
                      EnvironmentCase{"empty_values_skipped",
                                      {{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", "fr_FR"}},
                                      "fr"}),
    [](const auto& info) { return std::string(info.param.name); });
#endif

// ---- install_language_from -------------------------------------------------

const std::string PO_CATALOGUE =
    "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
    "msgid \"Open\"\nmsgstr \"Ouvrir (po)\"\n\n"
    "msgid \"French\"\nmsgstr \"Français\"\n\n"
    "msgid \"Untranslated\"\nmsgstr \"\"\n\n"
    "#, fuzzy\nmsgid \"Almost\"\nmsgstr \"Presque\"\n\n"
    "msgid \"{count} file\"\nmsgid_plural \"{count} files\"\n"
    "msgstr[0] \"{count} fichier\"\nmsgstr[1] \"{count} fichiers\"\n\n"
    "msgctxt \"menu\"\nmsgid \"Stop\"\nmsgstr \"Arrêter le menu\"\n";

// "Open" is translated differently here than in the PO text, so the string shown proves which file
// was loaded. The entry with the empty id is the catalogue header.
const std::vector<std::pair<std::string, std::string>> MO_CATALOGUE = {
    {"", "Content-Type: text/plain; charset=UTF-8\n"},
    {"Open", "Ouvrir (mo)"},
};

enum class Catalogues { none, po, mo, both, broken_po_and_mo, broken_mo };

struct InstallCase {
    const char* name;
    Catalogues catalogues;
    // The PO file is used only when this and prefer_po are both true; otherwise the MO file is the
    // one looked for.
    bool development_run;
    std::string preferred;
    bool prefer_po;
    std::string system_locale;  // the system's locale name; empty: none
    // Holds the language code and where its text comes from: "po", "mo", or "source" when the
    // message ids themselves are shown.
    InstalledLanguage expected;
    std::string open_shows;     // what "Open" translates to afterwards
};

void PrintTo(const InstallCase& c, std::ostream* os) { *os << c.name; }

class InstallLanguage : public ::testing::TestWithParam<InstallCase> {
protected:
    // GoogleTest runs this even when an assertion ended the test early, so a French catalogue
    // cannot leak into tests that expect English.
    void TearDown() override { restore_message_ids(); }

    // Returns the root folder that install_language_from expects, not the folder holding the
    // files. For Catalogues::none the fr/LC_MESSAGES folders still exist but stay empty.
    std::string prepare_locales(Catalogues catalogues) {
        const auto messages = folder_.path() / "locales" / "fr" / "LC_MESSAGES";
        std::filesystem::create_directories(messages);
        const bool po = catalogues == Catalogues::po || catalogues == Catalogues::both;
        const bool mo = catalogues == Catalogues::mo || catalogues == Catalogues::both ||
                        catalogues == Catalogues::broken_po_and_mo;
        if (po) write_file(messages / "base.po", PO_CATALOGUE);
        // The quote is never closed, which makes the PO file unparsable while a valid MO file lies
        // beside it.
        if (catalogues == Catalogues::broken_po_and_mo) write_file(messages / "base.po", "msgid \"Open\n");
        if (mo) write_file(messages / "base.mo", build_mo(MO_CATALOGUE));
        // At 30 bytes this text is longer than the 28-byte MO header, so it has to be rejected for
        // its content and not for being too short.
        if (catalogues == Catalogues::broken_mo) write_file(messages / "base.mo", "not a catalogue at all, really");
        return (folder_.path() / "locales").string();
    }

    TempFolder folder_;
};

TEST_P(InstallLanguage, InstallsTheBestCatalogueOrFallsBackToEnglish) {
    const InstallCase& c = GetParam();
    ScopedSystemLocale locale(c.system_locale);
    const std::string locales = prepare_locales(c.catalogues);

    EXPECT_EQ(install_language_from(locales, c.development_run, c.preferred, c.prefer_po), c.expected);
    // The returned value and the stored state are compared separately, because later callers see
    // only the stored state.
    EXPECT_EQ(get_current_language_code(), c.expected.code);
    EXPECT_EQ(get_current_language_source(), c.expected.source);
    EXPECT_EQ(_translate("Open"), c.open_shows);
    EXPECT_EQ(_translate("Never in any catalogue"), "Never in any catalogue");
}

// A malformed PO falls back to the MO, and a malformed MO falls back to English. An explicit "en"
// wins over a French system even with both catalogues present. The unknown setting "de" is treated
// as "auto", so "en_US.UTF-8" then decides and gives English.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstallLanguage,
    ::testing::Values(
        InstallCase{"po_in_development_run", Catalogues::both, true, "fr", true, "", {"fr", "po"}, "Ouvrir (po)"},
        InstallCase{"mo_when_installed", Catalogues::both, false, "fr", true, "", {"fr", "mo"}, "Ouvrir (mo)"},
        InstallCase{"mo_when_po_not_preferred", Catalogues::both, true, "fr", false, "", {"fr", "mo"},
                    "Ouvrir (mo)"},
        InstallCase{"mo_when_development_run_has_no_po", Catalogues::mo, true, "fr", true, "", {"fr", "mo"},
                    "Ouvrir (mo)"},
        InstallCase{"english_when_installed_without_mo", Catalogues::po, false, "fr", true, "",
                    {"en", "source"}, "Open"},
        InstallCase{"english_without_any_catalogue", Catalogues::none, true, "fr", true, "", {"en", "source"},
                    "Open"},
        InstallCase{"mo_when_po_is_malformed", Catalogues::broken_po_and_mo, true, "fr", true, "",
                    {"fr", "mo"}, "Ouvrir (mo)"},
        InstallCase{"english_when_mo_is_malformed", Catalogues::broken_mo, false, "fr", true, "",
                    {"en", "source"}, "Open"},
        InstallCase{"english_asked_opens_no_catalogue", Catalogues::both, true, "en", true, "fr_FR.UTF-8",
                    {"en", "source"}, "Open"},
        InstallCase{"setting_with_blank", Catalogues::both, false, "FR ", true, "en_US", {"fr", "mo"},
                    "Ouvrir (mo)"},
        InstallCase{"auto_on_french_canadian_system", Catalogues::both, false, "auto", true, "fr_CA.UTF-8",
                    {"fr", "mo"}, "Ouvrir (mo)"},
        InstallCase{"auto_on_windows_style_french", Catalogues::both, true, "auto", true, "French_France",
                    {"fr", "po"}, "Ouvrir (po)"},
        InstallCase{"auto_on_german_system", Catalogues::both, false, "auto", true, "de_DE", {"en", "source"},
                    "Open"},
        InstallCase{"unknown_setting_follows_system", Catalogues::both, false, "de", true, "en_US.UTF-8",
                    {"en", "source"}, "Open"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- what an installed PO catalogue shows ----------------------------------

struct ShownCase {
    const char* name;
    std::string msgid;
    std::string shown;
};

void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.name; }

class PoCatalogueInstalled : public ::testing::TestWithParam<ShownCase> {
protected:
    void SetUp() override {
        const auto messages = folder_.path() / "fr" / "LC_MESSAGES";
        write_file(messages / "base.po", PO_CATALOGUE);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments. A failure here also skips the test body.
        ASSERT_EQ(install_language_from(folder_.path().string(), true, "fr", true), (InstalledLanguage{"fr", "po"}));
    }
    void TearDown() override { restore_message_ids(); }

    TempFolder folder_;
};

TEST_P(PoCatalogueInstalled, ShowsTranslationOrMessageId) { EXPECT_EQ(_translate(GetParam().msgid), GetParam().shown); }

// A plural entry is keyed by its singular id alone, so "{count} files" comes back unchanged.
// "Stop" exists only under the "menu" context and therefore stays English when looked up without
// one. Looking up "" must not return the header text stored under that id.
INSTANTIATE_TEST_SUITE_P(
    Entries, PoCatalogueInstalled,
    ::testing::Values(ShownCase{"translated", "Open", "Ouvrir (po)"},
                      ShownCase{"empty_translation_shows_english", "Untranslated", "Untranslated"},
                      ShownCase{"fuzzy_used", "Almost", "Presque"},
                      ShownCase{"plural_singular_shows_first_form", "{count} file", "{count} fichier"},
                      ShownCase{"plural_id_itself_not_a_key", "{count} files", "{count} files"},
                      ShownCase{"context_entry_not_taken_for_bare_id", "Stop", "Stop"},
                      ShownCase{"header_not_a_translation", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// TEST_F works on this parameterised fixture because neither the set-up nor this body calls
// GetParam.
TEST_F(PoCatalogueInstalled, PlaceholdersAreFilledAfterTranslation) {
    // The lookup needs the id with its placeholder intact. Filling it first would search for "1
    // file", which is in no catalogue.
    EXPECT_EQ(_translatef("{count} file", {{"count", "1"}}), "1 fichier");
}

TEST(InstallLanguageAgain, FailedInstallationDropsTheEarlierTranslation) {
    TempFolder folder;
    const auto mo = folder.path() / "fr" / "LC_MESSAGES" / "base.mo";
    write_file(mo, build_mo(MO_CATALOGUE));
    ASSERT_EQ(install_language_from(folder.path().string(), false, "fr", true), (InstalledLanguage{"fr", "mo"}));
    // Removing the file between two otherwise identical calls makes the second one fail, which
    // must also clear the "Ouvrir (mo)" loaded by the first.
    std::filesystem::remove(mo);
    EXPECT_EQ(install_language_from(folder.path().string(), false, "fr", true), (InstalledLanguage{"en", "source"}));
    EXPECT_EQ(_translate("Open"), "Open");
    EXPECT_EQ(get_current_language_code(), "en");
    restore_message_ids();
}

// ---- language names --------------------------------------------------------

struct NameCase {
    std::string code;
    // Empty for codes that have no known name.
    std::string msgid;
    std::string display_in_english;
    std::string display_in_french;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << '"' << c.code << '"'; }

class LanguageNames : public ::testing::TestWithParam<NameCase> {
protected:
    void TearDown() override { restore_message_ids(); }
};

TEST_P(LanguageNames, KnownCodesAreTranslatedOthersShownAsCodes) {
    const NameCase& c = GetParam();
    EXPECT_EQ(get_language_name_msgid(c.code), c.msgid);
    // Must run before the catalogue below is installed, while message ids are still shown
    // untranslated.
    EXPECT_EQ(get_language_display_name(c.code), c.display_in_english);

    TempFolder folder;
    write_file(folder.path() / "fr" / "LC_MESSAGES" / "base.po", PO_CATALOGUE);
    ASSERT_EQ(install_language_from(folder.path().string(), true, "fr", true).code, "fr");
    EXPECT_EQ(get_language_display_name(c.code), c.display_in_french);
}

// Codes are trimmed and lowercased first, so " FR " is named like "fr" and "XX" is shown as "xx".
// A blank code is shown as "en". "English" stays the same in French because the PO text has no
// entry for it.
INSTANTIATE_TEST_SUITE_P(Codes, LanguageNames,
                         ::testing::Values(NameCase{"fr", "French", "French", "Français"},
                                           NameCase{" FR ", "French", "French", "Français"},
                                           NameCase{"en", "English", "English", "English"},
                                           NameCase{"XX", "", "xx", "xx"}, NameCase{"", "", "en", "en"},
                                           NameCase{"  ", "", "en", "en"}, NameCase{"auto", "", "auto", "auto"}));

}  // namespace
}  // namespace tovrelle
