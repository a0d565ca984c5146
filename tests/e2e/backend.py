"""A stand-in for the maker's backend service on 127.0.0.1, the installed
program set up to talk to it, and readers for what it received.

The server answers each path from a table the test fills (status, body,
optional delay) and keeps every request it got, raw, so a test can check the
bytes the program sent. The program finds its backend only in the
deployment file "backend.json" beside its executable, so tests run a copy of
the installed tree with that file written beside the copied program.
"""
import email.parser
import email.policy
import http.server
import json
import os
import re
import secrets
import shutil
import socket
import threading
import tempfile
import time

BACKEND_FILENAME = "backend.json"


class Request:
    def __init__(self, method, path, headers, body):
        self.method = method
        self.path = path
        self.headers = headers  # header name in lower case -> value
        self.body = body        # raw bytes
        self.at = time.time()

    def json(self):
        return json.loads(self.body.decode("utf-8"))

    def text(self):
        return self.body.decode("utf-8")


class BackendServer:
    """A local backend: answers per path from `routes`, records every request."""

    def __init__(self):
        self.routes = {}          # path -> (status, body, delay seconds)
        self.requests = []
        self.on_request = None    # called with each Request before it is answered
        self._lock = threading.Lock()
        self._released = threading.Event()
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def _serve(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length) if length else b""
                record = Request(self.command, self.path, {k.lower(): v for k, v in self.headers.items()}, body)
                with server._lock:
                    server.requests.append(record)
                    status, answer, delay = server.routes.get(self.path, (404, {"error_code": "not_found"}, 0))
                    hook = server.on_request
                if hook:
                    try:
                        hook(record)
                    except Exception:  # a test's hook must not kill the server
                        pass
                if delay:
                    server._released.wait(delay)
                if isinstance(answer, (dict, list)) or answer is None:
                    payload = json.dumps(answer).encode("utf-8")
                elif isinstance(answer, str):
                    payload = answer.encode("utf-8")
                else:
                    payload = answer
                try:
                    self.send_response(status)
                    self.send_header("Content-Type", "application/json")
                    self.send_header("Content-Length", str(len(payload)))
                    self.send_header("Connection", "close")
                    self.end_headers()
                    self.wfile.write(payload)
                except (BrokenPipeError, ConnectionResetError):
                    pass

            do_POST = _serve
            do_GET = _serve

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    @property
    def base_url(self):
        return "http://127.0.0.1:%d" % self.httpd.server_address[1]

    def answer(self, path, status=200, body=None, delay=0):
        with self._lock:
            self.routes[path] = (status, {"ok": True} if body is None else body, delay)

    def received(self, path):
        with self._lock:
            return [r for r in self.requests if r.path == path]

    def wait_requests(self, path, count, timeout=30):
        deadline = time.time() + timeout
        while time.time() < deadline:
            found = self.received(path)
            if len(found) >= count:
                return found
            time.sleep(0.1)
        raise AssertionError("wanted %d request(s) to %s; got %r" % (
            count, path, [r.path for r in self.requests]))

    def clear(self):
        with self._lock:
            self.requests = []

    def stop(self):
        self._released.set()
        self.httpd.shutdown()
        self.httpd.server_close()


def new_secret():
    """A bearer secret of the form the program accepts: 64 lower-case hex digits."""
    return secrets.token_hex(32)


def installed_copy(folder):
    """A copy of the installed tree in `folder` (made once); returns the copied program."""
    installed = os.path.dirname(os.path.abspath(os.environ["TOVRELLE_INSTALLED_BINARY"]))
    copy = os.path.join(folder, "Tovrelle")
    if not os.path.isdir(copy):
        shutil.copytree(installed, copy)
    return os.path.join(copy, os.path.basename(os.environ["TOVRELLE_INSTALLED_BINARY"]))


def program_with_backend(folder, base_url, secret):
    """The copied program with backend.json beside it naming `base_url` and `secret`."""
    binary = installed_copy(folder)
    with open(os.path.join(os.path.dirname(binary), BACKEND_FILENAME), "w", encoding="utf-8") as f:
        json.dump({"base_url": base_url, "bearer_secret": secret}, f)
    return binary


def closed_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Part:
    def __init__(self, headers, content):
        self.headers = headers    # header lines as sent, in order
        self.content = content    # raw bytes

    @property
    def disposition(self):
        for line in self.headers:
            name, _, value = line.partition(":")
            if name.lower() == "content-disposition":
                return value.strip()
        return ""

    def param(self, key):
        match = re.search(r'%s="([^"]*)"' % key, self.disposition)
        return match.group(1) if match else None

    @property
    def name(self):
        return self.param("name")

    @property
    def filename(self):
        return self.param("filename")


