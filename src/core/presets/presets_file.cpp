// The presets file in the configuration folder and the exchange files the
// user exports and imports.

#include <system_error>

#include "core/base/bounded_read.h"
#include "core/settings/config_file.h"
#include "core/base/i18n.h"
#include "core/base/json_text.h"
#include "core/base/logger.h"
#include "core/base/output_file.h"
#include "core/base/utf8_path.h"
#include "core/base/utf8_text.h"
#include "core/base/value_reading.h"
#include "core/presets/presets.h"

namespace fs = std::filesystem;

namespace tovrelle {

namespace {

constexpr const char* NOT_A_PRESETS_FILE = N_("Not a presets file.");
constexpr const char* UNREADABLE = N_("This file could not be read.");
constexpr const char* NOT_UTF8 = N_("The file is not valid UTF-8 text.");
constexpr const char* NOT_JSON = N_("The file is not valid JSON.");

// No presets file comes near this; a bigger file (a video picked by mistake)
// is refused before it is read into memory.
constexpr std::uintmax_t MAX_PRESETS_FILE_BYTES = 64ull * 1024 * 1024;

// too_big: also a folder or a device, which no presets file is either.
enum class ReadFailure { none, unreadable, too_big, not_utf8, not_json };

struct ReadDocument {
    Json document;
    ReadFailure failure = ReadFailure::none;
    std::string reason;  // the system's words for an unreadable file
};

ReadDocument read_json_document(const fs::path& file) {
    const BoundedRead read = read_bounded_file(file, MAX_PRESETS_FILE_BYTES);
    if (read.not_regular || read.error == std::errc::file_too_large) return {Json(), ReadFailure::too_big, {}};
    if (read.error) return {Json(), ReadFailure::unreadable, read.error.message()};
    if (!is_valid_utf8(read.bytes)) return {Json(), ReadFailure::not_utf8, {}};
    Json document = parse_json_text(read.bytes);
    if (document.is_discarded()) return {Json(), ReadFailure::not_json, {}};
    return {std::move(document), ReadFailure::none, {}};
}

Json presets_array(const std::vector<Preset>& presets) {
    Json array = Json::array();
    for (const auto& preset : presets) array.push_back(preset_to_json(preset));
    return array;
}

std::string dump_file_text(const Json& document) { return dump_json_text(document, 4); }

// The `presets` list of a file read whole; nullptr when the file is damaged:
// unreadable, not JSON, not an object, or without a list of presets.
const Json* presets_list_of(const ReadDocument& read) {
    if (read.failure != ReadFailure::none || !read.document.is_object()) return nullptr;
    const auto presets = read.document.find("presets");
    return presets != read.document.end() && presets->is_array() ? &*presets : nullptr;
}

bool file_exists(const fs::path& file) {
    std::error_code error;
    return fs::exists(fs::symlink_status(file, error));
}

}  // namespace

fs::path get_presets_path() { return get_config_dir() / PRESETS_FILENAME; }

std::vector<Preset> load_presets() {
    try {
        const fs::path file = get_presets_path();
        if (!file_exists(file)) return {};
        const ReadDocument read = read_json_document(file);
        const Json* presets = presets_list_of(read);
        if (presets == nullptr) {
            // Read as empty; the next save keeps it aside before writing.
            LOG_WARNING("Fichier de préréglages illisible, liste vide : {}", path_to_utf8(file));
            return {};
        }
        return normalize_preset_list(*presets);
    } catch (const std::exception& failure) {
        LOG_WARNING("Lecture des préréglages impossible : {}", failure.what());
        return {};
    }
}

void save_presets(const std::vector<Preset>& presets) {
    const fs::path file = ensure_config_dir() / PRESETS_FILENAME;
    // Saving over a file load_presets read as empty would lose whatever the
    // user had in it.
    if (file_exists(file) && presets_list_of(read_json_document(file)) == nullptr) {
        const fs::path aside = keep_damaged_file_aside(file);
        LOG_WARNING("Fichier de préréglages illisible conservé sous {} avant d'enregistrer la liste",
                    path_to_utf8(aside));
    }
    write_file_atomically(file, serialize_presets_file(presets));
}

std::string serialize_presets_file(const std::vector<Preset>& presets) {
    return dump_file_text(Json{{"version", PRESETS_FILE_VERSION}, {"presets", presets_array(presets)}});
}

std::string serialize_exchange_file(const std::vector<Preset>& presets) {
    return dump_file_text(Json{{"app", EXPORT_APP},
                               {"kind", EXPORT_KIND},
                               {"version", PRESETS_FILE_VERSION},
                               {"presets", presets_array(presets)}});
}

void export_presets(const fs::path& path, const std::vector<Preset>& presets) {
    write_file_atomically(path, serialize_exchange_file(presets));
}

std::vector<Preset> import_presets(const fs::path& path) {
    const ReadDocument read = read_json_document(path);
    switch (read.failure) {
    case ReadFailure::none:
        break;
    case ReadFailure::unreadable:
        throw PresetImportError(_translate(UNREADABLE) + " (" + read.reason + ")", ErrorKind::unreadable);
    case ReadFailure::too_big:
        throw PresetImportError(_translate(NOT_A_PRESETS_FILE));
    case ReadFailure::not_utf8:
        throw PresetImportError(_translate(NOT_UTF8), ErrorKind::unreadable);
    case ReadFailure::not_json:
        throw PresetImportError(_translate(NOT_JSON), ErrorKind::unreadable);
    }
    const Json& document = read.document;
    if (!document.is_object()) throw PresetImportError(_translate(NOT_A_PRESETS_FILE));
    const auto presets = document.find("presets");
    if (presets == document.end()) throw PresetImportError(_translate(NOT_A_PRESETS_FILE));
    // No kind at all is our own presets file, which may be imported too.
    const Json* kind = find_member(document, "kind");
    if (kind != nullptr && !(kind->is_string() && kind->get<std::string>() == EXPORT_KIND))
        throw PresetImportError(_translate(NOT_A_PRESETS_FILE));
    return normalize_preset_list(*presets);
}

}  // namespace tovrelle
