"""sulcara-ftpd with the clients people use: Python's ftplib, curl, and a raw socket where a
client would not misbehave on its own.  Everything on 127.0.0.1 at ports the system hands out."""

import base64
import ftplib
import hashlib
import io
import os
import resource
import signal
import socket
import ssl
import subprocess
import tempfile
import threading
import time
import unittest
from pathlib import Path

from ftp_fixture import FTPD, HOST, PASSWORD, USER, Server, entries


def retr(f, name, rest=None):
    out = io.BytesIO()
    f.retrbinary("RETR " + name, out.write, rest=rest)
    return out.getvalue()


def stor(f, name, data, cmd="STOR"):
    return f.storbinary("%s %s" % (cmd, name), io.BytesIO(data))


def refused(test, code, call, *args):
    with test.assertRaises(ftplib.Error) as caught:
        call(*args)
    test.assertTrue(str(caught.exception).startswith(code), str(caught.exception))


class Accounts(unittest.TestCase):
    def test_right_log_in_gets_the_banner_and_the_log_never_shows_the_password(self):
        with Server() as server:
            f = server.ftp(login=False)
            self.assertEqual(f.getwelcome(), "220 Indy FTP Server ready.")
            reply = f.login(USER, PASSWORD)
            self.assertRegex(reply, r"^230 You have successfully connected to FTP server of Sulcara \(.+\)$")
            self.assertEqual(f.pwd(), "/")
            f.quit()
            self.assertTrue(server.wait_for_log("IdFTPServer1AfterUserLogin"))
            self.assertEqual(server.stop(), 0)
            self.assertFalse(any(PASSWORD in line for line in server.log()))

    def test_wrong_log_ins_are_refused_later_each_time(self):
        with Server() as server:
            times = []
            for user, password in [(USER, "wrong"), (USER, PASSWORD.upper()), ("bob", PASSWORD)]:
                f = server.ftp(login=False)
                start = time.monotonic()
                refused(self, "530", f.login, user, password)
                times.append(time.monotonic() - start)
                f.close()
            self.assertGreaterEqual(times[0], 0.4)
            self.assertGreater(times[1], times[0] + 0.3)
            self.assertGreater(times[2], times[1] + 0.3)
            # The right password still gets in (and forgets the failures).
            server.ftp().quit()
            self.assertTrue(server.wait_for_log('failed log-in as "bob"'))

    def test_anonymous_is_off_by_default(self):
        with Server() as server:
            for name in ("anonymous", "ftp", "guest"):
                f = server.ftp(login=False)
                refused(self, "530", f.login, name, "me@example.org")
                f.close()

    def test_anonymous_reads_only(self):
        with Server("--anonymous-read-only") as server:
            (server.root / "print.wsq").write_bytes(b"fingerprint")
            (server.root / "folder").mkdir()
            f = server.ftp(user="anonymous", password="me@example.org")
            self.assertEqual(retr(f, "print.wsq"), b"fingerprint")
            self.assertIn("print.wsq", f.nlst())
            for call, args in [(stor, (f, "new.txt", b"x")), (stor, (f, "print.wsq", b"x", "APPE")),
                               (f.delete, ("print.wsq",)), (f.mkd, ("made",)), (f.rmd, ("folder",)),
                               (f.rename, ("print.wsq", "renamed.wsq"))]:
                refused(self, "550", call, *args)
            self.assertEqual(entries(server.root), ["folder", "print.wsq"])
            self.assertEqual((server.root / "print.wsq").read_bytes(), b"fingerprint")
            f.quit()
            # The account still writes.
            f = server.ftp()
            stor(f, "new.txt", b"written")
            f.quit()
            self.assertEqual((server.root / "new.txt").read_bytes(), b"written")

    def test_a_password_file_in_the_clear_and_the_hash_it_prints(self):
        made = subprocess.run([FTPD, "--hash-password"], input="open sesame\n", capture_output=True,
                              text=True, timeout=30)
        self.assertEqual(made.returncode, 0, made.stderr)
        stored = made.stdout.strip()
        scheme, rounds, salt, digest = stored.split("$")
        self.assertEqual(scheme, "pbkdf2-sha256")
        self.assertGreaterEqual(int(rounds), 600000)
        # Python's own PBKDF2 agrees with what the program stored.
        self.assertEqual(base64.b64decode(digest),
                         hashlib.pbkdf2_hmac("sha256", b"open sesame", base64.b64decode(salt), int(rounds), 32))
        for line in (stored, "open sesame"):
            with Server(password_line=line) as server:
                server.ftp(password="open sesame").quit()


