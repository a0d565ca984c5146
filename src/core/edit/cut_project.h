#pragma once
// The cut-project file: one segment plan for one media file, saved so the
// user can stop and go on later. UTF-8 JSON, two-space indentation,
// non-ASCII written as it is, keys in this order: "app" ("tovrelle-cut"),
// "version" (1), "source" (full path), "source_name" (file name),
// "duration_ms", "plan" (plan_to_dict). Only "source_name" and "plan" are
// read back: a project is matched to a file by its name alone, and its plan
// is always fitted to the duration of the file that is open.
#include <filesystem>
#include <optional>
#include <string>

#include "core/base/errors.h"
#include "core/edit/segments.h"

namespace tovrelle {

inline constexpr const char* CUT_PROJECT_EXTENSION = ".tovrellecut";
inline constexpr const char* CUT_PROJECT_APP = "tovrelle-cut";
inline constexpr int CUT_PROJECT_VERSION = 1;

// A project file that could not be written or read. The message is the whole
// text of the error box: "Could not save the project." or "Could not open
// the project.", a line break, then what went wrong.
class CutProjectError : public TovrelleError {
public:
    using TovrelleError::TovrelleError;
};

// The project as it is written for `source` (the media file).
Json cut_project_to_json(const std::filesystem::path& source, long long duration_ms, const SegmentPlan& plan);
std::string cut_project_text(const std::filesystem::path& source, long long duration_ms, const SegmentPlan& plan);

// Writes the project atomically: an old file at `project_file` stays whole
// when anything fails, and the media file itself is never replaced by a
// project. Throws CutProjectError.
void save_cut_project(const std::filesystem::path& project_file, const std::filesystem::path& source,
                      long long duration_ms, const SegmentPlan& plan);

// The name the save dialog proposes: the media file's name without its
// extension, then ".tovrellecut".
std::string default_cut_project_name(const std::filesystem::path& source);

struct CutProject {
    std::string source_name;  // as stored; may be empty
    SegmentPlan plan;         // already fitted to the open file's duration
};

// Reads a project for the file that is open (its duration in ms). A file
// that cannot be read, is not UTF-8 JSON or is not shaped as a project (top
// level, "plan" or a segment entry that is not an object; "segments" that is
// not a list) throws CutProjectError and touches nothing, so the editor's
// plan stays as it was.
CutProject read_cut_project(const std::filesystem::path& project_file, long long open_duration_ms);

// The question to ask before loading a project saved for another file
// (source names compared exactly, case included); nullopt when the project
// names no file or names this one.
std::optional<std::string> other_file_question(const CutProject& project, const std::filesystem::path& open_file);

}  // namespace tovrelle
