// The texts of a problem report: the issue types, the context the window
// hands over, the form's checks, the English texts the user reads and copies,
// and the report object whose technical section is always in French (the
// maker reads it, not the user).
#include "core/app/app_info.h"
#include "core/base/json_text.h"
#include "core/base/regex.h"
#include "core/base/text_utils.h"
#include "core/base/value_reading.h"
#include "core/settings/program_settings_store.h"
#include "core/online/support_report.h"
#include "platform/console.h"

namespace tovrelle {

namespace {

const char* const OTHER_CODE = "other";

// Null for an unknown code; each caller decides what that means. The pointer stays valid because
// it points into the list's static storage.
const SupportIssueType* find_issue_type(const std::string& code) {
    for (const auto& item : get_support_issue_type_items())
        if (code == item.code) return &item;
    return nullptr;
}

// A context value as text, trimmed; `fallback` when absent or empty.
std::string context_text(const Json& context, const char* key, const std::string& fallback) {
    if (!context.is_object()) return fallback;
    const auto found = context.find(key);
    if (found == context.end() || found->is_null()) return fallback;
    // A string is read directly because dump() would put quotes around it; other values take their
    // JSON form, so the number 3 gives "3".
    const std::string text = trim_blanks(found->is_string() ? found->get<std::string>() : found->dump());
    return text.empty() ? fallback : text;
}

// "1", "true", "on" and "yes" (any case, trimmed) count as yes in a text;
// any other value by its truth; an absent one as no.
bool context_flag(const Json& context, const char* key) {
    if (!context.is_object()) return false;
    const auto found = context.find(key);
    if (found == context.end()) return false;
    const Json& value = *found;
    if (value.is_boolean()) return value.get<bool>();
    // " Yes " counts as yes; "0", "no" and an empty text do not.
    if (value.is_string()) return contains({"1", "true", "on", "yes"}, trimmed_lower(value.get<std::string>()));
    if (value.is_number_integer() || value.is_number_unsigned()) return value.get<long long>() != 0;
    if (value.is_number_float()) return value.get<double>() != 0.0;
    // A list or object is true when it holds something; null falls through to the last line and is
    // false.
    if (value.is_array() || value.is_object()) return !value.empty();
    return false;
}

std::string context_version(const Json& context) { return context_text(context, "app_version", APP_VERSION); }

bool is_auto_threads(const Json& context) {
    // An absent, null or blank setting is automatic as well; the number 4 becomes "4" and is not.
    return trimmed_lower(context_text(context, "ffmpeg_threads", "auto")) == "auto";
}

// The first `count` characters of UTF-8 text (a character is a lead byte and
// its continuation bytes).
std::string first_characters(const std::string& text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Continuation bytes have the form 10xxxxxx, so they do not start a character: é is C3 A9,
        // and A9 & C0 gives 80.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        // The cut falls just before the character that would be one too many, not inside one. For
        // "aéb" and a count of 2, b at byte 3 is reached with seen at 2, and the first three
        // bytes, "aé", are returned.
        if (seen == count) return text.substr(0, i);
        ++seen;
    }
    return text;
}

std::string join_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The break goes before each line but the first, so none is added after the last, and an
        // empty entry in the middle shows as a blank line.
        if (i > 0) text += '\n';
        text += lines[i];
    }
    return text;
}

}  // namespace

const std::vector<SupportIssueType>& get_support_issue_type_items() {
    // Built on the first call and kept for the whole run, which find_issue_type relies on for its
    // pointers. N_ only marks the labels for translation; build_support_issue_label translates
    // them when they are shown. The "other" entry must stay, because both label functions use it
    // without a null check.
    static const std::vector<SupportIssueType> items = {
        {"conversion_problem", N_("Conversion problem"), "Problème de conversion"},
        {"application_crash", N_("Application crash"), "Crash de l'application"},
        {"update_problem", N_("Update problem"), "Problème de mise à jour"},
        {"accessibility_issue", N_("Accessibility issue"), "Problème d'accessibilité"},
        {"installation_problem", N_("Installation problem"), "Problème d'installation"},
        {"feature_request", N_("Feature request"), "Demande de fonctionnalité"},
        {OTHER_CODE, N_("Other"), "Autre"},
    };
    return items;
}

std::vector<std::string> get_support_issue_type_codes() {
    std::vector<std::string> codes;
    for (const auto& item : get_support_issue_type_items()) codes.emplace_back(item.code);
    return codes;
}

