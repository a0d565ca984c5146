"""Media made on the spot with ffmpeg's test sources; nothing is stored in the repository."""
import hashlib
import os
import subprocess


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-v", "error", "-y", *args], check=True)


def tone(path, seconds=2.0, frequency=440):
    ffmpeg("-f", "lavfi", "-i", "sine=frequency=%d:duration=%s" % (frequency, seconds), path)
    return path


def video(path, seconds=1.0):
    ffmpeg("-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=%s" % seconds,
           "-f", "lavfi", "-i", "sine=duration=%s" % seconds, "-shortest",
           "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", path)
    return path


def image(path, size="64x48"):
    ffmpeg("-f", "lavfi", "-i", "testsrc=size=%s:rate=1" % size, "-frames:v", "1", path)
    return path


def broken(path):
    """A file with a media name that no decoder can read."""
    with open(path, "wb") as f:
        f.write(os.urandom(4096))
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
