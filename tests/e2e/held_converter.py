"""Conversions that stay under way until the test lets them go, whatever the
machine's speed: the program is started with the held converter (built with
the tests, see held_ffmpeg.cpp) first on its PATH as "ffmpeg"."""
import os
import shutil
import tempfile
import time


class HeldConverter:
    """Each run reports progress up to half its input's length, writing its
    output as it goes, then holds silent until release(); then the real ffmpeg
    does the whole conversion."""

    def __init__(self, folder):
        self.folder = tempfile.mkdtemp(prefix="held-", dir=folder)
        bin_dir = os.path.join(self.folder, "bin")
        os.makedirs(bin_dir)
        os.symlink(os.environ["TOVRELLE_HELD_FFMPEG"], os.path.join(bin_dir, "ffmpeg"))
        self.env = {"PATH": bin_dir + os.pathsep + os.environ.get("PATH", ""),
                    "TOVRELLE_HELD_FFMPEG_DIR": self.folder,
                    "TOVRELLE_HELD_FFMPEG_REAL": shutil.which("ffmpeg")}

    def held_outputs(self):
        """The output of every run now holding, as the converter was told it."""
        outputs = []
        for name in sorted(os.listdir(self.folder)):
            if name.startswith("held-"):
                with open(os.path.join(self.folder, name), encoding="utf-8") as f:
                    outputs.append(f.read().strip())
        return outputs

    def wait_held(self, count, timeout=60):
        """Waits until `count` runs hold: each has written to its output and
        reports no more progress until released."""
        deadline = time.time() + timeout
        while len(self.held_outputs()) < count:
            if time.time() > deadline:
                raise AssertionError("wanted %d held conversion(s); holding: %r" % (count, self.held_outputs()))
            time.sleep(0.1)
        return self.held_outputs()

    def release(self):
        open(os.path.join(self.folder, "release"), "w").close()
