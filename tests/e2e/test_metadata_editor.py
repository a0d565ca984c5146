"""The tag editor as a screen-reader user meets it, opened from a list row's
context menu with real keys: what it shows and names, tags kept for the next
conversion (one file, and a batch numbering each file from its name) and
tags and covers rewritten in place without touching the audio, including a
file that cannot be rewritten, files the user changes or deletes while their
tags are being written, and files reached through links."""
import hashlib
import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import item_menu  # noqa: E402
import media  # noqa: E402
from harness import E2ETestCase, main  # noqa: E402

DIALOG = "Edit metadata dialog"
AUDIO_FIELDS = ["Title", "Artist", "Album", "Album artist", "Composer", "Year", "Track number", "Disc number",
                "Genre", "Comment", "Grouping", "Copyright", "Lyrics"]
AUDIO_BATCH_FIELDS = ["Artist", "Album", "Album artist", "Composer", "Year", "Genre", "Comment", "Grouping",
                      "Copyright"]
SERIES_FIELDS = ["Episode title", "Series", "Season", "Episode", "Year", "Genre", "Synopsis", "Comment"]
FILM_FIELDS = ["Title", "Year", "Genre", "Synopsis", "Comment"]
COVER_BUTTONS = ["Keep current cover", "Replace with an image file...", "Remove cover"]
TARGET_BUTTONS = ["When converting (output file)", "Re-tag the original file now (no re-encoding)"]
NO_COVER = "Cover art is not available for this target/format."


def probe(path):
    return json.loads(subprocess.run(
        ["ffprobe", "-v", "error", "-show_format", "-show_streams", "-of", "json", path],
        capture_output=True, text=True, check=True).stdout)


def tags_of(path):
    return {k.lower(): v for k, v in probe(path)["format"].get("tags", {}).items()}


def pictures_of(path):
    return [s for s in probe(path)["streams"] if s["codec_type"] == "video"]


def audio_md5(path):
    """The audio packets' checksum, which a rewrite of tags must not change."""
    return subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:a", "-c", "copy", "-f", "md5", "-"],
                          capture_output=True, text=True, check=True).stdout.strip()


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def mp3_with_cover(path, cover, **tags):
    args = ["-f", "lavfi", "-i", "sine=frequency=330:duration=1", "-i", cover, "-map", "0:a", "-map", "1:v",
            "-c:a", "libmp3lame", "-c:v", "png", "-disposition:v", "attached_pic", "-id3v2_version", "3"]
    for key, value in tags.items():
        args += ["-metadata", "%s=%s" % (key, value)]
    media.ffmpeg(*args, path)
    return path


def mp3(path, **tags):
    args = ["-f", "lavfi", "-i", "sine=frequency=550:duration=1", "-c:a", "libmp3lame"]
    for key, value in tags.items():
        args += ["-metadata", "%s=%s" % (key, value)]
    media.ffmpeg(*args, path)
    return path


def leftovers(folder):
    return [name for name in os.listdir(folder) if name.startswith("tovrelle_retag_")]


class Locked:
    """A folder in which no file can be created or renamed. Root passes over
    permission bits, so it gets the immutable attribute instead."""

    def __init__(self, folder):
        self.folder = folder
        self.how = None

    def __enter__(self):
        if os.geteuid() != 0:
            os.chmod(self.folder, 0o555)
            self.how = "chmod"
        elif shutil.which("chattr") and subprocess.run(["chattr", "+i", self.folder],
                                                       capture_output=True).returncode == 0:
            self.how = "chattr"
        return self

    def __exit__(self, *exc):
        if self.how == "chmod":
            os.chmod(self.folder, 0o755)
        elif self.how == "chattr":
            subprocess.run(["chattr", "-i", self.folder], check=True)


