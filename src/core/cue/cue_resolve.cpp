// Finding the audio image a .cue file refers to. Images are often converted
// after the sheet was written (the sheet says Album.wav, the folder holds
// Album.flac), or renamed with the sheet, so the reference is only the first
// of several clues.
#include "core/cue/cue.h"

#include <algorithm>

#include "core/base/text_utils.h"
#include "core/base/utf8_path.h"

namespace tovrelle {
namespace {

namespace fs = std::filesystem;

bool is_audio_extension(const fs::path& file) {
    const std::string extension = to_lower_ascii(path_to_utf8(file.extension()));
    return std::find(_AUDIO_EXTENSIONS.begin(), _AUDIO_EXTENSIONS.end(), extension) !=
           _AUDIO_EXTENSIONS.end();
}

// Regular files directly in `folder` with an audio extension, in listing
// order. A folder that cannot be listed holds none.
std::vector<fs::path> list_audio_files(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) return {};
    for (const fs::directory_iterator end; entries != end; entries.increment(error)) {
        if (error) return {};
        std::error_code type_error;
        if (entries->is_regular_file(type_error) && is_audio_extension(entries->path())) {
            files.push_back(entries->path());
        }
    }
    if (error) return {};
    return files;
}

std::optional<fs::path> first_with_stem(const std::vector<fs::path>& files,
                                        const std::string& stem) {
    const std::string wanted = to_lower_ascii(stem);
    for (const fs::path& file : files) {
        if (to_lower_ascii(path_to_utf8(file.stem())) == wanted) return file;
    }
    return std::nullopt;
}

// Sheets written on Windows separate folders with backslashes; only the
// last component names the image, whatever system reads the sheet.
std::string reference_stem(std::string_view reference) {
    const size_t separator = reference.find_last_of("/\\");
    if (separator != std::string_view::npos) reference.remove_prefix(separator + 1);
    return path_to_utf8(utf8_to_path(reference).stem());
}

}  // namespace

bool names_cue_sheet(std::string_view reference) {
    const size_t separator = reference.find_last_of("/\\");
    if (separator != std::string_view::npos) reference.remove_prefix(separator + 1);
    return to_lower_ascii(path_to_utf8(utf8_to_path(reference).extension())) == ".cue";
}

namespace {

// The folder is listed at most once per search, and only when a name alone
// does not find the file.
class AudioFolder {
public:
    explicit AudioFolder(fs::path base) : base_(std::move(base)) {}
    const fs::path& base() const { return base_; }
    const std::vector<fs::path>& audio_files() {
        if (!files_) files_ = list_audio_files(base_);
        return *files_;
    }

private:
    fs::path base_;
    std::optional<std::vector<fs::path>> files_;
};

// The first two clues: the reference itself, or an audio file of its stem.
// A cue sheet is never taken, or a sheet naming itself (or two naming each
// other) would send the prober round in circles.
std::optional<fs::path> find_referenced_audio(AudioFolder& folder, const std::string& reference) {
    if (reference.empty()) return std::nullopt;
    if (!names_cue_sheet(reference)) {
        const fs::path named = utf8_to_path(reference);
        const fs::path candidate = named.is_absolute() ? named : folder.base() / named;
        std::error_code type_error;
        if (fs::is_regular_file(candidate, type_error)) return candidate;
    }
    const std::string stem = reference_stem(reference);
    if (stem.empty()) return std::nullopt;
    return first_with_stem(folder.audio_files(), stem);
}

}  // namespace

std::string resolve_cue_audio(const std::string& cue_path,
                              const std::optional<std::string>& audio_ref) {
    std::error_code error;
    const fs::path cue_file = fs::absolute(utf8_to_path(cue_path), error);
    if (error) return {};
    AudioFolder folder(cue_file.parent_path());

    if (auto found = find_referenced_audio(folder, audio_ref.value_or(""))) {
        return path_to_utf8(*found);
    }
    if (auto found = first_with_stem(folder.audio_files(), path_to_utf8(cue_file.stem()))) {
        return path_to_utf8(*found);
    }
    if (folder.audio_files().size() == 1) return path_to_utf8(folder.audio_files().front());
    return {};
}

std::string resolve_cue_reference(const std::string& cue_path, const std::string& audio_ref) {
    std::error_code error;
    const fs::path cue_file = fs::absolute(utf8_to_path(cue_path), error);
    if (error) return {};
    AudioFolder folder(cue_file.parent_path());
    if (auto found = find_referenced_audio(folder, audio_ref)) {
        return path_to_utf8(*found);
    }
    return {};
}

}  // namespace tovrelle
