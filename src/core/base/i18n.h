#pragma once
// Interface language: one process-wide translation function, chosen once at
// start-up, and the helpers that decide which language is in force.
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Marks a message id kept in a table; it is translated where it is shown.
#ifndef N_
#define N_(text) text
#endif

namespace tovrelle {

inline constexpr const char* AUTO_LANGUAGE_CODE = "auto";
inline constexpr const char* FALLBACK_LANGUAGE_CODE = "en";
inline const std::vector<std::string> SUPPORTED_LANGUAGE_CODES = {"fr", "en"};
inline const std::vector<std::string> DOCUMENTATION_FALLBACK_LANGUAGES = {"en", "fr"};
// Language code -> its name as a message id, in the order of SUPPORTED_LANGUAGE_CODES.
extern const std::vector<std::pair<std::string, std::string>> LANGUAGE_NAME_MSGIDS;

inline constexpr const char* LANGUAGE_SOURCE_MESSAGE_IDS = "source";
inline constexpr const char* LANGUAGE_SOURCE_PO = "po";
inline constexpr const char* LANGUAGE_SOURCE_MO = "mo";

using TranslationFunction = std::function<std::string(const std::string&)>;
using Placeholders = std::initializer_list<std::pair<std::string_view, std::string>>;

// Installs the translation used by every caller from now on; an empty
// function restores the identity.
void set_translation_function(TranslationFunction function);
bool has_translation_function();

// Message id -> text in the interface language (the id itself when untranslated).
std::string _translate(const std::string& msgid);
// Translates, then fills named placeholders written in braces ("{count}").
std::string _translatef(const std::string& msgid, Placeholders args);
// Fills named placeholders without translating; unknown names stay as written.
std::string fill_placeholders(const std::string& text, Placeholders args);

struct InstalledLanguage {
    std::string code;    // "fr" or "en"
    std::string source;  // "source", "po" or "mo"
    bool operator==(const InstalledLanguage&) const = default;
};

std::string normalize_ui_language(const std::string& value);
// Where get_system_language_code reads the locale name: the OS's own
// (platform::system_locale_name) unless another source is installed, so tests
// can name a system locale on every system; an empty function restores the OS.
using LocaleNameSource = std::function<std::string()>;
void set_system_locale_source(LocaleNameSource source);
std::string get_system_language_code();
std::string resolve_language(const std::string& value);
// Installs the catalogue of `preferred_lang` found in `locales_dir`, the
// "locales" folder of the resources, which the program names at start-up
// (the translation layer never asks where the program lives). The text
// catalogue is read only in a development run.
InstalledLanguage install_language_from(const std::string& locales_dir, bool development_run,
                                        const std::string& preferred_lang, bool prefer_po);
std::string get_current_language_code();
std::string get_current_language_source();
std::string get_language_name_msgid(const std::string& code);
std::string get_language_display_name(const std::string& code);

}  // namespace tovrelle
