"""Tests of the development account service over real HTTP on 127.0.0.1."""

import http.client
import json
import os
import sqlite3
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import server  # noqa: E402


class Clock:
    def __init__(self):
        self.now = 1_700_000_000.0

    def __call__(self):
        return self.now


class AccountServiceTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.db = os.path.join(self.tmp.name, "accounts.sqlite")
        self.clock = Clock()
        self.server = server.make_server(0, self.db, self.clock)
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
        for name, raw in [("not JSON", "{oops"), ("not an object", "[1]"), ("bad UTF-8", b"\xff")]:
            with self.subTest(name):
                status, _, answer = self.request("POST", "/login.php", raw=raw)
                self.assertEqual(status, 400)
                self.assertEqual(answer["success"], False)
                self.assertTrue(answer["message"])


if __name__ == "__main__":
    unittest.main()
