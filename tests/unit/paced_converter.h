#pragma once
// A stand-in ffmpeg that runs the real one reading its first input no faster
// than `rate` times its length: a long run is then still early in its input
// when it first reports, however fast the machine is, and a test can change
// the input while ffmpeg reads it. Used by the tasks built while it lives.
#include <filesystem>
#include <optional>
#include <string>

#include "core/convert/ffmpeg_helpers.h"
#include "stand_in.h"

namespace tovrelle::test {

class PacedConverter {
public:
    explicit PacedConverter(const std::filesystem::path& folder, int rate = 40) {
        set_tool_path_override(MediaTool::ffmpeg, test::write_stand_in(folder / "ffmpeg",
                                                                          {"exec-ffmpeg -readrate " + std::to_string(rate)}));
    }
    ~PacedConverter() { set_tool_path_override(MediaTool::ffmpeg, std::nullopt); }
    PacedConverter(const PacedConverter&) = delete;
    PacedConverter& operator=(const PacedConverter&) = delete;
};

}  // namespace tovrelle::test