class Commands(unittest.TestCase):
    def setUp(self):
        self.server = Server()
        self.f = self.server.ftp()

    def tearDown(self):
        try:
            self.f.close()
        finally:
            self.server.close()

    def test_folders(self):
        f, root = self.f, self.server.root
        self.assertEqual(f.pwd(), "/")
        self.assertEqual(f.mkd("a/b/c"), "/a/b/c")
        self.assertTrue((root / "a/b/c").is_dir())
        refused(self, "550", f.mkd, "a/b")
        f.cwd("a/b")
        self.assertEqual(f.pwd(), "/a/b")
        f.sendcmd("CDUP")
        self.assertEqual(f.pwd(), "/a")
        refused(self, "550", f.rmd, "/a")  # not empty
        self.assertTrue(f.rmd("b/c").startswith("250"))
        self.assertFalse((root / "a/b/c").exists())
        self.assertEqual(f.mkd('say "hi"'), '/a/say "hi"')
        f.cwd('say "hi"')
        self.assertEqual(f.pwd(), '/a/say "hi"')
        self.assertTrue(self.server.wait_for_log('ASender->CurrentDir = VDirectory = /a/say "hi"'))

    def test_listings(self):
        root = self.server.root
        (root / "dir").mkdir()
        (root / "print.wsq").write_bytes(b"12345")
        (root / ".hidden").write_bytes(b"")
        (root / "with space.txt").write_bytes(b"xy")
        for command in ("LIST", "LIST -la"):
            lines = []
            self.f.retrlines(command, lines.append)
            names = {line.split(None, 8)[8]: line for line in lines}
            self.assertEqual(sorted(names), [".hidden", "dir", "print.wsq", "with space.txt"], lines)
            self.assertTrue(names["dir"].startswith("d"))
            self.assertTrue(names["print.wsq"].startswith("-"))
            self.assertEqual(names["print.wsq"].split()[4], "5")
        self.assertEqual(sorted(self.f.nlst()), [".hidden", "dir", "print.wsq", "with space.txt"])
        facts = dict(self.f.mlsd())
        self.assertEqual(facts["dir"]["type"], "dir")
        self.assertEqual(facts["print.wsq"]["size"], "5")
        self.assertRegex(facts["print.wsq"]["modify"], r"^\d{14}$")
        self.assertNotIn(".", facts)
        self.assertIn("type=file;size=5;", self.f.sendcmd("MLST print.wsq"))
        lines = []
        self.f.retrlines("LIST print.wsq", lines.append)
        self.assertEqual(len(lines), 1)
        refused(self, "550", self.f.retrlines, "LIST missing", print)
        self.assertTrue(self.server.wait_for_log("inside IdFTPServer1ListDirectory"))
        self.assertIn("IdFTPServer1ListDirectory", self.server.log())

    def test_files(self):
        f, root = self.f, self.server.root
        data = os.urandom(200_000)
        self.assertTrue(stor(f, "data.bin", data).startswith("226"))
        self.assertEqual((root / "data.bin").read_bytes(), data)
        self.assertEqual(f.size("data.bin"), len(data))
        self.assertRegex(f.sendcmd("MDTM data.bin"), r"^213 \d{14}$")
        self.assertEqual(retr(f, "data.bin"), data)
        self.assertEqual(retr(f, "data.bin", rest=123_456), data[123_456:])
        stor(f, "data.bin", b"tail", cmd="APPE")
        self.assertEqual((root / "data.bin").read_bytes(), data + b"tail")
        stor(f, "data.bin", b"replaced")
        self.assertEqual((root / "data.bin").read_bytes(), b"replaced")
        f.rename("data.bin", "renamed.bin")
        self.assertEqual(entries(root), ["renamed.bin"])
        f.delete("renamed.bin")
        self.assertEqual(entries(root), [])
        refused(self, "550", retr, f, "renamed.bin")
        refused(self, "550", f.size, "renamed.bin")
        f.mkd("folder")
        refused(self, "550", f.delete, "folder")
        refused(self, "503", f.sendcmd, "RNTO x")
        # A failed RNFR forgets the one before it; RNTO then has nothing to rename.
        f.sendcmd("RNFR folder")
        refused(self, "550", f.sendcmd, "RNFR missing")
        refused(self, "503", f.sendcmd, "RNTO renamed")
        self.assertEqual(entries(root), ["folder"])

    def test_plain_replies(self):
        f = self.f
        self.assertEqual(f.sendcmd("NOOP")[:3], "200")
        self.assertEqual(f.sendcmd("SYST"), "215 UNIX Type: L8")
        feat = f.sendcmd("FEAT")
        for feature in ("EPSV", "EPRT", "MDTM", "MLST", "PASV", "REST STREAM", "SIZE", "UTF8"):
            self.assertIn(" " + feature, feat)
        self.assertNotIn("AUTH TLS", feat)
        for ok in ("OPTS UTF8 ON", "TYPE I", "TYPE A", "MODE S", "STRU F"):
            self.assertEqual(f.sendcmd(ok)[:1], "2", ok)
        for bad in ("TYPE E", "MODE B", "STRU R"):
            refused(self, "504", f.sendcmd, bad)
        refused(self, "500 Unknown Command", f.sendcmd, "XYZZ")
        refused(self, "500 Invalid SITE command.", f.sendcmd, "SITE CHMOD 777 x")
        refused(self, "502", f.sendcmd, "AUTH TLS")
        self.assertEqual(f.quit()[:3], "221")
        g = self.server.ftp(login=False)
        for before_login in ("PWD", "LIST", "RETR x", "CWD /"):
            refused(self, "530", g.sendcmd, before_login)
        g.close()

    def test_data_connections_of_every_kind(self):
        f, root = self.f, self.server.root
        data = os.urandom(50_000)
        (root / "x.bin").write_bytes(data)
        # PASV (ftplib's default) was used above; EPSV by hand.
        port = int(f.sendcmd("EPSV").split("|")[3])
        with socket.create_connection((HOST, port), timeout=10) as conn:
            f.sendcmd("RETR x.bin")
            got = b"".join(iter(lambda: conn.recv(65536), b""))
        f.voidresp()
        self.assertEqual(got, data)
        # PORT, through ftplib's active mode.
        f.set_pasv(False)
        self.assertEqual(retr(f, "x.bin"), data)
        # EPRT by hand.
        with socket.socket() as listener:
            listener.bind((HOST, 0))
            listener.listen(1)
            listener.settimeout(10)
            f.sendcmd("EPRT |1|%s|%d|" % (HOST, listener.getsockname()[1]))
            f.sendcmd("RETR x.bin")
            conn, _ = listener.accept()
            with conn:
                got = b"".join(iter(lambda: conn.recv(65536), b""))
        f.voidresp()
        self.assertEqual(got, data)

    def test_abort_during_a_download(self):
        f, root = self.f, self.server.root
        (root / "big.bin").write_bytes(os.urandom(30_000_000))
        conn = f.transfercmd("RETR big.bin")
        conn.recv(65536)
        reply = f.abort()
        conn.close()
        self.assertIn(reply[:3], {"426", "226"})
        if reply.startswith("426"):
            self.assertEqual(f.getresp()[:3], "226")
        self.assertEqual(f.sendcmd("NOOP")[:3], "200")
        self.assertEqual(retr(f, "big.bin", rest=29_999_990), (root / "big.bin").read_bytes()[-10:])


