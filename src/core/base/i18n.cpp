// Choosing the interface language and installing its catalogue.
#include "core/base/i18n.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>

#include "core/base/catalogue.h"
#include "core/base/logger.h"

#include "core/base/text_utils.h"
#include "core/base/utf8_path.h"
#include "platform/locale_name.h"

namespace tovrelle {

// N_ leaves the text as it is, so the table holds untranslated ids and can be built before any
// catalogue is installed. get_language_display_name translates them at each call.
const std::vector<std::pair<std::string, std::string>> LANGUAGE_NAME_MSGIDS = {
    {"fr", N_("French")},
    {"en", N_("English")},
};

namespace {

// Set by install_language_from on the main thread before any worker exists; the
// lock only matters when tests install several languages in turn.
std::mutex g_state_mutex;
// This pair describes the translation function in force. set_state writes both under the lock;
// until a first install they read "en" and "source".
std::string CURRENT_LANGUAGE_CODE = FALLBACK_LANGUAGE_CODE;
std::string CURRENT_LANGUAGE_SOURCE = LANGUAGE_SOURCE_MESSAGE_IDS;

const char* const CATALOGUE_DOMAIN = "base";

LocaleNameSource g_locale_source;  // guarded by g_state_mutex; empty: the OS

// The source is copied under the lock but called after it is released: g_state_mutex is not
// recursive, so a source that asked for the current language would otherwise deadlock.
std::string system_locale_name_from_source() {
    LocaleNameSource source;
    {
        std::lock_guard lock(g_state_mutex);
        source = g_locale_source;
    }
    return source ? source() : platform::system_locale_name();
}

// For code "fr" and extension ".mo" this gives locales_dir/fr/LC_MESSAGES/base.mo, the usual
// gettext layout.
std::filesystem::path catalogue_path(const std::filesystem::path& locales_dir, const std::string& code,
                                     const char* extension) {
    return locales_dir / code / "LC_MESSAGES" / (std::string(CATALOGUE_DOMAIN) + extension);
}

// Locale names come as "fr_CA.UTF-8" on Linux and "French_France" or "fr-FR"
// on Windows; the first two letters are enough to tell French from the rest.
std::string language_code_from_locale_name(const std::string& name) {
    // Lowercasing comes first because "French_France" starts with a capital. An empty name, like
    // any other that does not begin with "fr", gives "en".
    return trimmed_lower(name).starts_with("fr") ? "fr" : FALLBACK_LANGUAGE_CODE;
}

// Takes g_state_mutex itself, so it must not be called with that lock held.
void set_state(const std::string& code, const std::string& source) {
    std::lock_guard lock(g_state_mutex);
    CURRENT_LANGUAGE_CODE = code;
    CURRENT_LANGUAGE_SOURCE = source;
}

// Message ids are the English texts, so English needs no catalogue: the identity function is
// enough. The state is reset too, so nothing remains of a language installed earlier.
InstalledLanguage install_message_ids() {
    set_translation_function([](const std::string& msgid) { return msgid; });
    set_state(FALLBACK_LANGUAGE_CODE, LANGUAGE_SOURCE_MESSAGE_IDS);
    return {FALLBACK_LANGUAGE_CODE, LANGUAGE_SOURCE_MESSAGE_IDS};
}

void install_catalogue(Catalogue catalogue) {
    // std::function copies its target, so the lambda holds a shared pointer: copies of the
    // function share one read-only map, which lives as long as the last of them. The map must not
    // change after this point, as lookups take no lock.
    auto shared = std::make_shared<const Catalogue>(std::move(catalogue));
    set_translation_function([shared](const std::string& msgid) {
        const auto found = shared->find(msgid);
        return found == shared->end() ? msgid : found->second;
    });
}

// True means the translation function has been replaced; recording the language is left to the
// caller. A missing file returns false without a log line, since the compiled catalogue is tried
// next.
bool _install_from_po(const std::filesystem::path& locales_dir, const std::string& code) {
    const auto path = catalogue_path(locales_dir, code, ".po");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    try {
        // The whole file is parsed before anything is installed, so a malformed catalogue leaves
        // the previous translation in force.
        Catalogue catalogue = read_po_catalogue(path);
        // The size is logged before the move, after which the map's content is unspecified.
        LOG_INFO("Catalogue texte chargé : {} ({} traductions)", path_to_utf8(path), catalogue.size());
        install_catalogue(std::move(catalogue));
        return true;
    } catch (const std::exception& error) {
        LOG_WARNING("Catalogue texte illisible {} : {}", path_to_utf8(path), error.what());
        return false;
    }
}

bool _install_from_mo(const std::filesystem::path& locales_dir, const std::string& code) {
    const auto path = catalogue_path(locales_dir, code, ".mo");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        // Unlike a missing text catalogue, this one is logged: no other catalogue is tried after
        // it.
        LOG_WARNING("Catalogue compilé introuvable : {}", path_to_utf8(path));
        return false;
    }
    try {
        Catalogue catalogue = read_mo_catalogue(path);
        LOG_INFO("Catalogue compilé chargé : {} ({} traductions)", path_to_utf8(path), catalogue.size());
        install_catalogue(std::move(catalogue));
        return true;
    } catch (const std::exception& error) {
        LOG_WARNING("Catalogue compilé illisible {} : {}", path_to_utf8(path), error.what());
        return false;
    }
}

}  // namespace

