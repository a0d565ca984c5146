// Files ffprobe cannot read must say so in their row instead of looking ready.
#include <gtest/gtest.h>

#include <fstream>

#include "ui/models/media_list_texts.h"
#include "core/media/probe.h"
#include "file_snapshot.h"
#include "test_media.h"

using namespace tovrelle;
namespace fs = std::filesystem;

namespace {

TEST(UnreadableFiles, RowSaysTheFileCouldNotBeRead) {
    test::TempFolder folder;
    std::ofstream(folder / "empty.mp3");
    std::ofstream(folder / "notes.mp4") << "These are notes, not a film.\n";
    const auto whole = folder / "whole.flac";
    test::make_tone(whole, 2.0);
    {
        std::ifstream in(whole, std::ios::binary);
        std::string head(2000, '\0');
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        std::ofstream(folder / "cut.flac", std::ios::binary) << head;
    }
    const auto before = test::folder_checksums(folder.path());
    for (const std::string name : {"empty.mp3", "notes.mp4", "cut.flac", "gone.wav"}) {
        SCOPED_TRACE(name);
        const MediaMetadata item = FileProber().analyze((folder / name).string());
        EXPECT_EQ(item.probe_error, "This file could not be read.");
        const MediaRowTexts texts = build_media_row_texts(item);
        EXPECT_EQ(texts.filename, name);
        EXPECT_EQ(texts.status, "This file could not be read.");
    }
    const MediaMetadata readable = FileProber().analyze(whole.string());
    EXPECT_EQ(readable.probe_error, "");
    EXPECT_EQ(build_media_row_texts(readable).status, "Ready");
    EXPECT_EQ(test::folder_checksums(folder.path()), before);
}

}  // namespace