class Jail(unittest.TestCase):
    def setUp(self):
        self.server = Server()
        root, outside = self.server.root, self.server.outside
        (root / "sub").mkdir()
        (root / "sub/in.txt").write_text("inside")
        (root / "out").symlink_to(outside)
        (root / "secret").symlink_to(outside / "secret.txt")
        self.f = self.server.ftp()

    def tearDown(self):
        self.f.close()
        self.server.close()

    def test_dot_dot_and_absolute_paths_stay_inside(self):
        f = self.f
        for name in ("../outside/secret.txt", "/../outside/secret.txt", "sub/../../outside/secret.txt",
                     "/etc/passwd", "../../../../etc/passwd"):
            refused(self, "550", retr, f, name)
            refused(self, "550", f.size, name)
        f.cwd("../../..")
        self.assertEqual(f.pwd(), "/")
        f.cwd("sub")
        self.assertEqual(sorted(f.nlst("..")), ["sub"])  # links that lead out are not listed
        self.assertEqual(retr(f, "/sub/in.txt"), b"inside")
        stor(f, "../../escape.txt", b"kept in")
        self.assertEqual((self.server.root / "escape.txt").read_bytes(), b"kept in")
        self.assertFalse((self.server.top / "escape.txt").exists())

    def test_links_that_lead_out_are_refused(self):
        f, outside = self.f, self.server.outside
        refused(self, "550", f.cwd, "out")
        refused(self, "550", retr, f, "out/secret.txt")
        refused(self, "550", retr, f, "secret")
        refused(self, "550", f.retrlines, "LIST out", print)
        refused(self, "553", stor, f, "out/new.txt", b"x")
        refused(self, "553", stor, f, "secret", b"overwritten")
        refused(self, "550", f.mkd, "out/made")
        refused(self, "550", f.delete, "secret")
        refused(self, "550", f.sendcmd, "RNFR secret")
        f.sendcmd("RNFR sub/in.txt")
        refused(self, "550", f.sendcmd, "RNTO out/moved.txt")
        self.assertEqual(entries(outside), ["secret.txt"])
        self.assertEqual((outside / "secret.txt").read_text(), "not for clients")
        self.assertEqual((self.server.root / "sub/in.txt").read_text(), "inside")

    def test_missing_folder_is_refused_and_each_connection_has_its_own_place(self):
        refused(self, "550", self.f.cwd, "nowhere")
        refused(self, "550", self.f.cwd, "sub/in.txt")
        self.assertEqual(self.f.pwd(), "/")
        self.f.cwd("sub")
        other = self.server.ftp()
        self.assertEqual(other.pwd(), "/")
        other.quit()
        self.assertEqual(self.f.pwd(), "/sub")