// Gives "auto", "fr" or "en" and nothing else. An empty or unsupported value such as "de" becomes
// "auto", so a bad setting follows the system instead of failing.
std::string normalize_ui_language(const std::string& value) {
    const std::string code = trimmed_lower(value);
    if (code.empty()) return AUTO_LANGUAGE_CODE;
    if (code == AUTO_LANGUAGE_CODE) return code;
    const auto& supported = SUPPORTED_LANGUAGE_CODES;
    if (std::find(supported.begin(), supported.end(), code) != supported.end()) return code;
    return AUTO_LANGUAGE_CODE;
}

void set_system_locale_source(LocaleNameSource source) {
    std::lock_guard lock(g_state_mutex);
    g_locale_source = std::move(source);
}

// Any exception from the locale source ends as English, so a system that cannot name its locale
// does not stop the start-up.
std::string get_system_language_code() {
    try {
        return language_code_from_locale_name(system_locale_name_from_source());
    } catch (...) {
        return FALLBACK_LANGUAGE_CODE;
    }
}

// The result is a concrete code, not "auto". An unsupported "de" on a French system therefore
// gives "fr", not English.
std::string resolve_language(const std::string& value) {
    const std::string code = normalize_ui_language(value);
    return code == AUTO_LANGUAGE_CODE ? get_system_language_code() : code;
}

// The result tells what is really in force, which can differ from the request: "fr" without a
// readable catalogue returns "en" with source "source". English returns early and reads no file.
InstalledLanguage install_language_from(const std::string& locales_dir, bool development_run,
                                        const std::string& preferred_lang, bool prefer_po) {
    const std::string code = resolve_language(preferred_lang);
    if (code == FALLBACK_LANGUAGE_CODE) {
        LOG_INFO("Langue de l'interface : anglais (textes d'origine)");
        return install_message_ids();
    }
    const auto folder = utf8_to_path(locales_dir);
    // The text catalogue is only trusted in a development run, where it is
    // the one being edited; an installation ships the compiled one.
    if (prefer_po && development_run && _install_from_po(folder, code)) {
        // Recorded only once the catalogue is installed, so the state does not name a language
        // whose texts failed to load.
        set_state(code, LANGUAGE_SOURCE_PO);
        LOG_INFO("Langue de l'interface : {} (catalogue texte)", code);
        return {code, LANGUAGE_SOURCE_PO};
    }
    if (_install_from_mo(folder, code)) {
        set_state(code, LANGUAGE_SOURCE_MO);
        LOG_INFO("Langue de l'interface : {} (catalogue compilé)", code);
        return {code, LANGUAGE_SOURCE_MO};
    }
    LOG_WARNING("Langue {} indisponible, l'interface reste en anglais", code);
    return install_message_ids();
}

std::string get_current_language_code() {
    std::lock_guard lock(g_state_mutex);
    return CURRENT_LANGUAGE_CODE;
}

std::string get_current_language_source() {
    std::lock_guard lock(g_state_mutex);
    return CURRENT_LANGUAGE_SOURCE;
}

// An empty result means the code is not in the table, which is also the case for "auto";
// get_language_display_name relies on it to choose its fallback.
std::string get_language_name_msgid(const std::string& code) {
    const std::string wanted = trimmed_lower(code);
    for (const auto& [language, msgid] : LANGUAGE_NAME_MSGIDS)
        if (language == wanted) return msgid;
    return {};
}

std::string get_language_display_name(const std::string& code) {
    const std::string msgid = get_language_name_msgid(code);
    if (!msgid.empty()) return _translate(msgid);
    const std::string wanted = trimmed_lower(code);
    // An unknown code is shown as itself in lower case, and a blank one as "en", so the caller
    // always has some text to display.
    return wanted.empty() ? FALLBACK_LANGUAGE_CODE : wanted;
}

}  // namespace tovrelle
