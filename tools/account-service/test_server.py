"""Tests of the development account service over real HTTP on 127.0.0.1."""

import http.client
import json
import os
import socket
import sqlite3
import sys
import tempfile
import threading
import time
import unittest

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



class LoadTest(ServiceCase):
    """Bounded floods on 127.0.0.1: every request answered, no thread per stalled peer."""

    server_options = {"timeout": 0.5, "workers": 4}

    def test_simultaneous_requests_are_all_answered(self):
        statuses = []
        lock = threading.Lock()

        def one():
            status = self.request("POST", "/verify.php", {"token": "forged"})[0]
            with lock:
                statuses.append(status)

        threads = [threading.Thread(target=one) for _ in range(200)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join(30)
        self.assertEqual(statuses, [401] * 200)

    def test_stalled_peers_hold_no_thread_each_and_time_out(self):
        before = threading.active_count()
        stalled = []
        for _ in range(50):
            peer = socket.create_connection(("127.0.0.1", self.port), timeout=5)
            peer.sendall(b"POST /login.php HTTP/1.1\r\nContent-Length: 100\r\n\r\n{")
            stalled.append(peer)
        time.sleep(0.2)
        self.assertLessEqual(threading.active_count(), before)
        # Served once the stalled peers have timed out, a few workers at a time.
        started = time.monotonic()
        self.assertEqual(self.request("POST", "/verify.php", {"token": "forged"})[0], 401)
        self.assertLess(time.monotonic() - started, 15)
        for peer in stalled:
            peer.close()


if __name__ == "__main__":
    unittest.main()