std::string build_support_issue_label(const std::string& issue_type) {
    const SupportIssueType* item = find_issue_type(issue_type);
    return _translate(item ? item->label : find_issue_type(OTHER_CODE)->label);
}

std::string build_support_issue_label_fr(const std::string& issue_type) {
    const SupportIssueType* item = find_issue_type(issue_type);
    return item ? item->french_label : find_issue_type(OTHER_CODE)->french_label;
}

// Counts stay numbers here; the English and French text builders turn the values into words
// through context_text and context_flag. Both look the keys up by name and fall back quietly, so a
// key renamed here must be renamed in both builders.
Json collect_support_context(const SupportWindowFacts& window, const SettingsStore& settings) {
    Json context = Json::object();
    context["app_version"] = APP_VERSION;
    context["execution_mode"] = is_development_run() ? "source" : "packaged";
    context["operating_system"] = trim_blanks(platform::operating_system_description());
    context["language"] = get_current_language_code();
    context["current_tab"] = window.current_tab.empty() ? std::string("audio") : window.current_tab;
    // May stay empty: the readers take an empty text as missing and show their own "not selected"
    // wording.
    context["selected_output_format"] = window.selected_output_format;
    context["loaded_audio_files_count"] = window.loaded_audio_files_count;
    context["loaded_video_files_count"] = window.loaded_video_files_count;
    context["auto_update_check_enabled"] = read_flag_member(settings.data(), "check_updates_on_startup", true);
    context["existing_output_policy"] = settings.existing_output_policy();
    context["max_concurrent_jobs"] = settings.max_concurrent_jobs();
    context["ffmpeg_threads"] = settings.ffmpeg_threads();
    return context;
}

bool validate_support_email(const std::string& email_address) {
    static const Regex address(R"(^[^@\s]+@[^@\s]+\.[^@\s]+$)", Regex::UNICODE_CLASSES);
    // Blanks around the address are accepted, since the report object trims them before sending.
    return address.matches(trim_blanks(email_address));
}

std::string validate_support_form(const std::string& email_address, const std::string& issue_type,
                                  const std::string& user_message) {
    if (!validate_support_email(email_address)) return _translate("Please enter a valid email address.");
    // Stricter than the label functions: a code they would show as "Other" is refused here.
    if (!find_issue_type(issue_type)) return _translate("Please choose an issue type.");
    if (trim_blanks(user_message).empty()) return _translate("Please describe your issue before sending the report.");
    return {};
}

std::string build_support_subject(const std::string& issue_type, const Json& context) {
    // The label and the pattern are translated; a context without a version shows the running one.
    return _translatef("{app_name} - {issue} - v{version}", {{"app_name", APP_NAME},
                                                              {"issue", build_support_issue_label(issue_type)},
                                                              {"version", context_version(context)}});
}

std::string build_support_technical_block(const Json& context) {
    const std::string policy = context_text(context, "existing_output_policy", "rename");
    std::string policy_text = policy;
    // Each test reads policy, not policy_text, so a translated text can't be mistaken for a code.
    // An unknown policy is shown as it came; a missing one reads as "rename".
    if (policy == "rename") policy_text = _translate("Rename automatically");
    if (policy == "overwrite") policy_text = _translate("Overwrite existing file");
    if (policy == "skip") policy_text = _translate("Skip existing file");
    const std::vector<std::string> lines = {
        _translatef("App version: {value}", {{"value", context_version(context)}}),
        _translatef("Execution mode: {value}",
                    {{"value", context_text(context, "execution_mode", "") == "packaged" ? _translate("Packaged")
                                                                                          : _translate("Source")}}),
        _translatef("Operating system: {value}", {{"value", context_text(context, "operating_system", _translate("Unknown"))}}),
        _translatef("Language: {value}", {{"value", context_text(context, "language", _translate("Unknown"))}}),
        _translatef("Current tab: {value}",
                    {{"value", context_text(context, "current_tab", "") == "video" ? _translate("Video")
                                                                                   : _translate("Audio")}}),
        _translatef("Selected output format: {value}",
                    {{"value", context_text(context, "selected_output_format", _translate("Not selected"))}}),
        _translatef("Loaded audio files: {value}", {{"value", context_text(context, "loaded_audio_files_count", "0")}}),
        _translatef("Loaded video files: {value}", {{"value", context_text(context, "loaded_video_files_count", "0")}}),
        _translatef("Automatic update checks: {value}",
                    {{"value", context_flag(context, "auto_update_check_enabled") ? _translate("Yes") : _translate("No")}}),
        _translatef("Existing output policy: {value}", {{"value", policy_text}}),
        _translatef("Max concurrent conversions: {value}", {{"value", context_text(context, "max_concurrent_jobs", "0")}}),
        _translatef("FFmpeg threads: {value}",
                    {{"value", is_auto_threads(context) ? _translate("Automatic")
                                                        : context_text(context, "ffmpeg_threads", "auto")}}),
    };
    return join_lines(lines);
}

