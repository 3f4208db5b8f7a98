"""Tests of the development account service over real HTTP on 127.0.0.1."""

import http.client
import json
import os
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import unittest
import unittest.mock

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import server  # noqa: E402


class Clock:
    def __init__(self):
        self.now = 1_700_000_000.0

    def __call__(self):
        return self.now


class ServiceCase(unittest.TestCase):
    server_options = {}

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.db = os.path.join(self.tmp.name, "accounts.sqlite")
        self.clock = Clock()
        self.server = server.make_server(0, self.db, self.clock, **self.server_options)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def tearDown(self):
        self.server.shutdown()
        self.server.server_close()
        self.tmp.cleanup()

    def request(self, method, path, body=None, raw=None, headers=None):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        data = raw if raw is not None else (None if body is None else json.dumps(body))
        all_headers = {"Content-Type": "application/json"}
        all_headers.update(headers or {})
        conn.request(method, path, body=data, headers=all_headers)
        response = conn.getresponse()
        text = response.read().decode("utf-8")
        conn.close()
        payload = json.loads(text) if text else None
        return response.status, dict(response.getheaders()), payload

    def exchange(self, data):
        """Sends raw bytes, then an end of stream, and reads the answer to the end: status,
        headers, parsed body."""
        with socket.create_connection(("127.0.0.1", self.port), timeout=10) as peer:
            peer.sendall(data)
            peer.shutdown(socket.SHUT_WR)
            received = b""
            while chunk := peer.recv(65536):
                received += chunk
        head, _, body = received.partition(b"\r\n\r\n")
        lines = head.decode("latin-1").split("\r\n")
        headers = dict(line.split(": ", 1) for line in lines[1:])
        return int(lines[0].split(" ")[1]), headers, json.loads(body) if body else None

    def in_parallel(self, count, path, body):
        """The statuses of `count` identical POST requests sent at once."""
        statuses = []
        lock = threading.Lock()

        def one():
            status = self.request("POST", path, body)[0]
            with lock:
                statuses.append(status)

        threads = [threading.Thread(target=one) for _ in range(count)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join(60)
        return statuses

    def register(self, email="ana@example.org", password="secret1", confirm=None):
        return self.request(
            "POST",
            "/register.php",
            {"email": email, "password": password, "confirm_password": confirm or password},
        )[2]

    def login(self, email="ana@example.org", password="secret1"):
        return self.request("POST", "/login.php", {"email": email, "password": password})[2]

class AccountServiceTest(ServiceCase):
    def test_register_login_verify(self):
        answer = self.register()
        self.assertTrue(answer["success"])
        self.assertIsInstance(answer["message"], str)

        answer = self.login()
        self.assertTrue(answer["success"])
        self.assertEqual(answer["user"]["email"], "ana@example.org")
        token = answer["token"]

        answer = self.request("POST", "/verify.php", {"token": token})[2]
        self.assertEqual(answer["success"], True)
        self.assertEqual(answer["user"], {"email": "ana@example.org"})

    def test_registration_refusals(self):
        self.assertTrue(self.register()["success"])
        cases = [
            ("duplicate address", dict()),
            ("bad address", dict(email="not-an-address")),
            ("short password", dict(email="bo@example.org", password="12345")),
            ("different passwords", dict(email="bo@example.org", confirm="other12")),
        ]
        for name, fields in cases:
            with self.subTest(name):
                answer = self.register(**fields)
                self.assertFalse(answer["success"])
                self.assertTrue(answer["message"])

    def test_wrong_password_and_unknown_account(self):
        self.register()
        for email, password in [("ana@example.org", "wrong12"), ("nobody@example.org", "secret1")]:
            with self.subTest(email):
                answer = self.login(email, password)
                self.assertFalse(answer["success"])
                self.assertNotIn("token", answer)
                self.assertTrue(answer["message"])

    def test_tokens_expire_and_unknown_tokens_fail(self):
        self.register()
        token = self.login()["token"]
        self.clock.now += server.TOKEN_LIFETIME_S + 1
        self.assertFalse(self.request("POST", "/verify.php", {"token": token})[2]["success"])
        self.assertFalse(self.request("POST", "/verify.php", {"token": "forged"})[2]["success"])

    def test_secrets_are_not_stored_in_the_clear(self):
        self.register()
        token = self.login()["token"]
        db = sqlite3.connect(self.db)
        dump = "\n".join(db.iterdump())
        db.close()
        self.assertNotIn("secret1", dump)
        self.assertNotIn(token, dump)

    def test_a_sign_in_ends_the_earlier_sessions(self):
        self.register()
        first = self.login()["token"]
        second = self.login()["token"]
        self.assertFalse(self.request("POST", "/verify.php", {"token": first})[2]["success"])
        self.assertTrue(self.request("POST", "/verify.php", {"token": second})[2]["success"])

    def test_failed_sign_ins_are_bounded_per_account(self):
        self.register()
        for _ in range(server.MAX_FAILURES_PER_ACCOUNT):
            self.assertEqual(self.request("POST", "/login.php",
                                          {"email": "ana@example.org", "password": "wrong12"})[0],
                             401)
        # Past the bound even the right password is refused, unchecked, until the window ends.
        status, _, answer = self.request("POST", "/login.php",
                                         {"email": "ana@example.org", "password": "secret1"})
        self.assertEqual((status, answer["message"]), (429, server.TOO_MANY_TRIES))
        self.assertNotIn("token", answer)
        self.clock.now += server.FAILURE_WINDOW_S + 1
        self.assertTrue(self.login()["success"])

    def test_failed_sign_ins_are_bounded_per_address(self):
        self.register()
        for i in range(server.MAX_FAILURES_PER_ADDRESS):
            self.login(f"guess{i}@example.org", "secret1")
        status, _, answer = self.request("POST", "/login.php",
                                         {"email": "ana@example.org", "password": "secret1"})
        self.assertEqual((status, answer["message"]), (429, server.TOO_MANY_TRIES))

    def test_only_the_pages_origin_may_call_across_origins(self):
        self.register()
        for origin in ["https://evil.example", "null", "brelmora://localhost.evil"]:
            with self.subTest(origin):
                status, headers, _ = self.request("OPTIONS", "/login.php",
                                                  headers={"Origin": origin})
                self.assertEqual(status, 403)
                self.assertNotIn("Access-Control-Allow-Origin", headers)
                # A simple request skips the preflight: refused before any account is tried.
                status, headers, answer = self.request(
                    "POST", "/login.php", {"email": "ana@example.org", "password": "secret1"},
                    headers={"Origin": origin, "Content-Type": "text/plain"})
                self.assertEqual(status, 403)
                self.assertNotIn("token", answer)
                self.assertNotIn("Access-Control-Allow-Origin", headers)

    def test_cors_preflight_and_answers(self):
        origin = "brelmora://localhost"
        status, headers, _ = self.request("OPTIONS", "/login.php", headers={"Origin": origin})
        self.assertEqual(status, 204)
        self.assertEqual(headers["Access-Control-Allow-Origin"], origin)
        self.assertIn("POST", headers["Access-Control-Allow-Methods"])
        self.assertIn("Content-Type", headers["Access-Control-Allow-Headers"])

        _, headers, _ = self.request("POST", "/login.php", {}, headers={"Origin": origin})
        self.assertEqual(headers["Access-Control-Allow-Origin"], origin)

    def test_bad_bodies_get_a_json_refusal(self):
        cases = [("not JSON", "{oops"), ("not an object", "[1]"), ("bad UTF-8", b"\xff"),
                 ("deep", "[" * 50000 + "]" * 50000), ("deep and cut", "{\"a\":" * 20000)]
        for name, raw in cases:
            with self.subTest(name):
                status, _, answer = self.request("POST", "/login.php", raw=raw)
                self.assertEqual(status, 400)
                self.assertEqual(answer["success"], False)
                self.assertTrue(answer["message"])
    def test_text_that_is_not_unicode_is_refused_as_json(self):
        cases = [
            ("/login.php", b'{"email": "\\ud800@example.org", "password": "secret1"}'),
            ("/login.php", b'{"email": "ana@example.org", "password": "\\udfff"}'),
            ("/register.php", b'{"email": "\\ud800@example.org", "password": "secret1",'
                              b' "confirm_password": "secret1"}'),
            ("/verify.php", b'{"token": "\\ud83d"}'),
            ("/verify.php", b'{"token": "t", "\\udc00": 1}'),
        ]
        for path, raw in cases:
            with self.subTest(path=path, raw=raw):
                status, headers, answer = self.request("POST", path, raw=raw)
                self.assertEqual(status, 400)
                self.assertTrue(headers["Content-Type"].startswith("application/json"))
                self.assertEqual(answer, {"success": False, "message": server.INVALID_REQUEST})
        # Nothing was stored, and a real sign-in still works.
        self.assertTrue(self.register()["success"])
        self.assertTrue(self.login()["success"])

    def test_other_methods_are_refused_as_json(self):
        for method in ["GET", "PUT", "DELETE", "PATCH", "HEAD", "BREW"]:
            with self.subTest(method):
                status, headers, answer = self.request(method, "/login.php", {"email": "a"})
                self.assertEqual(status, 405)
                self.assertEqual(headers["Allow"], "POST, OPTIONS")
                self.assertTrue(headers["Content-Type"].startswith("application/json"))
                if method == "HEAD":
                    self.assertIsNone(answer)  # a HEAD answer has headers only
                else:
                    self.assertEqual(answer["success"], False)
                    self.assertTrue(answer["message"])

    def test_unreadable_requests_are_refused_as_json(self):
        post = b"POST /verify.php HTTP/1.1\r\n"
        cases = [
            ("no request line", b"\r\n\r\n", 400),
            ("garbage", b"GARBAGE\r\n\r\n", 400),
            ("unknown version", b"POST /verify.php HTTP/9\r\n\r\n", 400),
            ("header without colon", post + b"Host\r\n\r\n", 400),
            ("space before colon", post + b"Content-Length : 2\r\n\r\n{}", 400),
            ("line too long", post + b"X-Long: " + b"a" * 20000 + b"\r\n\r\n", 431),
            ("too many headers", post + b"X-A: 1\r\n" * 200 + b"\r\n", 431),
            ("length not a number", post + b"Content-Length: ab\r\n\r\n", 400),
            ("negative length", post + b"Content-Length: -1\r\n\r\n", 400),
            ("two lengths", post + b"Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}", 400),
            ("chunked", post + b"Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n", 400),
            ("body too large", post + b"Content-Length: 70000\r\n\r\n" + b" " * 70000, 400),
            ("body cut short", post + b"Content-Length: 50\r\n\r\n{}", 400),
            ("unknown path", b"POST /admin.php HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}", 404),
        ]
        for name, raw, expected in cases:
            with self.subTest(name):
                status, headers, answer = self.exchange(raw)
                self.assertEqual(status, expected)
                self.assertTrue(headers["Content-Type"].startswith("application/json"))
                self.assertEqual(answer["success"], False)
                self.assertTrue(answer["message"])

    def test_parallel_wrong_passwords_are_checked_no_more_than_the_bound(self):
        self.register()
        statuses = self.in_parallel(200, "/login.php",
                                    {"email": "ana@example.org", "password": "wrong12"})
        # Each 401 is a password that was checked.
        self.assertEqual(statuses.count(401), server.MAX_FAILURES_PER_ACCOUNT)
        self.assertEqual(statuses.count(429), 200 - server.MAX_FAILURES_PER_ACCOUNT)

    @unittest.mock.patch.object(server, "MAX_FAILURES_PER_ACCOUNT", 3)
    @unittest.mock.patch.object(server, "MAX_FAILURES_PER_ADDRESS", 5)
    def test_a_right_password_gives_its_attempt_back(self):
        self.register()
        # Counted when they start, sign-ins that succeed still never add up to a bound.
        for _ in range(server.MAX_FAILURES_PER_ADDRESS + 2):
            self.assertTrue(self.login()["success"])
        for _ in range(server.MAX_FAILURES_PER_ACCOUNT - 1):
            self.assertFalse(self.login(password="wrong12")["success"])
        self.assertTrue(self.login()["success"])
        for _ in range(server.MAX_FAILURES_PER_ACCOUNT):
            self.assertFalse(self.login(password="wrong12")["success"])
        self.assertEqual(self.request("POST", "/login.php",
                                      {"email": "ana@example.org", "password": "secret1"})[0], 429)

    @unittest.skipUnless(hasattr(os, "geteuid") and os.geteuid() == 0,
                         "connecting as a second local user needs root")
    @unittest.mock.patch.object(server, "MAX_FAILURES_PER_ADDRESS", 5)
    def test_one_local_users_failures_do_not_block_another(self):
        self.register()
        guesser = (
            "import http.client, json\n"
            f"for i in range({server.MAX_FAILURES_PER_ADDRESS + 1}):\n"
            f"    c = http.client.HTTPConnection('127.0.0.1', {self.port}, timeout=10)\n"
            "    c.request('POST', '/login.php', json.dumps("
            "{'email': f'guess{i}@example.org', 'password': 'secret1'}))\n"
            "    print(c.getresponse().status)\n"
        )
        done = subprocess.run([sys.executable, "-c", guesser], user=65534, group=65534,
                              extra_groups=[], cwd="/", capture_output=True, text=True,
                              timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        statuses = [int(line) for line in done.stdout.split()]
        # The guesser is bounded as one client; this user, on the same address, is not.
        self.assertEqual(statuses, [401] * server.MAX_FAILURES_PER_ADDRESS + [429])
        self.assertTrue(self.login()["success"])


class Trickle:
    """Peers that open a request and then send one header line at a time, each well within any
    per-read timeout, and never finish it."""

    def __init__(self, port, count, every):
        self.peers = []
        for _ in range(count):
            peer = socket.create_connection(("127.0.0.1", port), timeout=10)
            peer.sendall(b"POST /login.php HTTP/1.1\r\n")
            self.peers.append(peer)
        self._every = every
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        while not self._stop.wait(self._every):
            for peer in self.peers:
                try:
                    peer.sendall(b"X-Slow: 1\r\n")
                except OSError:
                    pass  # cut by the server

    def close(self):
        self._stop.set()
        self._thread.join(10)
        for peer in self.peers:
            peer.close()


class LoadTest(ServiceCase):
    """Bounded floods on 127.0.0.1: every request answered, no thread per stalled peer."""

    # Longer than the tests, so that no slow peer is cut while they run.
    server_options = {"deadline": 60, "workers": 4}

    def test_simultaneous_requests_are_all_answered(self):
        self.assertEqual(self.in_parallel(200, "/verify.php", {"token": "forged"}), [401] * 200)

    def test_slow_peers_hold_off_no_one_and_hold_no_thread_each(self):
        before = threading.active_count()
        stalled = []
        for _ in range(50):
            peer = socket.create_connection(("127.0.0.1", self.port), timeout=10)
            peer.sendall(b"POST /login.php HTTP/1.1\r\nContent-Length: 100\r\n\r\n{")
            stalled.append(peer)
        trickle = Trickle(self.port, 32, every=0.2)
        self.addCleanup(trickle.close)
        try:
            # Answered while every slow peer is still connected and waiting.
            self.assertEqual(self.request("POST", "/verify.php", {"token": "forged"})[0], 401)
            for peer in stalled + trickle.peers:
                peer.setblocking(False)
                with self.assertRaises(BlockingIOError):
                    peer.recv(1)
            # The trickle's own thread, and at most the pool's.
            self.assertLessEqual(threading.active_count(), before + 1 + 4)
        finally:
            for peer in stalled:
                peer.close()


class DeadlineTest(ServiceCase):
    server_options = {"deadline": 1.0}

    def read_to_end(self, peer):
        peer.settimeout(20)
        received = b""
        while chunk := peer.recv(65536):
            received += chunk
        return received

    def test_a_request_not_finished_in_time_is_answered_408_and_closed(self):
        trickle = Trickle(self.port, 1, every=0.1)
        self.addCleanup(trickle.close)
        stalled = socket.create_connection(("127.0.0.1", self.port), timeout=10)
        self.addCleanup(stalled.close)
        stalled.sendall(b"POST /login.php HTTP/1.1\r\nContent-Length: 100\r\n\r\n{")
        for peer in [trickle.peers[0], stalled]:
            head, _, body = self.read_to_end(peer).partition(b"\r\n\r\n")
            self.assertTrue(head.startswith(b"HTTP/1.1 408 "))
            self.assertIn(b"Content-Type: application/json", head)
            self.assertEqual(json.loads(body)["success"], False)


if __name__ == "__main__":
    unittest.main()
