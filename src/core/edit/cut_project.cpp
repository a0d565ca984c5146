/*
 * Writes a cut plan to a JSON project file and reads it back. Saving turns the plan into a
 * document, then into text, and hands that to an atomic write; opening reads a bounded number of
 * bytes, parses them, checks the shape and only then builds the plan. Failures handled here become
 * a CutProjectError whose first line is a general message and whose second is the reason. Opening
 * doesn't compare the project with the open media file, so a caller has to ask other_file_question
 * about that.
 */
#include "core/edit/cut_project.h"

#include <system_error>

#include "core/base/bounded_read.h"
#include "core/base/output_file.h"
#include "core/base/utf8_path.h"
#include "core/base/value_reading.h"

namespace tovrelle {

namespace {

constexpr const char* SAVE_FAILED = N_("Could not save the project.");
constexpr const char* OPEN_FAILED = N_("Could not open the project.");
constexpr const char* NOT_JSON = N_("The file is not valid UTF-8 JSON.");
constexpr const char* NOT_A_PROJECT = N_("The file is not a cut project.");
constexpr const char* WOULD_REPLACE_SOURCE = N_("The project cannot replace the media file it is made for.");
constexpr const char* OTHER_FILE = N_("This project was made for a different file ({name}). Load it anyway?");

// No plan of any real file comes near this; a bigger file is not a project.
constexpr std::uintmax_t MAX_PROJECT_BYTES = 64ull * 1024 * 1024;

[[noreturn]] void refuse_open(const std::string& reason) {
    throw CutProjectError(_translate(OPEN_FAILED) + "\n" + reason, ErrorKind::unreadable);
}

std::string read_project_bytes(const std::filesystem::path& file) {
    BoundedRead read = read_bounded_file(file, MAX_PROJECT_BYTES);
    // Tested before the general error, because an oversized file also sets read.error and would
    // otherwise be reported with the system's wording.
    if (read.not_regular || read.error == std::errc::file_too_large) refuse_open(_translate(NOT_A_PROJECT));
    if (read.error) refuse_open(read.error.message());
    return std::move(read.bytes);
}

// Valid JSON but not what we write: refused rather than read as an empty
// plan, so a wrong file never silently wipes the user's cuts.
bool shaped_as_project(const Json& document) {
    if (!document.is_object()) return false;
    const auto plan = document.find("plan");
    // A missing or null plan is accepted, but one of another type, such as a number, is refused.
    if (plan == document.end() || plan->is_null()) return true;
    if (!plan->is_object()) return false;
    const auto segments = plan->find("segments");
    if (segments == plan->end() || segments->is_null()) return true;
    if (!segments->is_array()) return false;
    // An empty list passes, while [{}, 5] is refused at the 5.
    for (const auto& entry : *segments) {
        if (!entry.is_object()) return false;
    }
    return true;
}

}  // namespace

Json cut_project_to_json(const std::filesystem::path& source, long long duration_ms, const SegmentPlan& plan) {
    return Json{{"app", CUT_PROJECT_APP},
                {"version", CUT_PROJECT_VERSION},
                {"source", path_to_utf8(source)},
                {"source_name", path_to_utf8(source.filename())},
                {"duration_ms", duration_ms},
                {"plan", plan_to_dict(plan)}};
}

std::string cut_project_text(const std::filesystem::path& source, long long duration_ms, const SegmentPlan& plan) {
    // Broken UTF-8 in a name from an old disk is replaced rather than making
    // the save fail.
    return cut_project_to_json(source, duration_ms, plan)
        .dump(2, ' ', false, Json::error_handler_t::replace);
}

void save_cut_project(const std::filesystem::path& project_file, const std::filesystem::path& source,
                      long long duration_ms, const SegmentPlan& plan) {
    std::error_code same_error;
    // Compares the files themselves, not the spelling of their paths, so a link to the source is
    // caught too. On a first save the project file doesn't exist yet; the call then returns false
    // and saving goes on.
    if (std::filesystem::equivalent(project_file, source, same_error)) {
        throw CutProjectError(_translate(SAVE_FAILED) + "\n" + _translate(WOULD_REPLACE_SOURCE));
    }
    try {
        write_file_atomically(project_file, cut_project_text(source, duration_ms, plan));
    } catch (const std::filesystem::filesystem_error& failure) {
        // Caught ahead of std::exception, its base class, so that the reason comes from the error
        // code alone.
        throw CutProjectError(_translate(SAVE_FAILED) + "\n" + failure.code().message());
    } catch (const std::exception& failure) {
        throw CutProjectError(_translate(SAVE_FAILED) + "\n" + failure.what());
    }
}

std::string default_cut_project_name(const std::filesystem::path& source) {
    // Only the last extension goes: "talk.final.mp4" gives "talk.final" plus the project
    // extension.
    return path_to_utf8(source.filename().stem()) + CUT_PROJECT_EXTENSION;
}

CutProject read_cut_project(const std::filesystem::path& project_file, long long open_duration_ms) {
    const Json document = parse_json_text(read_project_bytes(project_file));
    // Must precede the shape check, which would also refuse a discarded document but with the
    // wrong reason.
    if (document.is_discarded()) refuse_open(_translate(NOT_JSON));
    if (!shaped_as_project(document)) refuse_open(_translate(NOT_A_PROJECT));
    CutProject project;
    if (const Json* name = find_member(document, "source_name"); name && read_flag(*name)) {
        project.source_name = value_to_text(*name);
    }
    const Json* plan = find_object_member(document, "plan");
    // The duration comes from the caller, not from the document's own duration_ms.
    project.plan = plan_from_dict(plan ? *plan : Json::object(), open_duration_ms);
    return project;
}

std::optional<std::string> other_file_question(const CutProject& project, const std::filesystem::path& open_file) {
    // Only file names are compared, so a source moved to another folder raises no question; a
    // project without a name raises none either.
    if (project.source_name.empty() || project.source_name == path_to_utf8(open_file.filename())) return std::nullopt;
    return _translatef(OTHER_FILE, {{"name", project.source_name}});
}

}  // namespace tovrelle
