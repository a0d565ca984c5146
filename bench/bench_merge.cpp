// An audiobook merge of many files through MergeTask against plain ffmpeg
// running the same concat command on list and chapter files written once
// beforehand. The ratio is the cost of the engine around ffmpeg: checking the
// inputs, writing the list and chapter files, the process layer reading every
// diagnostic line with progress and stop checks.
//
// The engine starts ffmpeg at a lower priority (nice 10) so the windows stay
// responsive; on a busy machine that alone costs time. A fourth argument of
// 10 runs the plain side at that priority too, which leaves the engine's own
// cost.
//
// Usage: bench_merge [file_count] [seconds_per_file] [rounds] [plain_niceness]
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/merge/merge_task.h"
#include "core/settings/program_settings_store.h"
#include "core/media/probe.h"

namespace fs = std::filesystem;
using namespace tovrelle;
using namespace tovrelle::bench;

namespace {

// CPU time this process itself has used (ffmpeg's own is not counted):
// what the engine adds around ffmpeg, whatever the load of the machine.
double own_cpu_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void write_text(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
    const int file_count = int_argument(argc, argv, 1, 20, 2);
    const int seconds_per_file = int_argument(argc, argv, 2, 30, 1);
    const int rounds = int_argument(argc, argv, 3, 5, 1);
    const int plain_niceness = int_argument(argc, argv, 4, 0, 0);
    return run_in_temporary_folder("bench_merge", [&](const fs::path& folder) {
        std::vector<MediaMetadata> inputs;
        const FileProber prober;
        for (int i = 1; i <= file_count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "%02d - Part.mp3", i);
            const fs::path path = folder / name;
            // Lengths differ a little, as real chapters do; every third has a title.
            std::vector<std::string> args = {
                "-f", "lavfi", "-i",
                "sine=frequency=" + std::to_string(200 + 20 * i) +
                    ":sample_rate=44100:duration=" + std::to_string(seconds_per_file + i % 4),
                "-ac", "2", "-c:a", "libmp3lame", "-b:a", "128k"};
            if (i % 3 == 0) args.insert(args.end(), {"-metadata", "title=Chapter title " + std::to_string(i)});
            args.push_back(path.string());
            make_media(args);
            inputs.push_back(prober.analyze(path.string()));
        }
        Json settings = SettingsStore().job_settings("m4b");
        settings["m4b_chapter_naming"] = CHAPTER_NAMING_TITLE_OR_FILENAME;

        const MergeJoin join = choose_merge_join(inputs, "m4b", settings);
        const fs::path list = folder / "plain_list.txt";
        const fs::path chapters = folder / "plain_chapters.ffmeta";
        write_text(list, build_concat_list(inputs));
        write_text(chapters, build_merge_metadata(inputs, false, true, CHAPTER_NAMING_TITLE_OR_FILENAME));
        ArgumentList plain_command =
            build_merge_command(inputs, "m4b", settings, join, {get_ffmpeg_path(), list, chapters, folder / "plain.m4b"});
        if (plain_niceness > 0) plain_command.insert(plain_command.begin(), {"nice", "-n", std::to_string(plain_niceness)});

        const fs::path engine_output = folder / "engine.m4b";
        int last_percent = -1;
        double engine_cpu = 0.0, plain_cpu = 0.0;
        const SideBySide times = side_by_side(
            rounds,
            [&] {
                fs::remove(engine_output);
                const double before = own_cpu_seconds();
                MergeTask(inputs, "m4b", settings, engine_output)
                    .run([&](int percent) { last_percent = percent; }, [] { return false; });
                engine_cpu += own_cpu_seconds() - before;
            },
            [&] {
                fs::remove(folder / "plain.m4b");
                const double before = own_cpu_seconds();
                if (plain_ffmpeg(plain_command) != 0) throw std::runtime_error("plain ffmpeg failed");
                plain_cpu += own_cpu_seconds() - before;
            });
        std::printf("m4b merge of %d MP3 files of about %d s (%s join), median of %d rounds\n", file_count,
                    seconds_per_file, join == MergeJoin::concat_demuxer ? "demuxer" : "filter", rounds);
        std::printf("  MergeTask.run:              %.3f s (last progress %d%%)\n", times.engine, last_percent);
        std::printf("  plain ffmpeg concat:        %.3f s (niceness %d)\n", times.plain, plain_niceness);
        std::printf("  ratio MergeTask / plain:    %.3f\n", times.ratio());
        std::printf("  CPU of this process per merge: engine %.1f ms, plain %.1f ms\n", engine_cpu * 1000.0 / rounds,
                    plain_cpu * 1000.0 / rounds);
    });
}
