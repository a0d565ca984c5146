"""Playback in the "Cut / Split" window, heard through ALSA's `file` plugin:
the program's default sound device writes raw PCM (S16LE, 44100 Hz, stereo)
to a file the test chooses, through a pacer that takes it at a steady speed
as a sound card would. What was written is compared with ffmpeg's own decode
of the range that should have been heard."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import media  # noqa: E402
import segment_editor  # noqa: E402
from harness import E2ETestCase, main  # noqa: E402
from segment_editor import at, rows_of, status  # noqa: E402

NAME = "talk.wav"
CHUNK = 8192  # what the player reads from its decoder at a time
BYTES_PER_SECOND = 44100 * 2 * 2
# The pacer takes sound twice as fast as it plays: fast enough for a
# quick test, slow enough that a playback is still running when Stop comes.
SPEED = 2

PACER = '''import sys, time
rate = %d
out = open(sys.argv[1], "ab", buffering=0)
due = time.monotonic()
while True:
    data = sys.stdin.buffer.read1(8192)
    if not data:
        break
    out.write(data)
    now = time.monotonic()
    due = max(due, now) + len(data) / rate
    if due > now:
        time.sleep(due - now)
''' % (BYTES_PER_SECOND * SPEED)


def find_piece(played, piece, lowest, open_ended=False):
    """Where `piece` begins in `played`, looking within two chunks after
    `lowest` (one chunk of slack at each end); the whole piece but its first and
    last chunk must follow (for an open-ended piece: as much as was played).
    Returns (start, end) in `played`, or raises with what went wrong."""
    probe = piece[CHUNK:CHUNK + 4096]
    found = played.find(probe, lowest, lowest + 2 * CHUNK + len(probe))
    while found >= 0 and found % 4:
        found = played.find(probe, found + 1, lowest + 2 * CHUNK + len(probe))
    if found < 0:
        raise AssertionError("piece not found within two chunks of byte %d (%d bytes played)"
                             % (lowest, len(played)))
    start = found - CHUNK
    if open_ended:
        middle = min(len(piece), len(played) - start) - 2 * CHUNK
    else:
        middle = len(piece) - 2 * CHUNK
        if start + CHUNK + middle > len(played):
            raise AssertionError("played sound ends %d bytes early" % (start + len(piece) - len(played)))
    if played[start + CHUNK:start + CHUNK + middle] != piece[CHUNK:CHUNK + middle]:
        raise AssertionError("played sound differs from ffmpeg's decode after byte %d" % start)
    return start, start + CHUNK + middle + (0 if open_ended else CHUNK)


class SegmentEditorPlaybackTest(E2ETestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        folder = tempfile.mkdtemp(prefix="cut-", dir=cls.session.tmp)
        cls.source = media.noise_with_silences(os.path.join(folder, NAME))

    def setUp(self):
        super().setUp()
        folder = tempfile.mkdtemp(prefix="sound-", dir=self.session.tmp)
        home = os.path.join(folder, "home")
        os.makedirs(home)
        pacer = os.path.join(folder, "pacer.py")
        with open(pacer, "w") as f:
            f.write(PACER)
        self.played_path = os.path.join(folder, "played.raw")
        with open(os.path.join(home, ".asoundrc"), "w") as f:
            f.write('pcm.!default { type file; slave.pcm "null"; file "|/usr/bin/python3 %s %s"; format "raw" }\n'
                    'ctl.!default { type hw card 0 }\n' % (pacer, self.played_path))
        program, table, speech = segment_editor.start_program(self, self.source, {"HOME": home})
        self.editor = segment_editor.open_editor(program, table, speech, NAME)
        self.program = program
        # Detection's own ffmpeg is over once the silences are counted.
        self.editor.wait_status_bar(status("1 second", 1, 2), timeout=60)

    def played(self):
        if not os.path.exists(self.played_path):
            return b""
        with open(self.played_path, "rb") as f:
            return f.read()

    def wait_played(self, seconds, after=0):
        wanted = after + int(seconds * BYTES_PER_SECOND)
        self.program.wait_for(lambda: len(self.played()) >= wanted, 120,
                              "%d bytes played (%d so far)" % (wanted, len(self.played())))

    def line_ms(self):
        hours, minutes, seconds = self.editor.position_line().split(": ", 1)[1].split(":")
        return round((int(hours) * 3600 + int(minutes) * 60 + float(seconds)) * 1000)

    def wait_line_at_least(self, ms):
        self.program.wait_for(lambda: self.line_ms() >= ms, 60, "the position line at %d ms or later (%r)" % (
            ms, self.editor.position_line()))

    def decoders(self):
        return segment_editor.children(self.program.process.pid, "ffmpeg")

    def say(self, keys, said):
        self.assertEqual(self.editor.say(keys, said), said)

    def test_playing_from_ten_seconds_writes_the_source_from_there_and_a_new_play_leaves_one_decoder(self):
        editor = self.editor
        self.say(["ctrl+Up", "Right"], ["Step: 10 seconds", at(10000, 1, 1)])
        self.say(["space"], ["Playing"])
        self.wait_played(3)
        # While playing, the position line follows what is played.
        self.wait_line_at_least(12000)
        self.say(["space"], ["Stopped, back at 00:00:10.000"])
        editor.wait_position_line(10000)
        played = self.played()
        start, end = find_piece(played, media.decode_pcm(self.source, 10), 0, open_ended=True)
        self.assertGreaterEqual(end - start, 2 * BYTES_PER_SECOND)
        self.program.wait_for(lambda: not self.decoders(), 30, "no decoder after Stop")

        # Two plays in quick succession: Space, then Right while playing
        # (which plays again from the new place). Only the second decoder lives on.
        mark = editor.speech.mark()
        editor.keys("space")
        first = self.program.wait_for(self.decoders, 30, "the first decoder")
        editor.keys("Right")
        self.assertEqual(editor.speech.wait_new(self.program, mark, 2), ["Playing", at(20000, 1, 1)])

        def only_the_second():
            decoders = self.decoders()
            return len(decoders) == 1 and not set(decoders) & set(first) and decoders
        second = self.program.wait_for(only_the_second, 30, "one decoder, not the first (%r, first %r)" % (
            self.decoders(), first))
        args = list(second.values())[0]
        self.assertEqual(args[args.index("-ss") + 1], "20.000")
        self.assertEqual(set(first), set(first) - set(self.decoders()))
        self.say(["space"], ["Stopped, back at 00:00:20.000"])
        editor.wait_position_line(20000)
        self.program.wait_for(lambda: not self.decoders(), 30, "no decoder after Stop")

        # Pause brings the position to what was being played.
        played_before = len(self.played())
        self.say(["ctrl+space"], ["Playing"])
        self.wait_played(2, after=played_before)
        self.wait_line_at_least(21000)
        said = editor.say(["ctrl+space"], ["Paused at ..."])
        self.assertRegex(said[0], r"^Paused at \d\d:\d\d:\d\d\.\d{3}$")
        paused_at = said[0][len("Paused at "):]
        self.assertTrue("00:00:21.000" <= paused_at <= "00:01:30.000", paused_at)
        self.assertEqual(editor.position_line(), "Current position: " + paused_at)
        self.program.wait_for(lambda: not self.decoders(), 30, "no decoder after Pause")

    def test_montage_skips_the_discarded_part_and_verifying_the_cut_plays_its_join(self):
        editor = self.editor
        self.say(["ctrl+Up", "Right", "Right", "s"], ["Step: 10 seconds", at(10000, 1, 1), at(20000, 1, 1),
                                                   "Region start marked at 00:00:20.000"])
        self.say(["Right", "Right", "e"], [at(30000, 1, 1), at(40000, 1, 1),
                                           "Discard region created from 00:00:20.000 to 00:00:40.000"])
        editor.wait_rows(rows_of((0, 20000, True), (20000, 40000, False), (40000, 90000, True)))
        self.say(["Left", "Left", "Left"], [at(30000, 2, 3, False), at(20000, 2, 3, False), at(10000, 1, 3)])
        self.say(["m"], ["Montage mode on (discarded parts skipped)"])
        montage = [i for i in self.program.find_all("check menu item", root=editor.frame)
                   if i.name == "Montage mode: skip discarded parts  (M)"][0]
        self.program.wait_for(lambda: montage.getState().contains(self.session.pyatspi.STATE_CHECKED), 10,
                              "the montage item checked")
        self.say(["space"], ["Playing the result"])
        # Ten seconds up to the discarded part, then a few after it.
        self.wait_played(13)
        self.wait_line_at_least(42000)
        self.say(["space"], ["Stopped, back at 00:00:10.000"])
        editor.wait_position_line(10000)
        played = self.played()
        _, end = find_piece(played, media.decode_pcm(self.source, 10, 10), 0)
        start, after = find_piece(played, media.decode_pcm(self.source, 40), end, open_ended=True)
        self.assertGreaterEqual(after - start, 2 * BYTES_PER_SECOND)

        # Verifying the cut of the selected discarded segment plays the two
        # seconds before it and the two after, and leaves the position.
        self.program.wait_for(lambda: not self.decoders(), 30, "no decoder after Stop")
        editor.wait_rows(rows_of((0, 20000, True), (20000, 40000, False), (40000, 90000, True)), 1)
        before = len(self.played())
        self.say(["v"], ["Simulating join: 00:00:20.000 to 00:00:40.000"])
        self.wait_played(4, after=before)
        editor.wait_position_line(10000)
        played = self.played()
        _, end = find_piece(played, media.decode_pcm(self.source, 18, 2), before)
        find_piece(played, media.decode_pcm(self.source, 40, 2), end)
        self.program.wait_for(lambda: not self.decoders(), 30, "no decoder after the join")


if __name__ == "__main__":
    main()
