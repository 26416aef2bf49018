"""sulcara-ftpd started for one test: its own served folder beside a folder it must never reach,
an account whose password is stored as a salted hash, and its log lines as they come."""

import base64
import ftplib
import hashlib
import os
import queue
import re
import signal
import subprocess
import tempfile
import threading
import time
from pathlib import Path

FTPD = os.environ.get("SULCARA_FTPD", "sulcara-ftpd")
USER = "alice"
PASSWORD = "correct horse"
HOST = "127.0.0.1"


def quick_hash(password, iterations=1000, salt=None):
    """A stored hash made with Python's own PBKDF2, cheap enough for many log-ins."""
    salt = salt or os.urandom(16)
    digest = hashlib.pbkdf2_hmac("sha256", password.encode(), salt, iterations, 32)
    return "pbkdf2-sha256$%d$%s$%s" % (iterations, base64.b64encode(salt).decode(),
                                       base64.b64encode(digest).decode())


class Server:
    def __init__(self, *extra, account=True, password_line=None, preexec_fn=None, root=None):
        self._tmp = tempfile.TemporaryDirectory(prefix="sulcara-ftp-")
        self.top = Path(self._tmp.name)
        self.root = Path(root) if root else self.top / "root"
        if not root:
            self.root.mkdir()
        self.outside = self.top / "outside"
        self.outside.mkdir()
        (self.outside / "secret.txt").write_text("not for clients")
        args = [FTPD, "--root", str(self.root), "--port", "0"]
        if account:
            pw = self.top / "password"
            pw.write_text((password_line or quick_hash(PASSWORD)) + "\n")
            args += ["--user", USER, "--password-file", str(pw)]
        args += [str(a) for a in extra]
        self.args = args
        self.proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                     preexec_fn=preexec_fn)
        self.first_line = self.proc.stdout.readline().rstrip("\n")
        match = re.fullmatch(r"listening on (\d+\.\d+\.\d+\.\d+):(\d+)", self.first_line)
        if not match:
            err = self.proc.stderr.read() if self.proc.poll() is not None else ""
            self.proc.kill()
            self.proc.wait()
            raise RuntimeError("server did not start: %r %r" % (self.first_line, err))
        self.port = int(match.group(2))
        self.lines = []
        self._new = queue.Queue()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.append(line.rstrip("\n"))
            self._new.put(None)

    def log(self):
        return list(self.lines)

    def wait_for_log(self, text, timeout=10):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if any(text in line for line in self.lines):
                return True
            try:
                self._new.get(timeout=0.1)
            except queue.Empty:
                pass
        return False

    def ftp(self, login=True, user=USER, password=PASSWORD):
        f = ftplib.FTP()
        f.connect(HOST, self.port, timeout=20)
        if login:
            f.login(user, password)
        return f

    def stop(self, sig=signal.SIGTERM, timeout=15):
        if self.proc.poll() is None:
            self.proc.send_signal(sig)
        rc = self.proc.wait(timeout=timeout)
        self._reader.join(timeout=5)
        if rc != 0:
            print(self.proc.stderr.read())
        return rc

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self._reader.join(timeout=5)
        self.proc.stdout.close()
        self.proc.stderr.close()
        self._tmp.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def entries(folder):
    return sorted(p.name for p in Path(folder).iterdir())
