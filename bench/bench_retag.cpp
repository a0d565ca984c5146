// One in-place retag through MetadataRetagTask against the plain ffmpeg copy
// with the very same arguments followed by a rename. The ratio is the cost of
// the engine around ffmpeg: the temporary file, the process layer reading
// every diagnostic line, the flush and the rename that keep the source safe.
//
// Usage: bench_retag [source_minutes] [rounds]
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "bench_support.h"
#include "core/media/probe.h"
#include "core/media/metadata_edit.h"
#include "core/metadata/metadata_retag.h"

namespace fs = std::filesystem;
using namespace tovrelle;
using namespace tovrelle::bench;

int main(int argc, char** argv) {
    const int source_minutes = int_argument(argc, argv, 1, 20, 1);
    const int rounds = int_argument(argc, argv, 2, 5, 1);
    return run_in_temporary_folder("bench_retag", [&](const fs::path& folder) {
        const fs::path engine_file = folder / "engine.mp3";
        const fs::path plain_file = folder / "plain.mp3";
        const fs::path cover = folder / "cover.png";
        make_media({"-f", "lavfi", "-i", "testsrc=size=500x500:duration=1", "-frames:v", "1", cover.string()});
        // The source carries a cover already, so the retag has one to replace. The still is mapped
        // as a video stream, copied as PNG and flagged attached_pic, which marks it as cover art.
        // 20 minutes gives duration=1200, and at 192 kbit/s about 28.8 million bytes of audio,
        // printed as roughly 27.5 MB because the divisor is 1024 * 1024.
        make_media({"-f", "lavfi", "-i",
                    "sine=frequency=440:sample_rate=44100:duration=" + std::to_string(source_minutes * 60), "-i",
                    cover.string(), "-map", "0:a", "-map", "1:v", "-c:a", "libmp3lame", "-b:a", "192k", "-c:v",
                    "copy", "-disposition:v:0", "attached_pic", "-metadata", "title=Bench", engine_file.string()});
        // Each side rewrites its own file, so both must start from identical bytes.
        fs::copy_file(engine_file, plain_file);
        const auto size_mb = static_cast<double>(fs::file_size(engine_file)) / (1024.0 * 1024.0);

        const MetadataOverrides record = metadata_overrides_from_json(
            {{"tags", {{"title", "Retagged"}, {"artist", "Someone"}}}, {"cover", {{"action", "replace"},
                                                                                   {"path", cover.string()}}}});
        // Probed once, outside the timed lambdas, so neither side's time includes ffprobe.
        const MediaMetadata engine_item = FileProber().analyze(engine_file.string());
        const MediaMetadata plain_item = FileProber().analyze(plain_file.string());
        const fs::path plain_temporary = folder / "plain_out.mp3";
        // This task only supplies the argument list, reading plain_file and writing
        // plain_temporary; it is never run.
        const auto plain_command = MetadataRetagTask(plain_item, record).build_command(plain_temporary.string());

        // From the second round on, each side reads the file its previous round left, already
        // retagged with the same values.
        const SideBySide times = side_by_side(
            rounds, [&] { MetadataRetagTask(engine_item, record).run(); },
            [&] {
                // Throwing here keeps a failed output from being renamed over plain_file.
                if (plain_ffmpeg(plain_command) != 0) throw std::runtime_error("plain ffmpeg failed");
                // Replaces plain_file and frees the temporary name, so the next round's ffmpeg
                // finds no file at its output path.
                fs::rename(plain_temporary, plain_file);
            });
        std::printf("in-place retag of a %d min MP3 (%.1f MB, cover replaced, two tags), median of %d rounds\n",
                    source_minutes, size_mb, rounds);
        std::printf("  MetadataRetagTask.run:        %.3f s\n", times.engine);
        std::printf("  plain ffmpeg copy + rename:   %.3f s\n", times.plain);
        std::printf("  ratio MetadataRetagTask / plain: %.3f\n", times.ratio());
    });
}