def boundary_of(content_type):
    match = re.fullmatch(r"multipart/form-data; boundary=(.+)", content_type or "")
    if not match:
        raise AssertionError("not a multipart body: %r" % content_type)
    return match.group(1)


def parse_multipart(body, content_type):
    """The parts of a multipart/form-data body, strictly: CR LF line ends, the
    closing line last and nothing after it. Also checked by a standard parser."""
    boundary = boundary_of(content_type).encode()
    delimiter = b"--" + boundary + b"\r\n"
    closing = b"--" + boundary + b"--\r\n"
    if not body.startswith(delimiter) or not body.endswith(closing):
        raise AssertionError("body does not start and end with the boundary lines: %r" % body[:200])
    inner = body[len(delimiter):-len(closing)]
    if not inner.endswith(b"\r\n"):
        raise AssertionError("the last part does not end with CR LF before the closing line")
    parts = []
    for chunk in inner[:-2].split(b"\r\n" + delimiter):
        head, sep, content = chunk.partition(b"\r\n\r\n")
        if not sep:
            raise AssertionError("a part without a blank line after its headers")
        parts.append(Part(head.decode("utf-8").split("\r\n"), content))
    # The same body through the standard library's MIME parser.
    message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
        b"Content-Type: " + content_type.encode() + b"\r\n\r\n" + body)
    if not message.is_multipart() or len(message.get_payload()) != len(parts):
        raise AssertionError("the standard parser sees another number of parts")
    return parts


def files_holding(needle, roots):
    """Every file below the folders (or files) given whose bytes contain `needle`."""
    needle = needle.encode() if isinstance(needle, str) else needle
    hits = []
    for root in roots:
        if os.path.isfile(root):
            candidates = [root]
        else:
            candidates = [os.path.join(d, n) for d, _sub, names in os.walk(root) for n in names]
        for path in candidates:
            try:
                with open(path, "rb") as f:
                    if needle in f.read():
                        hits.append(path)
            except OSError:
                continue
    return hits


def write_script(path, text):
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, 0o755)


def recording_opener(folder):
    """A stand-in xdg-open that appends each call's arguments, one call a line,
    to a file; returns (PATH value, record file)."""
    bin_dir = os.path.join(folder, "opener-bin")
    os.makedirs(bin_dir, exist_ok=True)
    record = os.path.join(folder, "opened.txt")
    write_script(os.path.join(bin_dir, "xdg-open"),
                 "#!/bin/sh\nprintf '%%s\\n' \"$*\" >> '%s'\n" % record)
    return bin_dir + os.pathsep + os.environ.get("PATH", ""), record


def read_lines(path):
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        return [line for line in f.read().split("\n") if line]


class WithBackend:
    """A test case mixin: the module's own program copy with its backend.json,
    the backend it talks to, and a start with files listed. Answers no
    announcement unless a test says otherwise."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.server = BackendServer()
        cls.secret = new_secret()
        cls.binary = program_with_backend(os.path.join(cls.session.tmp, "install"), cls.server.base_url, cls.secret)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        super().tearDownClass()

    def setUp(self):
        super().setUp()
        self.server.clear()
        self.server.routes.clear()
        self.server.on_request = None
        self.server.answer("/api/announce/check", body={"announcement": None})

    def start_listing(self, files, extra_env=None, **config):
        """The program with `files` listed (started with them as arguments),
        its own TMPDIR kept as `program.tmpdir`; returns it and the audio list."""
        appdata = tempfile.mkdtemp(prefix="appdata-", dir=self.session.tmp)
        os.makedirs(os.path.join(appdata, "Tovrelle"))
        with open(os.path.join(appdata, "Tovrelle", "config.json"), "w") as f:
            json.dump(self.quiet_config(last_format_audio="mp3", **config), f)
        tmpdir = tempfile.mkdtemp(prefix="tmp-", dir=self.session.tmp)
        env = {"TMPDIR": tmpdir}
        env.update(extra_env or {})
        program = self.start(args=list(files), appdata=appdata, binary=self.binary, extra_env=env)
        program.tmpdir = tmpdir
        program.find("frame", "Tovrelle", timeout=30)
        table = program.find("table", "Audio files list", timeout=30)
        program.wait_for(lambda: len(program.table_rows(table)) == len(files), 60, "rows")
        return program, table