def held_converter(folder):
    """An ffmpeg first on PATH that lets every run through, except that a
    re-tag, once the real ffmpeg has read its input and written the new
    file, marks "<input name>.read" and holds until the test creates
    "<input name>.go": the run is still under way while the test acts."""
    bin_dir = os.path.join(folder, "bin")
    marks = os.path.join(folder, "marks")
    os.makedirs(bin_dir)
    os.makedirs(marks)
    real = shutil.which("ffmpeg")
    with open(os.path.join(bin_dir, "ffmpeg"), "w") as f:
        f.write("""#!/bin/sh
case "$*" in *tovrelle_retag_*) ;; *) exec '%(real)s' "$@";; esac
input=""; previous=""
for argument in "$@"; do
  if [ "$previous" = "-i" ] && [ -z "$input" ]; then input="$argument"; fi
  previous="$argument"
done
'%(real)s' "$@"
status=$?
name=$(basename "$input")
touch "%(marks)s/$name.read"
i=0
while [ ! -e "%(marks)s/$name.go" ] && [ $i -lt 6000 ]; do sleep 0.05; i=$((i+1)); done
exit $status
""" % {"real": real, "marks": marks})
    os.chmod(os.path.join(bin_dir, "ffmpeg"), 0o755)
    return {"PATH": bin_dir + os.pathsep + os.environ.get("PATH", "")}, marks


def release(marks, name):
    open(os.path.join(marks, name + ".go"), "w").close()


CHANGED = "The file changed while its tags were being written; it was left as it is."
DELETED = "The file was deleted while its tags were being written; it was not brought back."