class Bounce(unittest.TestCase):
    def test_port_and_eprt_only_to_the_client_itself(self):
        with Server() as server, socket.socket() as elsewhere:
            (server.root / "x.bin").write_bytes(b"data")
            elsewhere.bind(("127.0.0.2", 0))
            elsewhere.listen(1)
            elsewhere.settimeout(1.5)
            port = elsewhere.getsockname()[1]
            f = server.ftp()
            refused(self, "501", f.sendcmd, "PORT 127,0,0,2,%d,%d" % (port >> 8, port & 255))
            refused(self, "501", f.sendcmd, "EPRT |1|127.0.0.2|%d|" % port)
            refused(self, "501", f.sendcmd, "PORT 127,0,0,1,0,21")  # a system port of its own address
            refused(self, "501", f.sendcmd, "PORT 1,2,3")
            refused(self, "425", f.sendcmd, "RETR x.bin")  # no data connection was set up
            with self.assertRaises(socket.timeout):
                elsewhere.accept()
            f.quit()
            self.assertTrue(server.wait_for_log("refused PORT to 127.0.0.2"))

    def test_passive_port_takes_only_the_client(self):
        with Server() as server:
            (server.root / "x.bin").write_bytes(b"only for the client")
            f = server.ftp()
            port = int(f.sendcmd("EPSV").split("|")[3])
            stranger = socket.socket()
            stranger.bind(("127.0.0.2", 0))
            stranger.settimeout(5)
            stranger.connect((HOST, port))
            try:
                self.assertEqual(stranger.recv(100), b"")
            except ConnectionResetError:
                pass
            stranger.close()
            with socket.create_connection((HOST, port), timeout=10) as conn:
                f.sendcmd("RETR x.bin")
                got = b"".join(iter(lambda: conn.recv(65536), b""))
            f.voidresp()
            self.assertEqual(got, b"only for the client")
            f.quit()
            self.assertTrue(server.wait_for_log("refused a data connection from 127.0.0.2"))


