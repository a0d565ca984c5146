"""Media made on the spot with ffmpeg's test sources; nothing is stored in the repository."""
import hashlib
import os
import random
import re
import shlex
import shutil
import subprocess


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-v", "error", "-y", *args], check=True)


def paced_ffmpeg_path(folder, rate=40):
    """A PATH whose ffmpeg is the real one reading its first input no faster
    than `rate` times its length: a long run is then still early in its input
    when the window first shows its progress, however fast the machine is, so
    a test can change that input while ffmpeg reads it."""
    real = shutil.which("ffmpeg")
    bin_dir = os.path.join(folder, "paced-bin")
    os.makedirs(bin_dir, exist_ok=True)
    script = os.path.join(bin_dir, "ffmpeg")
    with open(script, "w") as f:
        f.write('#!/bin/sh\nexec %s -readrate %d "$@"\n' % (shlex.quote(real), rate))
    os.chmod(script, 0o755)
    return bin_dir + os.pathsep + os.environ.get("PATH", "")


def fill_disk(folder):
    """Takes every free byte of the file system `folder` is on."""
    with open(os.path.join(folder, "filler.bin"), "wb", buffering=0) as filler:
        try:
            while True:
                filler.write(b"x" * 4096)
        except OSError:
            pass


def tone(path, seconds=2.0, frequency=440):
    ffmpeg("-f", "lavfi", "-i", "sine=frequency=%d:duration=%s" % (frequency, seconds), path)
    return path


def noise_with_silences(path, seconds=90, silences=((29.5, 30.5), (59.5, 60.5))):
    """Stereo pink noise with stretches of true silence: no stretch of the noise
    repeats, so a sound played from the wrong place cannot match by chance."""
    quiet = "+".join("between(t,%s,%s)" % pair for pair in silences)
    ffmpeg("-f", "lavfi", "-i", "anoisesrc=d=%s:c=pink:r=44100:a=0.4:seed=11" % seconds,
           "-af", "volume=enable='%s':volume=0" % quiet, "-ac", "2", path)
    return path


def silence_points(path):
    """Midpoints (rounded down, in ms) of the silences ffmpeg's silencedetect
    reports at -30 dB for 0.35 s: where a silence jump must land."""
    report = subprocess.run(["ffmpeg", "-hide_banner", "-nostats", "-i", path, "-af",
                             "silencedetect=noise=-30dB:d=0.35", "-f", "null", "-"],
                            capture_output=True, text=True, check=True).stderr
    starts = [round(float(v) * 1000) for v in re.findall(r"silence_start:\s*(-?\d+(?:\.\d+)?)", report)]
    ends = [round(float(v) * 1000) for v in re.findall(r"silence_end:\s*(-?\d+(?:\.\d+)?)", report)]
    return sorted((max(start, 0) + end) // 2 for start, end in zip(starts, ends))


def decode_pcm(path, start_s=0, length_s=None):
    """ffmpeg's own decode in the preview player's format (S16LE, 44100 Hz, stereo)."""
    args = ["ffmpeg", "-v", "error", "-ss", "%.3f" % start_s, "-i", path]
    if length_s is not None:
        args += ["-t", "%.3f" % length_s]
    args += ["-vn", "-f", "s16le", "-acodec", "pcm_s16le", "-ac", "2", "-ar", "44100", "-"]
    return subprocess.run(args, capture_output=True, check=True).stdout


def video(path, seconds=1.0):
    ffmpeg("-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=%s" % seconds,
           "-f", "lavfi", "-i", "sine=duration=%s" % seconds, "-shortest",
           "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", path)
    return path


def image(path, size="64x48"):
    ffmpeg("-f", "lavfi", "-i", "testsrc=size=%s:rate=1" % size, "-frames:v", "1", path)
    return path


def broken(path):
    """A file with a media name that no decoder can read. Always the same
    noise: fresh noise now and then reads as lyrics or an MP3 frame."""
    with open(path, "wb") as f:
        f.write(random.Random(29).randbytes(4096))
    return path


def checksums(folder):
    """SHA-256 of every file below `folder`, by relative path."""
    sums = {}
    for root, _dirs, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                sums[os.path.relpath(path, folder)] = hashlib.sha256(f.read()).hexdigest()
    return sums