class MetadataEditorTest(E2ETestCase):

    def setUp(self):
        super().setUp()
        self.folder = tempfile.mkdtemp(prefix="tags-", dir=self.session.tmp)

    # -- helpers ---------------------------------------------------------------------

    def start_tab_list(self, files, tab="audio", fmt="mp3", env=None):
        return self.start_list(files, "%s files list" % tab.capitalize(), {"last_format_" + tab: fmt},
                               extra_env=env)

    def open_editor(self, program, table, select_all=False):
        """Opens the editor from the context menu of the first row (or of
        every row, all selected) with real keys."""
        program.press(table, "Home")
        count = len(program.table_rows(table)) if select_all else 1
        if select_all:
            self.session.key("ctrl+a")
        item_menu.open_menu(program)
        item_menu.choose(program, "Edit Metadata (%d files)..." % count if count > 1 else "Edit Metadata...")
        dialog = program.wait_for(lambda: self.shown_dialog(program), timeout=15, message="the editor")
        program.wait_for(lambda: program.find("push button", "OK", root=dialog, timeout=1), message="dialog built")
        return dialog

    def shown_dialog(self, program):
        for dialog in program.find_all("dialog"):
            # Named by its title, which names the files; what it is follows.
            if (dialog.description or "").startswith(DIALOG) and \
                    dialog.getState().contains(self.session.pyatspi.STATE_SHOWING):
                return dialog
        return None

    def closed(self, program):
        program.wait_for(lambda: self.shown_dialog(program) is None, message="the editor closed")

    def shown(self, node):
        return node.getState().contains(self.session.pyatspi.STATE_SHOWING)

    def fields(self, program, dialog):
        """Names of the text inputs shown, in order (the cover picker's apart)."""
        return [n.name for n in program.find_all("text", root=dialog)
                if self.shown(n) and n.name and n.name != "Cover image file"]

    def field(self, program, dialog, name):
        return program.find("text", name, root=dialog)

    def wait_focused(self, program, node, message):
        focused = self.session.pyatspi.STATE_FOCUSED
        program.wait_for(lambda: node.getState().contains(focused), timeout=10, message=message)

    def type_into(self, program, node, text):
        """Replaces a field's text as a user does: select all, then type."""
        program.press(node, "ctrl+a", "BackSpace")
        self.session.type_text(text)
        program.wait_for(lambda: program.text_of(node) == text, message="%r typed" % text)

    def choose(self, program, dialog, name):
        """Selects a radio button with the arrow keys inside its group."""
        button = program.find("radio button", name, root=dialog)
        checked = self.session.pyatspi.STATE_CHECKED
        for group in (COVER_BUTTONS, TARGET_BUTTONS):
            if name not in group:
                continue
            current = [n for n in group
                       if program.find("radio button", n, root=dialog).getState().contains(checked)][0]
            steps = group.index(name) - group.index(current)
            start = program.find("radio button", current, root=dialog)
            program.press(start, *(["Down"] * steps if steps > 0 else ["Up"] * -steps))
        program.wait_for(lambda: button.getState().contains(checked), message="%s chosen" % name)

    def press_ok(self, program, dialog):
        program.press(program.find("push button", "OK", root=dialog), "Return")

    def convert(self, program):
        self.session.key("alt+s")
        box = program.alert("All tasks completed!", timeout=90)
        program.answer(box, "OK")

    def statuses(self, program, table):
        return [row[2] for row in program.table_rows(table)]

    # -- what the editor shows ---------------------------------------------------------

    def test_single_file_names_every_input_and_its_tags_reach_the_output(self):
        source = media.tone(os.path.join(self.folder, "03 Song.wav"), 1.0)
        program, table = self.start_tab_list([source])
        dialog = self.open_editor(program, table)
        self.assertEqual((dialog.name, dialog.description), ("Edit metadata: 03 Song.wav", DIALOG))

        # Every input is named by its label; the first one has the focus.
        self.assertEqual(self.fields(program, dialog), AUDIO_FIELDS)
        labels = [n.name for n in program.find_all("label", root=dialog) if self.shown(n)]
        for name in AUDIO_FIELDS:
            self.assertIn(name + ":", labels)
        self.assertIn("Embedded cover art: none", labels)
        self.assertIn("Image file:", labels)
        self.wait_focused(program, self.field(program, dialog, "Title"), "focus on Title")
        for name in COVER_BUTTONS + TARGET_BUTTONS:
            self.assertTrue(self.shown(program.find("radio button", name, root=dialog)), name)
        picker = program.find("text", "Cover image file", root=dialog)
        self.assertTrue(self.shown(picker))
        # The groups are frames, not stops of the Tab key.
        focusable = self.session.pyatspi.STATE_FOCUSABLE
        for group in ("Tags", "Cover art", "Apply to"):
            self.assertFalse(program.find("panel", group, root=dialog).getState().contains(focusable), group)
        # The name gives the track; the other fields are empty.
        self.assertEqual(program.text_of(self.field(program, dialog, "Track number")), "3")
        self.assertEqual(program.text_of(self.field(program, dialog, "Album")), "")
        # mp3 takes a cover on conversion: the choices are there, the file
        # only once "Replace" is chosen.
        enabled = self.session.pyatspi.STATE_ENABLED
        self.assertTrue(program.find("radio button", "Remove cover", root=dialog).getState().contains(enabled))
        self.assertFalse(picker.getState().contains(enabled))

        self.type_into(program, self.field(program, dialog, "Title"), "My Title")
        self.type_into(program, self.field(program, dialog, "Artist"), "The Artist")
        self.session.key("Return")  # Enter in a field is OK
        self.closed(program)
        program.wait_status("Metadata will be applied during conversion.")
        self.assertEqual(self.statuses(program, table), ["Ready (+Metadata)"])

        self.convert(program)
        tags = tags_of(os.path.join(self.folder, "03 Song.mp3"))
        self.assertEqual(tags.get("title"), "My Title")
        self.assertEqual(tags.get("artist"), "The Artist")
        self.assertEqual(tags.get("track"), "3")
        self.assertNotIn("album", tags)

    def test_batch_numbers_each_file_from_its_name(self):
        names = ["01 - Intro", "02 - Middle", "03 - Song"]
        sources = [media.tone(os.path.join(self.folder, name + ".wav"), 1.0, 300 + 100 * i)
                   for i, name in enumerate(names)]
        program, table = self.start_tab_list(sources)
        dialog = self.open_editor(program, table, select_all=True)
        self.assertEqual((dialog.name, dialog.description),
                         ("Edit metadata (3 files)",
                          DIALOG + ". Fields left empty are not changed on the selected files."))
        self.assertEqual(self.fields(program, dialog), AUDIO_BATCH_FIELDS)
        detect = program.find("check box", "Detect track number from each file name", root=dialog)
        self.assertTrue(detect.getState().contains(self.session.pyatspi.STATE_CHECKED))
        self.assertIn("Fields left empty are not changed on the selected files.",
                      [n.name for n in program.find_all("label", root=dialog)])
        self.assertNotIn("Embedded cover art: none", [n.name for n in program.find_all("label", root=dialog)])
        self.wait_focused(program, self.field(program, dialog, "Artist"), "focus on Artist")

        self.type_into(program, self.field(program, dialog, "Artist"), "Band")
        self.type_into(program, self.field(program, dialog, "Album"), "Record")
        # Unticking the box brings the fields that differ per file back,
        # with what was typed kept; ticking it again takes them away.
        program.press(detect, "space")
        program.wait_for(lambda: self.fields(program, dialog) == AUDIO_FIELDS, message="the full field set")
        self.assertEqual(program.text_of(self.field(program, dialog, "Album")), "Record")
        program.press(detect, "space")
        program.wait_for(lambda: self.fields(program, dialog) == AUDIO_BATCH_FIELDS, message="the batch fields")
        self.press_ok(program, dialog)
        self.closed(program)
        program.wait_status("Metadata will be applied during conversion.")
        self.assertEqual(self.statuses(program, table), ["Ready (+Metadata)"] * 3)

        self.convert(program)
        for number, name in enumerate(names, start=1):
            tags = tags_of(os.path.join(self.folder, name + ".mp3"))
            self.assertEqual((tags.get("artist"), tags.get("album"), tags.get("track")), ("Band", "Record", str(number)))

    def test_a_right_click_on_one_of_three_selected_rows_tags_all_three(self):
        sources = [media.tone(os.path.join(self.folder, "%d.wav" % n), 0.5, 300 + 50 * n) for n in range(1, 5)]
        program, table = self.start_tab_list(sources)
        program.press(table, "Home", "shift+Down", "shift+Down")
        item_menu.right_click_row(program, table, 1)
        item_menu.choose(program, "Edit Metadata (3 files)...")
        dialog = program.wait_for(lambda: self.shown_dialog(program), timeout=15, message="the editor")
        self.assertEqual(dialog.name, "Edit metadata (3 files)")
        self.type_into(program, self.field(program, dialog, "Album"), "Three")
        self.press_ok(program, dialog)
        self.closed(program)
        program.wait_status("Metadata will be applied during conversion.")
        self.assertEqual(self.statuses(program, table), ["Ready (+Metadata)"] * 3 + ["Ready"])

    def test_series_fields_follow_the_content_type_and_season_must_be_a_number(self):
        source = media.video(os.path.join(self.folder, "Show.S02E04.Name.mp4"))
        program, table = self.start_tab_list([source], tab="video", fmt="mkv")
        dialog = self.open_editor(program, table)
        self.assertEqual(self.fields(program, dialog), SERIES_FIELDS)
        # The first field has the focus, not the drop-down above it.
        self.wait_focused(program, self.field(program, dialog, "Episode title"), "focus on Episode title")
        combo = program.find("combo box", "Content type", root=dialog)
        self.assertEqual(combo.querySelection().getSelectedChild(0).name, "TV series")
        values = {name: program.text_of(self.field(program, dialog, name)) for name in ("Series", "Season", "Episode")}
        self.assertEqual(values, {"Series": "Show", "Season": "2", "Episode": "4"})
        # An MP4 with a picture track keeps its cover when rewritten in place.
        self.choose(program, dialog, TARGET_BUTTONS[1])
        remove = program.find("radio button", "Remove cover", root=dialog)
        program.wait_for(lambda: not remove.getState().contains(self.session.pyatspi.STATE_ENABLED),
                         message="cover choices disabled")
        self.assertEqual(remove.description, NO_COVER)
        # The target button is read by its own name; the cover note is not its own.
        self.assertEqual(program.find("radio button", TARGET_BUTTONS[1], root=dialog).description, "")

        season = self.field(program, dialog, "Season")
        self.type_into(program, season, "two")
        self.session.key("Return")
        box = program.alert("Season must be a whole number.")
        program.answer(box, "OK")
        self.wait_focused(program, season, "focus back on Season")

        # Film hides the series fields; back to series, the typed value is there.
        program.press(self.field(program, dialog, "Episode title"), "shift+Tab")
        self.session.key("Up")
        program.wait_for(lambda: self.fields(program, dialog) == FILM_FIELDS, message="the film fields")
        self.assertEqual(combo.name, "Content type")
        self.session.key("Down")
        program.wait_for(lambda: self.fields(program, dialog) == SERIES_FIELDS, message="the series fields")
        self.assertEqual(program.text_of(self.field(program, dialog, "Season")), "two")
        status = program.status_text()
        self.session.key("Escape")
        self.closed(program)
        self.assertEqual(program.status_text(), status)
        self.assertEqual(self.statuses(program, table), ["Ready"])

    # -- in place ----------------------------------------------------------------------

    def test_retag_in_place_rewrites_tags_and_cover_and_keeps_audio_and_permissions(self):
        cover = media.image(os.path.join(self.folder, "front.png"), "32x32")
        new_cover = media.image(os.path.join(self.folder, "new.png"), "40x40")
        song = mp3_with_cover(os.path.join(self.folder, "Song.mp3"), cover, title="Old", album="Kept")
        os.chmod(song, 0o664)
        audio = audio_md5(song)
        program, table = self.start_tab_list([song], fmt="ogg")

        # Remove the cover and change the title.
        dialog = self.open_editor(program, table)
        self.assertIn("Embedded cover art: present", [n.name for n in program.find_all("label", root=dialog)])
        self.assertEqual(program.text_of(self.field(program, dialog, "Title")), "Old")
        # Ogg output takes no cover: the choices wait for the in-place target.
        remove = program.find("radio button", "Remove cover", root=dialog)
        enabled = self.session.pyatspi.STATE_ENABLED
        self.assertFalse(remove.getState().contains(enabled))
        self.assertEqual(remove.description, NO_COVER)
        self.type_into(program, self.field(program, dialog, "Title"), "New")
        self.choose(program, dialog, TARGET_BUTTONS[1])
        program.wait_for(lambda: remove.getState().contains(enabled), message="cover choices enabled")
        self.assertEqual(remove.description, "")
        self.choose(program, dialog, "Remove cover")
        self.press_ok(program, dialog)
        self.closed(program)
        program.wait_status("Metadata rewritten on the original file(s).", timeout=60)

        tags = tags_of(song)
        self.assertEqual((tags.get("title"), tags.get("album")), ("New", "Kept"))
        self.assertEqual(pictures_of(song), [])
        self.assertEqual(audio_md5(song), audio)
        self.assertEqual(stat.S_IMODE(os.stat(song).st_mode), 0o664)
        self.assertEqual(leftovers(self.folder), [])
        self.assertEqual(self.statuses(program, table), ["Ready"])

        # A new cover: the picker is needed, and a missing file is refused.
        dialog = self.open_editor(program, table)
        self.assertIn("Embedded cover art: none", [n.name for n in program.find_all("label", root=dialog)])
        self.choose(program, dialog, TARGET_BUTTONS[1])
        self.choose(program, dialog, "Replace with an image file...")
        picker = program.find("text", "Cover image file", root=dialog)
        program.wait_for(lambda: picker.getState().contains(enabled), message="picker enabled")
        self.press_ok(program, dialog)
        box = program.alert("Please choose a valid image file for the cover.")
        program.answer(box, "OK")
        self.wait_focused(program, picker, "focus on the cover file")
        self.type_into(program, picker, new_cover)
        self.press_ok(program, dialog)
        self.closed(program)
        program.wait_status("Metadata rewritten on the original file(s).", timeout=60)

        pictures = pictures_of(song)
        self.assertEqual(len(pictures), 1)
        self.assertEqual(pictures[0]["disposition"]["attached_pic"], 1)
        self.assertEqual((pictures[0]["width"], pictures[0]["height"]), (40, 40))
        self.assertEqual(pictures[0].get("tags", {}).get("title"), "Album cover")
        self.assertEqual(tags_of(song).get("title"), "New")
        self.assertEqual(audio_md5(song), audio)
        self.assertEqual(stat.S_IMODE(os.stat(song).st_mode), 0o664)
        self.assertEqual(leftovers(self.folder), [])

    def test_a_file_that_cannot_be_rewritten_is_named_and_left_as_it_was(self):
        free = os.path.join(self.folder, "free")
        locked = os.path.join(self.folder, "locked")
        os.makedirs(free)
        os.makedirs(locked)
        first = mp3(os.path.join(free, "01 - One.mp3"), album="Before")
        blocked = mp3(os.path.join(locked, "02 - Two.mp3"), album="Before")
        broken = mp3(os.path.join(free, "03 - Three.mp3"), album="Before")
        for path in (first, blocked, broken):
            os.chmod(path, 0o644)
        program, table = self.start_tab_list([first, blocked, broken])

        # Pending tags for the conversion first: the rewrite clears them on every row.
        dialog = self.open_editor(program, table, select_all=True)
        self.type_into(program, self.field(program, dialog, "Album"), "Pending")
        self.press_ok(program, dialog)
        self.closed(program)
        program.wait_status("Metadata will be applied during conversion.")
        self.assertEqual(self.statuses(program, table), ["Ready (+Metadata)"] * 3)

        # The third file stops being media after it was listed: ffmpeg fails on it.
        with open(broken, "wb") as f:
            f.write(os.urandom(2048))
        before = {path: sha256(path) for path in (blocked, broken)}
        audio = audio_md5(first)
        with Locked(locked) as lock:
            dialog = self.open_editor(program, table, select_all=True)
            self.type_into(program, self.field(program, dialog, "Album"), "After")
            self.choose(program, dialog, TARGET_BUTTONS[1])
            self.press_ok(program, dialog)
            self.closed(program)
            box = program.alert("Some files could not be re-tagged:", timeout=60)
            text = "\n".join(n.name for n in program.find_all("label", root=box))
            program.wait_status("Metadata rewrite finished with errors.")
            self.assertIn("03 - Three.mp3: FFmpeg error (code ", text)
            if lock.how:
                self.assertIn("02 - Two.mp3: Could not write a temporary file in ", text)
            self.assertNotIn("01 - One.mp3", text)
            program.answer(box, "OK")
            self.assertEqual(leftovers(locked), [])
        self.assertEqual(leftovers(free), [])
        self.assertEqual(sha256(broken), before[broken])
        if lock.how:
            self.assertEqual(sha256(blocked), before[blocked])
            self.assertEqual(tags_of(blocked).get("album"), "Before")
        self.assertEqual(tags_of(first).get("album"), "After")
        self.assertEqual(tags_of(first).get("track"), "1")
        self.assertEqual(audio_md5(first), audio)
        self.assertEqual(stat.S_IMODE(os.stat(first).st_mode), 0o644)
        self.assertEqual(self.statuses(program, table), ["Ready"] * 3)
        if not lock.how:
            self.skipTest("running as root without chattr: a folder cannot be made unwritable here, "
                          "so only the ffmpeg failure was shown")

    def retag_all_in_place(self, program, table, album):
        dialog = self.open_editor(program, table, select_all=True)
        self.type_into(program, self.field(program, dialog, "Album"), album)
        self.choose(program, dialog, TARGET_BUTTONS[1])
        self.press_ok(program, dialog)
        self.closed(program)

    def wait_read(self, program, marks, name):
        program.wait_for(lambda: os.path.exists(os.path.join(marks, name + ".read")), 60,
                         "ffmpeg done with %s" % name)

    def test_files_changed_or_deleted_while_their_tags_are_written_are_left_as_the_user_left_them(self):
        env, marks = held_converter(os.path.join(self.folder, "tools"))
        names = ["01 - Appended.mp3", "02 - Replaced.mp3", "03 - Deleted.mp3", "04 - Kept.mp3"]
        paths = [mp3(os.path.join(self.folder, name), album="Before") for name in names]
        appended, replaced, deleted, kept = paths
        for name in names:
            self.addCleanup(release, marks, name)
        before = {path: sha256(path) for path in paths}
        audio = audio_md5(kept)
        program, table = self.start_tab_list(paths, env=env)
        release(marks, names[3])

        self.retag_all_in_place(program, table, "After")
        # Each file in turn: ffmpeg has read it and written the new version
        # beside it; the user acts before the run puts that in its place.
        self.wait_read(program, marks, names[0])
        with open(appended, "ab") as f:
            f.write(b"saved by the user")
        users = {appended: sha256(appended)}
        release(marks, names[0])
        self.wait_read(program, marks, names[1])
        saved = os.path.join(self.folder, "saved.mp3")
        media.ffmpeg("-f", "lavfi", "-i", "sine=frequency=990:duration=2", "-c:a", "libmp3lame",
                     "-metadata", "album=The user's", saved)
        os.replace(saved, replaced)
        users[replaced] = sha256(replaced)
        release(marks, names[1])
        self.wait_read(program, marks, names[2])
        os.remove(deleted)
        release(marks, names[2])

        ends = ("Metadata rewrite finished with errors.", "Metadata rewritten on the original file(s).")
        program.wait_for(lambda: program.status_text() in ends, 60, "the end of the rewrite")
        self.assertEqual(program.status_text(), ends[0])
        box = program.alert("Some files could not be re-tagged:")
        text = "\n".join(n.name for n in program.find_all("label", root=box))
        self.assertIn("01 - Appended.mp3: " + CHANGED, text)
        self.assertIn("02 - Replaced.mp3: " + CHANGED, text)
        self.assertIn("03 - Deleted.mp3: " + DELETED, text)
        self.assertNotIn("04 - Kept.mp3", text)
        program.answer(box, "OK")

        # What the user saved stays; the deleted file does not come back.
        self.assertNotEqual(users[appended], before[appended])
        self.assertNotEqual(users[replaced], before[replaced])
        self.assertEqual(sha256(appended), users[appended])
        self.assertEqual(sha256(replaced), users[replaced])
        self.assertEqual(tags_of(replaced).get("album"), "The user's")
        self.assertFalse(os.path.exists(deleted))
        # The untouched file got its tags, and only those.
        self.assertNotEqual(sha256(kept), before[kept])
        self.assertEqual((tags_of(kept).get("album"), tags_of(kept).get("track")), ("After", "4"))
        self.assertEqual(audio_md5(kept), audio)
        self.assertEqual(leftovers(self.folder), [])
        self.assertEqual(sorted(n for n in os.listdir(self.folder) if n.endswith(".mp3")),
                         [names[0], names[1], names[3]])

    def test_tags_reach_the_file_a_link_names_and_every_name_of_a_hard_linked_file(self):
        real_folder = os.path.join(self.folder, "real")
        listed = os.path.join(self.folder, "listed")
        other = os.path.join(self.folder, "other")
        for folder in (real_folder, listed, other):
            os.makedirs(folder)
        real = mp3(os.path.join(real_folder, "Real Song.mp3"), album="Before")
        link = os.path.join(listed, "01 - Link.mp3")
        os.symlink("../real/Real Song.mp3", link)
        hard = mp3(os.path.join(listed, "02 - Hard.mp3"), album="Before")
        twin = os.path.join(other, "Twin.mp3")
        os.link(hard, twin)
        for path in (real, hard):
            os.chmod(path, 0o640)
        hard_inode = os.stat(hard).st_ino
        audio = {path: audio_md5(path) for path in (real, hard)}
        before = {path: sha256(path) for path in (real, hard, twin)}
        program, table = self.start_tab_list([link, hard])

        self.retag_all_in_place(program, table, "After")
        program.wait_status("Metadata rewritten on the original file(s).", timeout=60)

        # The link is still the link, and the file it names has the tags; the
        # hard-linked file is the same file, and its twin reads the new tags.
        self.assertEqual({"link still a link": os.path.islink(link),
                          "linked file tagged": tags_of(real).get("album") == "After",
                          "same hard-linked file": os.stat(hard).st_ino == hard_inode,
                          "twin tagged": tags_of(twin).get("album") == "After"},
                         {"link still a link": True, "linked file tagged": True,
                          "same hard-linked file": True, "twin tagged": True})
        self.assertEqual(os.readlink(link), "../real/Real Song.mp3")
        self.assertEqual((tags_of(real).get("album"), tags_of(real).get("track")), ("After", "1"))
        self.assertEqual(os.stat(hard).st_nlink, 2)
        self.assertEqual(os.stat(twin).st_ino, hard_inode)
        self.assertEqual((tags_of(twin).get("album"), tags_of(twin).get("track")), ("After", "2"))
        after = {path: sha256(path) for path in (real, hard, twin)}
        self.assertNotEqual(after[real], before[real])
        self.assertNotEqual(after[hard], before[hard])
        self.assertEqual(after[twin], after[hard])
        for path in (real, hard):
            self.assertEqual(audio_md5(path), audio[path])
            self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o640)
        for folder in (real_folder, listed, other):
            self.assertEqual(leftovers(folder), [])
        self.assertEqual(sorted(os.listdir(real_folder)), ["Real Song.mp3"])
        self.assertEqual(sorted(os.listdir(listed)), ["01 - Link.mp3", "02 - Hard.mp3"])
        self.assertEqual(sorted(os.listdir(other)), ["Twin.mp3"])
        self.assertEqual(self.statuses(program, table), ["Ready"] * 2)


if __name__ == "__main__":
    main()