class Limits(unittest.TestCase):
    def test_connections_in_total_and_per_address(self):
        for flags in (["--max-clients", "2"], ["--max-per-address", "2"]):
            with Server(*flags) as server:
                first, second = server.ftp(), server.ftp()
                third = server.ftp(login=False)
                self.assertEqual(third.getwelcome(), "300 Too many connections. Try again later.")
                third.close()
                first.quit()
                deadline = time.monotonic() + 10
                while True:
                    again = server.ftp(login=False)
                    welcome = again.getwelcome()
                    again.close()
                    if welcome.startswith("220") or time.monotonic() > deadline:
                        break
                    time.sleep(0.1)
                self.assertEqual(welcome, "220 Indy FTP Server ready.")
                second.quit()

    def test_idle_time_out(self):
        with Server("--idle-timeout", "1") as server:
            f = server.ftp()
            time.sleep(1.5)
            refused(self, "421", f.getresp)
            f.close()

    def test_overlong_command_line(self):
        with Server() as server:
            f = server.ftp()
            refused(self, "500 Command line too long.", f.sendcmd, "NOOP " + "x" * 5000)
            self.assertEqual(f.sock.recv(100), b"")
            f.close()

    def test_data_connection_that_never_opens(self):
        with Server("--data-timeout", "1") as server:
            (server.root / "x.bin").write_bytes(b"x")
            f = server.ftp()
            f.sendcmd("PASV")
            self.assertEqual(f.sendcmd("RETR x.bin")[:3], "150")
            start = time.monotonic()
            refused(self, "425", f.getresp)
            self.assertLess(time.monotonic() - start, 5)
            self.assertEqual(f.sendcmd("NOOP")[:3], "200")
            f.quit()


class Uploads(unittest.TestCase):
    OLD = b"the file as it was" * 1000

    def check_kept(self, server):
        self.assertEqual(entries(server.root), ["keep.bin"])
        self.assertEqual((server.root / "keep.bin").read_bytes(), self.OLD)

    def start_upload(self, server):
        (server.root / "keep.bin").write_bytes(self.OLD)
        f = server.ftp()
        conn = f.transfercmd("STOR keep.bin")
        conn.sendall(os.urandom(300_000))
        return f, conn

    def test_aborted_upload_leaves_the_old_file(self):
        with Server() as server:
            f, conn = self.start_upload(server)
            reply = f.abort()
            if reply.startswith("426"):
                self.assertEqual(f.getresp()[:3], "226")
            conn.close()
            self.assertEqual(f.sendcmd("NOOP")[:3], "200")
            self.check_kept(server)

    def test_lost_control_connection_leaves_the_old_file(self):
        with Server() as server:
            f, conn = self.start_upload(server)
            f.close()
            self.assertTrue(server.wait_for_log("connection closed"))
            conn.close()
            self.check_kept(server)

    def test_file_size_limit_leaves_the_old_file(self):
        limit = lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (1_000_000, 1_000_000))
        with Server(preexec_fn=limit) as server:
            (server.root / "keep.bin").write_bytes(self.OLD)
            f = server.ftp()
            conn = f.transfercmd("STOR keep.bin")
            try:
                conn.sendall(os.urandom(2_000_000))  # the server stops reading at its limit
            except OSError:
                pass
            conn.close()
            refused(self, "451", f.getresp)
            self.check_kept(server)
            stor(f, "small.bin", b"fits")
            self.assertEqual((server.root / "small.bin").read_bytes(), b"fits")
            f.quit()


