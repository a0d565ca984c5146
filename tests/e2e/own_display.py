"""An X server of a test's own, on a display number the server picks itself."""

import os
import subprocess
import time


def start_xvfb(extra_args=(), number=None, deadline=20):
    """Starts Xvfb and returns (process, ":N") once the server takes connections.
    `number` asks for that display instead of a free one."""
    read_fd, write_fd = os.pipe()
    args = ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", *extra_args]
    if number is not None:
        args.append(f":{number}")
    process = subprocess.Popen(args, pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    end = time.monotonic() + deadline
    announced = b""
    while not announced.endswith(b"\n") and time.monotonic() < end:
        chunk = os.read(read_fd, 16)
        if not chunk:
            break
        announced += chunk
    os.close(read_fd)
    if not announced.strip():
        process.kill()
        raise RuntimeError("Xvfb did not start")
    display = ":" + announced.decode().strip()
    # The display number can arrive before the server takes connections.
    env = dict(os.environ, DISPLAY=display)
    while subprocess.run(["xdotool", "getdisplaygeometry"], env=env, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL).returncode != 0:
        if time.monotonic() > end:
            process.kill()
            raise RuntimeError("Xvfb never accepted connections")
        time.sleep(0.1)
    return process, display


def end_processes(processes):
    """Ends a test's own servers, the last started first: politely, then for good."""
    for process in reversed(processes):
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
