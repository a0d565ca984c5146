// A copy-mode one-file cut export through the engine (SegmentExportTask: a
// temporary piece per kept region, the list file, the join, every run through
// the converter-run loop, the clean-up) against a shell script running the
// very same ffmpeg commands and writing the same list. Stream copy makes the
// work mostly reading and writing; the ratio is the engine's cost around it.
// Both sides run in alternating rounds, so machine load hits both.
//
// Usage: bench_segment_export [source_minutes] [rounds]
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/edit/segment_export.h"
#include "core/settings/program_settings_store.h"
#include "core/media/probe.h"

namespace fs = std::filesystem;
using namespace tovrelle;
using namespace tovrelle::bench;

namespace {

constexpr int KEPT_REGIONS = 6;

// A word the shell passes through untouched.
std::string shell_quoted(const std::string& word) {
    std::string quoted = "'";
    for (const char c : word) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

std::string shell_line(const std::vector<std::string>& command) {
    std::string line;
    for (const auto& word : command) line += (line.empty() ? "" : " ") + shell_quoted(word);
    return line + "\n";
}

}  // namespace

int main(int argc, char** argv) {
    const int source_minutes = int_argument(argc, argv, 1, 60, KEPT_REGIONS);
    const int rounds = int_argument(argc, argv, 2, 5, 1);
    return run_in_temporary_folder("bench_segment_export", [&](const fs::path& folder) {
        const fs::path media = folder / "long.mp3";
        const auto generation_start = Clock::now();
        make_media({"-f", "lavfi", "-i",
                    "sine=frequency=440:sample_rate=44100:duration=" + std::to_string(source_minutes * 60), "-c:a",
                    "libmp3lame", "-b:a", "128k", media.string()});
        const double generation_seconds = seconds_since(generation_start);
        const auto size_mb = static_cast<double>(fs::file_size(media)) / (1024.0 * 1024.0);

        // Six kept stretches, each followed by a dropped fifth of its slot
        // (the breaks of a recorded broadcast).
        const long long slot_ms = static_cast<long long>(source_minutes) * 60000 / KEPT_REGIONS;
        std::vector<KeptRegion> regions;
        for (int i = 0; i < KEPT_REGIONS; ++i) regions.emplace_back(i * slot_ms, i * slot_ms + slot_ms * 4 / 5);

        const MediaMetadata item = FileProber().analyze(media.string());
        Json settings = SettingsStore().job_settings("mp3");
        settings["audio_mode"] = "copy";
        const fs::path engine_output = folder / "engine (cut).mp3";
        const fs::path plain_output = folder / "plain (cut).mp3";
        SegmentExportTask reference(item, regions, "mp3", settings, plain_output);
        if (!reference._is_copy_mode()) throw std::runtime_error("the export is not in copy mode");

        // The plain side: the task's own commands, run one after the other by
        // /bin/sh, with the same list file and the same clean-up.
        std::string script = "set -e\n";
        std::vector<fs::path> pieces;
        for (size_t i = 0; i < regions.size(); ++i) {
            pieces.push_back(folder / ("plain_piece_" + std::to_string(i) + reference._piece_extension()));
            script += shell_line(reference._build_piece_command(regions[i], pieces.back()));
        }
        const fs::path list = folder / "plain_list.txt";
        script += "printf '%s' " + shell_quoted(SegmentExportTask::_build_concat_list(pieces)) + " > " +
                  shell_quoted(list.string()) + "\n";
        script += shell_line(reference._build_join_command(list, plain_output));
        script += "rm -f";
        for (const auto& piece : pieces) script += " " + shell_quoted(piece.string());
        script += " " + shell_quoted(list.string()) + "\n";
        const fs::path script_path = folder / "plain_cut.sh";
        std::ofstream(script_path) << script;

        const auto engine = [&] {
            fs::remove(engine_output);
            SegmentExportTask(item, regions, "mp3", settings, engine_output).run([](int) {});
        };
        const auto plain = [&](const std::vector<std::string>& prefix) {
            fs::remove(plain_output);
            std::vector<std::string> command = prefix;
            command.insert(command.end(), {"/bin/sh", script_path.string()});
            if (plain_run(command, STDERR_FILENO) != 0) throw std::runtime_error("the plain script failed");
        };
        const SideBySide times = side_by_side(rounds, engine, [&] { plain({}); });
        // The engine starts converters at a lower priority (nice 10), so the
        // window keeps the processor; on a busy machine that alone slows them.
        // The same script at that priority tells it from the engine's own cost.
        const SideBySide same_priority = side_by_side(rounds, engine, [&] { plain({"nice", "-n", "10"}); });
        const auto engine_size = fs::file_size(engine_output);
        const auto plain_size = fs::file_size(plain_output);
        if (engine_size != plain_size) {
            throw std::runtime_error("outputs differ in size: " + std::to_string(engine_size) + " against " +
                                     std::to_string(plain_size));
        }
        std::printf("copy-mode cut export of a %d min MP3 (%.1f MB, made in %.1f s), %d kept regions, "
                    "median of %d rounds\n",
                    source_minutes, size_mb, generation_seconds, KEPT_REGIONS, rounds);
        std::printf("  SegmentExportTask.run:          %.3f s\n", times.engine);
        std::printf("  plain ffmpeg commands by sh:    %.3f s\n", times.plain);
        std::printf("  ratio engine / plain:           %.3f\n", times.ratio());
        std::printf("  at the engine's priority (nice 10), second run of rounds:\n");
        std::printf("  SegmentExportTask.run:          %.3f s\n", same_priority.engine);
        std::printf("  plain commands by nice -n 10 sh: %.3f s\n", same_priority.plain);
        std::printf("  ratio engine / plain at nice 10: %.3f\n", same_priority.ratio());
    });
}