class Tls(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.keys = Path(tempfile.mkdtemp(prefix="sulcara-ftp-tls-"))
        subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                        "-nodes", "-keyout", str(cls.keys / "key.pem"), "-out", str(cls.keys / "cert.pem"),
                        "-days", "2", "-subj", "/CN=localhost"], check=True, capture_output=True, timeout=60)

    @classmethod
    def tearDownClass(cls):
        for p in cls.keys.iterdir():
            p.unlink()
        cls.keys.rmdir()

    def server(self, *extra):
        return Server("--cert", self.keys / "cert.pem", "--key", self.keys / "key.pem", *extra)

    @staticmethod
    def context():
        context = ssl.create_default_context(cafile=None)
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
        return context

    def test_ftplib_over_tls(self):
        with self.server() as server:
            f = ftplib.FTP_TLS(context=self.context())
            f.connect(HOST, server.port, timeout=20)
            self.assertIn(" AUTH TLS", f.sendcmd("FEAT"))
            f.login(USER, PASSWORD)  # AUTH TLS first
            f.prot_p()
            data = os.urandom(300_000)
            stor(f, "tls.bin", data)
            self.assertEqual(retr(f, "tls.bin"), data)
            self.assertEqual(f.nlst(), ["tls.bin"])
            f.quit()
            self.assertEqual((server.root / "tls.bin").read_bytes(), data)

    def test_the_password_travels_only_inside_tls(self):
        with self.server() as server:
            f = server.ftp(login=False)
            refused(self, "530", f.login, USER, PASSWORD)
            f.close()

    def test_clear_text_sent_after_auth_is_not_obeyed(self):
        with self.server() as server:
            raw = socket.create_connection((HOST, server.port), timeout=10)
            reader = raw.makefile("rb")
            self.assertTrue(reader.readline().startswith(b"220"))
            raw.sendall(b"AUTH TLS\r\nUSER injected\r\n")
            self.assertTrue(reader.readline().startswith(b"234"))
            tls = self.context().wrap_socket(raw, server_hostname="localhost")
            tls.sendall(b"NOOP\r\n")
            self.assertTrue(tls.recv(100).startswith(b"200"))
            tls.close()

    def test_curl_with_ssl_reqd(self):
        with self.server() as server:
            base = "ftp://%s:%d/" % (HOST, server.port)
            data = os.urandom(100_000)
            (server.top / "up.bin").write_bytes(data)
            common = ["curl", "-sS", "--ssl-reqd", "-k", "-u", "%s:%s" % (USER, PASSWORD), "--max-time", "30"]
            subprocess.run(common + ["-T", str(server.top / "up.bin"), base + "in/up.bin", "--ftp-create-dirs"],
                           check=True, timeout=60)
            got = subprocess.run(common + [base + "in/up.bin"], check=True, capture_output=True, timeout=60).stdout
            self.assertEqual(got, data)
            listing = subprocess.run(common + [base + "in/"], check=True, capture_output=True, text=True,
                                     timeout=60).stdout
            self.assertIn("up.bin", listing)

    def test_unreadable_certificate_stops_the_start(self):
        result = subprocess.run([FTPD, "--root", str(self.keys), "--port", "0", "--anonymous-read-only",
                                 "--cert", str(self.keys / "missing.pem"), "--key", str(self.keys / "key.pem")],
                                capture_output=True, text=True, timeout=30)
        self.assertEqual(result.returncode, 1)
        self.assertIn("certificate", result.stderr)


