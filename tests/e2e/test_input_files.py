"""Inputs as a user meets them: pictures whose names hold a "%", loudness
normalisation with the source's rate, subtitles crossing containers, files
that cannot be read, and relative paths handed over by a second start. Real
keys drive the window; rows and messages are read through AT-SPI; results are
checked with ffprobe and every pre-existing file by its checksum."""
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import media  # noqa: E402
from harness import E2ETestCase, main  # noqa: E402


def probe_streams(path):
    report = subprocess.run(["ffprobe", "-v", "error", "-pattern_type", "none", "-print_format", "json",
                             "-show_streams", path], check=True, capture_output=True, text=True).stdout
    return json.loads(report)["streams"]


class InputFilesTest(E2ETestCase):

    def start_window(self, files, table_name, config=None, **kwargs):
        appdata = tempfile.mkdtemp(prefix="appdata-", dir=self.session.tmp)
        os.makedirs(os.path.join(appdata, "Tovrelle"))
        settings = {"open_output_folder_after_batch": False}
        settings.update(config or {})
        with open(os.path.join(appdata, "Tovrelle", "config.json"), "w") as f:
            json.dump(settings, f)
        program = self.start(args=files, appdata=appdata, **kwargs)
        program.find("frame", "Tovrelle", timeout=20)
        table = program.find("table", table_name)
        program.wait_for(lambda: len(program.table_rows(table)) == len(files), timeout=30, message="rows")
        return program, table

    def convert_all(self, program):
        self.session.key("alt+s")
        box = program.alert("All tasks completed!", timeout=120)
        program.answer(box, "OK")

    def folder(self):
        return tempfile.mkdtemp(prefix="inputs-", dir=self.session.tmp)

    def test_a_picture_named_with_a_percent_is_read_and_written_literally(self):
        folder = self.folder()
        media.image(os.path.join(folder, "img1.png"), "64x48")
        media.image(os.path.join(folder, "img1.jpg"), "64x48")
        small = media.image(os.path.join(folder, "small.png"), "32x16")
        named = os.path.join(folder, "img%d.png")
        os.rename(small, named)
        before = media.checksums(folder)

        program, table = self.start_window([named], "Image files list", {"last_format_image": "jpeg"})
        self.assertEqual(program.table_rows(table), [["img%d.png", "32x16 / PNG", "Ready"]])
        self.convert_all(program)
        self.assertEqual([row[2] for row in program.table_rows(table)], ["Done"])

        output = os.path.join(folder, "img%d.jpg")
        self.assertEqual([(s["width"], s["height"]) for s in probe_streams(output)], [(32, 16)])
        after = media.checksums(folder)
        self.assertEqual({name: after[name] for name in before}, before)
        self.assertEqual(set(after) - set(before), {"img%d.jpg"})

    def test_loudness_normalisation_keeps_the_source_rate(self):
        folder = self.folder()
        sources = []
        for rate in (22050, 44100):
            path = os.path.join(folder, "tone%d.wav" % rate)
            media.ffmpeg("-f", "lavfi", "-i", "sine=frequency=440:duration=1:sample_rate=%d" % rate, path)
            sources.append(path)
        before = media.checksums(folder)
        program, table = self.start_window(sources, "Audio files list", {
            "last_format_audio": "flac", "flac": {"audio_normalize_streaming": True}})
        self.convert_all(program)
        self.assertEqual([row[2] for row in program.table_rows(table)], ["Done", "Done"])
        for rate, source in zip((22050, 44100), sources):
            streams = probe_streams(source[:-4] + ".flac")
            self.assertEqual([s["sample_rate"] for s in streams], [str(rate)])
        after = media.checksums(folder)
        self.assertEqual({name: after[name] for name in before}, before)

    def test_mp4_text_subtitles_convert_into_mkv(self):
        folder = self.folder()
        srt = os.path.join(folder, "cues.srt")
        with open(srt, "w") as f:
            f.write("1\n00:00:00,000 --> 00:00:00,800\nHello\n\n")
        film = os.path.join(folder, "film.mp4")
        media.ffmpeg("-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=1", "-f", "lavfi", "-i",
                     "sine=duration=1", "-i", srt, "-map", "0", "-map", "1", "-map", "2", "-c:v", "libx264",
                     "-preset", "ultrafast", "-c:a", "aac", "-c:s", "mov_text", film)
        before = media.checksums(folder)
        program, table = self.start_window([film], "Video files list", {
            "last_format_video": "mkv", "mkv": {"video_encoder_preset": "ultrafast"}})
        self.convert_all(program)
        self.assertEqual([row[2] for row in program.table_rows(table)], ["Done"])
        streams = probe_streams(os.path.join(folder, "film.mkv"))
        self.assertEqual([s["codec_name"] for s in streams if s["codec_type"] == "subtitle"], ["subrip"])
        after = media.checksums(folder)
        self.assertEqual({name: after[name] for name in before}, before)

    def test_unreadable_files_say_so_in_their_row(self):
        folder = self.folder()
        empty = os.path.join(folder, "empty.mp3")
        open(empty, "wb").close()
        whole = media.tone(os.path.join(folder, "whole.flac"), 2)
        cut = os.path.join(folder, "cut.flac")
        with open(whole, "rb") as source, open(cut, "wb") as target:
            target.write(source.read(2000))
        program, table = self.start_window([empty, cut, whole], "Audio files list")
        rows = program.table_rows(table)
        self.assertEqual([row[0] for row in rows], ["empty.mp3", "cut.flac", "whole.flac"])
        self.assertEqual([row[2] for row in rows],
                         ["This file could not be read.", "This file could not be read.", "Ready"])

    def test_a_second_start_relays_relative_paths_resolved_where_they_were_typed(self):
        first_song = media.tone(os.path.join(self.folder(), "first.mp3"), 1)
        program, table = self.start_window([first_song], "Audio files list")
        elsewhere = self.folder()
        media.tone(os.path.join(elsewhere, "relative.mp3"), 1)
        second = self.start(args=["relative.mp3"], appdata=program.appdata, cwd=elsewhere)
        self.assertEqual(second.wait_exit(10), 0)
        program.wait_for(lambda: [row[0] for row in program.table_rows(table)] == ["first.mp3", "relative.mp3"],
                         timeout=30, message="relayed relative path listed")
        self.assertEqual(program.table_rows(table)[1], ["relative.mp3", "MP3", "Ready"])


if __name__ == "__main__":
    main()