std::string build_support_report(const std::string& email_address, const std::string& issue_type,
                                 const std::string& user_message, const Json& context) {
    const std::string message = trim_blanks(user_message);
    // A blank message is replaced by an invitation to describe the issue, and the empty entries
    // become blank lines.
    const std::vector<std::string> lines = {
        _translatef("Issue type: {value}", {{"value", build_support_issue_label(issue_type)}}),
        _translatef("User email: {value}", {{"value", trim_blanks(email_address)}}),
        "",
        _translate("Your message:"),
        message.empty() ? _translate("Please describe your issue here.") : message,
        "",
        _translate("Technical information:"),
        build_support_technical_block(context),
    };
    return join_lines(lines);
}

Json build_support_technical_section_fr(const Json& context) {
    // collect_support_context writes no "issue_type", so a context straight from it gives "Autre"
    // here; the caller must add the key or use the two-argument form.
    return build_support_technical_section_fr(context_text(context, "issue_type", OTHER_CODE), context);
}

Json build_support_technical_section_fr(const std::string& issue_type, const Json& context) {
    const std::string policy = context_text(context, "existing_output_policy", "");
    // Unlike the English block, an unknown policy is not shown raw: anything but "overwrite" and
    // "skip", a missing value included, reads as automatic renaming.
    std::string policy_text = "renommer automatiquement";
    if (policy == "overwrite") policy_text = "écraser le fichier existant";
    if (policy == "skip") policy_text = "ignorer le fichier existant";
    Json section = Json::object();
    section["Type de demande"] = build_support_issue_label_fr(issue_type);
    // A missing version is given as unknown, not replaced by the running one as context_version
    // does.
    section["Version de l'application"] = context_text(context, "app_version", "inconnue");
    section["Mode d'exécution"] = context_text(context, "execution_mode", "") == "packaged" ? "packagé" : "source";
    section["Système d'exploitation"] = context_text(context, "operating_system", "inconnu");
    section["Langue"] = context_text(context, "language", "inconnue");
    section["Onglet courant"] = context_text(context, "current_tab", "") == "video" ? "vidéo" : "audio";
    section["Format de sortie sélectionné"] = context_text(context, "selected_output_format", "non sélectionné");
    // The count arrives as a number and leaves as text, 3 as "3", like the other values of the
    // section.
    section["Fichiers audio chargés"] = context_text(context, "loaded_audio_files_count", "0");
    section["Fichiers vidéo chargés"] = context_text(context, "loaded_video_files_count", "0");
    section["Vérification auto des mises à jour"] = context_flag(context, "auto_update_check_enabled") ? "oui" : "non";
    section["Politique de sortie existante"] = policy_text;
    section["Conversions simultanées max"] = context_text(context, "max_concurrent_jobs", "0");
    section["Threads FFmpeg"] = is_auto_threads(context) ? "automatique" : context_text(context, "ffmpeg_threads", "auto");
    return section;
}

Json build_support_report_object(const std::string& email_address, const std::string& issue_type,
                                 const std::string& user_message, const Json& context) {
    // Uses the issue type passed in, not one the context may hold, so the section and subject_hint
    // agree.
    Json section = build_support_technical_section_fr(issue_type, context);
    Json report = Json::object();
    report["app"] = BACKEND_APP_ID;
    // Trimmed before the cut, so surrounding blanks use up none of the allowance. The limit counts
    // characters: 200 letters é fit, though they take 400 bytes.
    report["email"] = first_characters(trim_blanks(email_address), MAX_SUPPORT_EMAIL_CHARS);
    report["summary"] = first_characters(trim_blanks(user_message), MAX_SUPPORT_SUMMARY_CHARS);
    // With the type "update_problem" and version 2.1 this gives "Problème de mise à jour — v2.1".
    report["subject_hint"] = build_support_issue_label_fr(issue_type) + " — v" + context_version(context);
    // The inner braces form one key and value pair, so "sections" is an object with a single
    // member. The local section is moved from and must not be read after this.
    report["sections"] = Json{{"Informations techniques", std::move(section)}};
    return report;
}

std::string support_report_json_text(const Json& report) { return dump_json_line(report); }

}  // namespace tovrelle