class Curl(unittest.TestCase):
    def test_curl_commands(self):
        with Server() as server:
            base = "ftp://%s:%d/" % (HOST, server.port)
            auth = ["curl", "-sS", "-u", "%s:%s" % (USER, PASSWORD), "--max-time", "30"]
            data = os.urandom(250_000)
            up = server.top / "up.bin"
            up.write_bytes(data)

            def run(*args, **kw):
                return subprocess.run(auth + list(args), capture_output=True, timeout=60, **kw)

            self.assertEqual(run("-T", str(up), base + "a/b/up.bin", "--ftp-create-dirs").returncode, 0)
            self.assertEqual((server.root / "a/b/up.bin").read_bytes(), data)
            for mode in ([], ["--disable-epsv"], ["-P", "-"], ["-P", "-", "--disable-eprt"]):
                got = run(*mode, base + "a/b/up.bin")
                self.assertEqual(got.returncode, 0, (mode, got.stderr))
                self.assertEqual(got.stdout, data, mode)
            self.assertEqual(run("-r", "1000-1999", base + "a/b/up.bin").stdout, data[1000:2000])
            partial = server.top / "partial.bin"
            partial.write_bytes(data[:100_000])
            self.assertEqual(run("-C", "-", "-o", str(partial), base + "a/b/up.bin").returncode, 0)
            self.assertEqual(partial.read_bytes(), data)
            self.assertIn(b"up.bin", run(base + "a/b/").stdout)
            self.assertEqual(run("-l", base + "a/").stdout.split(), [b"b"])
            self.assertEqual(run("-Q", "-DELE a/b/up.bin", base).returncode, 0)
            self.assertFalse((server.root / "a/b/up.bin").exists())
            wrong = subprocess.run(["curl", "-sS", "-u", "%s:wrong" % USER, base], capture_output=True, timeout=60)
            self.assertEqual(wrong.returncode, 67)


class Load(unittest.TestCase):
    CLIENTS = 30

    def test_thirty_clients_at_once(self):
        with Server("--max-clients", "40", "--max-per-address", "40") as server:
            start = threading.Barrier(self.CLIENTS)
            results = {}

            def client(i):
                data = os.urandom(100_000 + i)
                try:
                    start.wait(timeout=30)
                    f = server.ftp()
                    stor(f, "client%02d.bin" % i, data)
                    results[i] = retr(f, "client%02d.bin" % i) == data
                    f.quit()
                except Exception as error:  # noqa: BLE001 - reported below
                    results[i] = repr(error)
                if results[i] is True:
                    results[i] = (server.root / ("client%02d.bin" % i)).read_bytes() == data

            began = time.monotonic()
            threads = [threading.Thread(target=client, args=(i,)) for i in range(self.CLIENTS)]
            for t in threads:
                t.start()
            for t in threads:
                t.join(timeout=90)
            self.assertEqual(results, {i: True for i in range(self.CLIENTS)})
            self.assertLess(time.monotonic() - began, 90)


class Lifecycle(unittest.TestCase):
    def test_signals_stop_cleanly(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            with Server() as server:
                f = server.ftp()
                self.assertEqual(server.stop(sig), 0)
                self.assertEqual(server.log()[-1], "FTP server stopped.")
                self.assertEqual(server.log()[0], "FTP server started.")
                f.close()

    def test_stop_during_an_upload_leaves_the_old_file(self):
        with Server() as server:
            old = b"old contents" * 100
            (server.root / "keep.bin").write_bytes(old)
            f = server.ftp()
            conn = f.transfercmd("STOR keep.bin")
            conn.sendall(os.urandom(200_000))
            self.assertEqual(server.stop(), 0)
            conn.close()
            f.close()
            self.assertEqual(entries(server.root), ["keep.bin"])
            self.assertEqual((server.root / "keep.bin").read_bytes(), old)

    def test_start_failures_are_told(self):
        with Server() as server:
            busy = subprocess.run([FTPD, "--root", str(server.root), "--port", str(server.port),
                                   "--anonymous-read-only"], capture_output=True, text=True, timeout=30)
            self.assertEqual(busy.returncode, 1)
            self.assertIn("in use", busy.stderr)
            nobody = subprocess.run([FTPD, "--root", str(server.root), "--port", "0"], capture_output=True,
                                    text=True, timeout=30)
            self.assertEqual(nobody.returncode, 1)
            self.assertIn("user name and password", nobody.stderr)
            usage = subprocess.run([FTPD, "--port", "0"], capture_output=True, text=True, timeout=30)
            self.assertEqual(usage.returncode, 2)

    def test_missing_root_is_created(self):
        with Server() as first:
            root = first.top / "new" / "served"
            with Server(root=root) as server:
                self.assertTrue(root.is_dir())
                server.ftp().quit()


if __name__ == "__main__":
    unittest.main()
