// Adding a folder of 20 cue sheets, each written in a legacy code page or
// UTF-16 and naming two image files, against adding the same 40 images as
// plain files (what bench_add_files measures) and a plain ffprobe loop over
// them. The difference is what reading, decoding (charset detection
// included) and resolving the sheets costs; the sheets are also read alone.
//
// Usage: bench_add_cue_sheets [rounds] [probe_workers]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/cue/cue.h"
#include "../tests/unit/encoded_text.h"
#include "core/media/parallel_probe.h"

namespace fs = std::filesystem;
using namespace tovrelle;
using namespace tovrelle::bench;

using tovrelle::test::encoded;

namespace {

// Builds one set of cue sheets and images in a temporary folder, then in each round times three
// passes over it: probing the sheets, probing the images directly, and running ffprobe on the
// images one by one. main fills g_workers and the folder before the first pass, since the timed
// functions only read them. A pass that loses a record, finds an unusable sheet or sees ffprobe
// fail throws, so no time is reported for incomplete work.
constexpr int SHEET_COUNT = 20;

struct Language {
    const char* charset;
    // Raw bytes written ahead of the encoded text without going through encoded(); FF FE is the
    // UTF-16LE byte order mark.
    std::string mark;
    // The side names go into both the sheet's FILE lines and the image file names, so the two
    // sides of one language must differ or the second copy_file would find its target taken.
    std::string album, performer, side_a, side_b;
    // Needs at least four entries: sheet_text indexes 0 to 3 without a bounds check.
    std::vector<std::string> titles;
};

const std::vector<Language> LANGUAGES = {
    {"WINDOWS-1251", "", "Группа крови", "Кино", "Сторона А", "Сторона Б",
     {"Группа крови", "Закрой за мной дверь", "Война", "Звезда по имени Солнце"}},
    {"SHIFT_JIS", "", "戦場のメリークリスマス", "坂本龍一", "面A", "面B",
     {"メリークリスマス", "ライド・ライド・ライド", "おわりのはじまり", "ザ・シード"}},
    {"GBK", "", "天空", "王菲", "第一面", "第二面", {"天空", "开到荼蘼", "脆弱", "棋子"}},
    {"BIG5", "", "吻別", "張學友", "第一面", "第二面", {"吻別", "每天愛你多一些", "一千個傷心的理由", "祝福"}},
    {"WINDOWS-1250", "", "Proměny", "Čechomor", "Strana A", "Strana B",
     {"Mezi horami", "Žádný neví", "Proměny", "Kolíbka"}},
    {"UTF-16LE", "\xFF\xFE", "Été", "Françoise", "Face A", "Face B",
     {"Tous les garçons", "Le temps de l'amour", "Mon amie la rose", "Comment te dire adieu"}},
    {"UTF-8", "", "Ñandú", "Señor", "Lado A", "Lado B", {"Uno", "Dos", "Tres", "Cuatro"}},
};

// Returns UTF-8 text; make_folder converts it to the language's charset afterwards. The number
// must be the one used for the image names, because it is what ties a FILE line to its image.
std::string sheet_text(const Language& language, int number) {
    const std::string suffix = " " + std::to_string(number);
    std::string text = "PERFORMER \"" + language.performer + "\"\r\nTITLE \"" + language.album + suffix + "\"\r\n";
    const std::string sides[2] = {language.side_a + suffix + ".wav", language.side_b + suffix + ".wav"};
    for (int side = 0; side < 2; ++side) {
        text += "FILE \"" + sides[side] + "\" WAVE\r\n";
        for (int track = 0; track < 2; ++track) {
            const int index = side * 2 + track;
            // Track numbers run on across both files while start times begin again in each: side
            // 1, track 1 gives index 3, so TRACK 04 at 00:01:00, one second into a two-second
            // image. The fixed leading 0 suits single-digit track numbers only.
            text += "  TRACK 0" + std::to_string(index + 1) + " AUDIO\r\n    TITLE \"" +
                    language.titles[static_cast<size_t>(index)] + "\"\r\n    INDEX 01 00:0" +
                    std::to_string(track) + ":00\r\n";
        }
    }
    return text;
}

struct Folder {
    std::vector<std::string> sheets;
    std::vector<std::string> images;
};

// The sheets name WAV images that were converted to FLAC, as is common.
Folder make_folder(const fs::path& folder) {
    fs::create_directories(folder);
    // Kept beside the folder, not in it, so the folder holds nothing but sheets and their images.
    const fs::path seed = folder.parent_path() / "seed.flac";
    make_media({"-f", "lavfi", "-i", "sine=duration=2", seed.string()});
    Folder made;
    for (int i = 0; i < SHEET_COUNT; ++i) {
        // With 20 sheets and seven languages, the first six are used three times and the last
        // twice (sheets 6 and 13).
        const Language& language = LANGUAGES[static_cast<size_t>(i) % LANGUAGES.size()];
        // The sheet number keeps names apart when languages share side names, as GBK and BIG5 do:
        // sheets 2 and 3 get different images.
        const std::string suffix = " " + std::to_string(i);
        for (const std::string& side : {language.side_a, language.side_b}) {
            // The char8_t view makes fs::path read the bytes as UTF-8.
            const fs::path image = folder / fs::path(std::u8string(reinterpret_cast<const char8_t*>(
                                                (side + suffix + ".flac").c_str())));
            fs::copy_file(seed, image);
            made.images.push_back(image.string());
        }
        const fs::path sheet = folder / ("sheet" + std::to_string(i) + ".cue");
        // Binary mode keeps the encoded bytes and CRLF endings untouched, and the temporary stream
        // closes at the end of the statement, so the sheet is complete before its path is
        // recorded.
        std::ofstream(sheet, std::ios::binary) << language.mark + encoded(sheet_text(language, i), language.charset);
        made.sheets.push_back(sheet.string());
    }
    return made;
}

unsigned g_workers = 0;

// Constructs its own FileProber per call, inside the timed span. Pass true only for cue sheets:
// plain images would fail the four-track check.
double probe_all(const std::vector<std::string>& paths, bool sheets) {
    const auto start = Clock::now();
    const auto records = probe_files_in_order(FileProber(), paths, g_workers);
    if (records.size() != paths.size()) throw std::runtime_error("lost records");
    if (sheets) {
        for (const auto& record : records) {
            // Four is two files times two tracks from sheet_text; change them together.
            if (!record.cue_error.empty() || !record.cue_sheet || record.cue_sheet->tracks.size() != 4) {
                throw std::runtime_error("sheet not usable: " + record.full_path + " " + record.cue_error);
            }
        }
    }
    return seconds_since(start);
}

double plain_ffprobe_loop(const std::vector<std::string>& images) {
    const auto start = Clock::now();
    for (const auto& image : images) {
        const auto run =
            run_and_capture(get_ffprobe_path(), build_probe_arguments(image), std::chrono::seconds(30));
        if (run.exit_code != 0) throw std::runtime_error("ffprobe failed");
    }
    return seconds_since(start);
}

// Reading the sheets alone: file, decoding with detection, parsing.
double microseconds_per_sheet(const std::vector<std::string>& sheets) {
    constexpr int repeats = 50;
    const auto start = Clock::now();
    size_t tracks = 0;
    for (int r = 0; r < repeats; ++r) {
        for (const auto& sheet : sheets) tracks += load_cue_file(sheet).tracks.size();
    }
    // 50 repeats of 20 sheets must yield 4,000 tracks. Here 0.5 s in total would come out as 500
    // us per sheet.
    if (tracks != static_cast<size_t>(repeats) * sheets.size() * 4) throw std::runtime_error("bad sheets");
    return seconds_since(start) * 1e6 / (repeats * static_cast<double>(sheets.size()));
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    g_workers = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : default_probe_workers();
    const testing::TempFolder temporary("tovrelle-bench-cue");
    const fs::path root = temporary.path();
    const Folder folder = make_folder(root / "albums");

    std::vector<double> sheets, images, plain, ratio_images, ratio_plain;
    for (int round = 0; round < rounds; ++round) {
        double by_sheets, by_images, by_plain;
        // Alternate the order so machine load falls on every side.
        if (round % 2 == 0) {
            by_sheets = probe_all(folder.sheets, true);
            by_images = probe_all(folder.images, false);
            by_plain = plain_ffprobe_loop(folder.images);
        } else {
            by_plain = plain_ffprobe_loop(folder.images);
            by_images = probe_all(folder.images, false);
            by_sheets = probe_all(folder.sheets, true);
        }
        sheets.push_back(by_sheets);
        images.push_back(by_images);
        plain.push_back(by_plain);
        // Ratios are taken within a round, where both passes met similar load, and the median is
        // taken afterwards. It can differ from the quotient of the printed medians: sheets 2, 3, 4
        // s against images 1, 3, 2 s give medians 3 and 2 (1.5), but a median ratio of 2.
        ratio_images.push_back(by_sheets / by_images);
        ratio_plain.push_back(by_sheets / by_plain);
        // The counts 20 and 40 are spelled out in this text and do not follow SHEET_COUNT.
        std::printf("round %d: 20 sheets %.2f s, their 40 images as files %.2f s, plain ffprobe loop %.2f s\n",
                    round + 1, by_sheets, by_images, by_plain);
    }
    std::printf("probe workers %u\n", g_workers);
    std::printf("median: sheets %.2f s, images %.2f s (ratio %.3f), plain loop %.2f s (ratio %.3f)\n",
                median(sheets), median(images), median(ratio_images), median(plain), median(ratio_plain));
    std::printf("reading one sheet alone (decoding with detection): %.1f us\n",
                microseconds_per_sheet(folder.sheets));
    fs::remove_all(root);
    return 0;
}
