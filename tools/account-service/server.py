#!/usr/bin/env python3
"""Development account service for running and testing Brelmora.

Serves POST /login.php, /verify.php and /register.php with JSON bodies on 127.0.0.1 only.
Accounts live in SQLite; passwords are hashed with scrypt and a random salt; session tokens
are random, stored only as their SHA-256 digest, and expire.
"""

import argparse
import hashlib
import hmac
import json
import re
import secrets
import sqlite3
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

SCRYPT_N = 2**14
SCRYPT_R = 8
SCRYPT_P = 1
TOKEN_LIFETIME_S = 7 * 24 * 3600
MAX_BODY = 64 * 1024
EMAIL_PATTERN = re.compile(r"^[^@\s]+@[^@\s]+\.[^@\s]+$")


def hash_password(password, salt=None):
    salt = salt if salt is not None else secrets.token_bytes(16)
    digest = hashlib.scrypt(
        password.encode("utf-8"), salt=salt, n=SCRYPT_N, r=SCRYPT_R, p=SCRYPT_P, dklen=32
    )
    return salt, digest


def token_digest(token):
    return hashlib.sha256(token.encode("utf-8")).hexdigest()


class AccountStore:
    def __init__(self, path, clock=time.time):
        self._db = sqlite3.connect(path, check_same_thread=False)
        self._lock = threading.Lock()
        self._clock = clock
        with self._lock, self._db:
            self._db.execute(
                "CREATE TABLE IF NOT EXISTS accounts ("
                " email TEXT PRIMARY KEY, salt BLOB NOT NULL, hash BLOB NOT NULL,"
                " created_at REAL NOT NULL)"
            )
            self._db.execute(
                "CREATE TABLE IF NOT EXISTS sessions ("
                " digest TEXT PRIMARY KEY, email TEXT NOT NULL, expires_at REAL NOT NULL)"
            )

    def register(self, email, password):
        salt, digest = hash_password(password)
        try:
            with self._lock, self._db:
                self._db.execute(
                    "INSERT INTO accounts (email, salt, hash, created_at) VALUES (?, ?, ?, ?)",
                    (email, salt, digest, self._clock()),
                )
        except sqlite3.IntegrityError:
            return False
        return True

    def check_password(self, email, password):
        with self._lock:
            row = self._db.execute(
                "SELECT salt, hash FROM accounts WHERE email = ?", (email,)
            ).fetchone()
        if row is None:
            # Same work as a real check, so an unknown address answers no faster.
            hash_password(password)
            return False
        _, digest = hash_password(password, row[0])
        return hmac.compare_digest(digest, row[1])

    def open_session(self, email):
        token = secrets.token_urlsafe(32)
        with self._lock, self._db:
            self._db.execute("DELETE FROM sessions WHERE expires_at <= ?", (self._clock(),))
            self._db.execute(
                "INSERT INTO sessions (digest, email, expires_at) VALUES (?, ?, ?)",
                (token_digest(token), email, self._clock() + TOKEN_LIFETIME_S),
            )
        return token

    def session_email(self, token):
        with self._lock:
            row = self._db.execute(
                "SELECT email, expires_at FROM sessions WHERE digest = ?", (token_digest(token),)
            ).fetchone()
        if row is None or row[1] <= self._clock():
            return None
        return row[0]


def user_record(email):
    return {"email": email}


def handle_login(store, body):
    email, password = body.get("email"), body.get("password")
    if not isinstance(email, str) or not isinstance(password, str) or not email or not password:
        return 400, {"success": False, "message": "Adresse email et mot de passe requis"}
    email = email.strip().lower()
    if not store.check_password(email, password):
        return 401, {"success": False, "message": "Adresse email ou mot de passe incorrect"}
    return 200, {
        "success": True,
        "token": store.open_session(email),
        "user": user_record(email),
        "message": "Connexion réussie",
    }


def handle_verify(store, body):
    token = body.get("token")
    if not isinstance(token, str) or not token:
        return 400, {"success": False, "message": "Token manquant"}
    email = store.session_email(token)
    if email is None:
        return 401, {"success": False, "message": "Session invalide ou expirée"}
    return 200, {"success": True, "user": user_record(email), "message": "Accès autorisé"}


def handle_register(store, body):
    email = body.get("email")
    password = body.get("password")
    confirm = body.get("confirm_password")
    if not all(isinstance(v, str) for v in (email, password, confirm)):
        return 400, {"success": False, "message": "Tous les champs sont requis"}
    email = email.strip().lower()
    if not EMAIL_PATTERN.match(email):
        return 400, {"success": False, "message": "Adresse email invalide"}
    if len(password) < 6:
        return 400, {
            "success": False,
            "message": "Le mot de passe doit contenir au moins 6 caractères",
        }
    if password != confirm:
        return 400, {"success": False, "message": "Les mots de passe ne correspondent pas"}
    if not store.register(email, password):
        return 409, {"success": False, "message": "Un compte existe déjà avec cette adresse email"}
    return 200, {
        "success": True,
        "message": "Compte créé avec succès ! Vous pouvez maintenant vous connecter.",
    }


ROUTES = {"/login.php": handle_login, "/verify.php": handle_verify, "/register.php": handle_register}


def make_handler(store):
    class Handler(BaseHTTPRequestHandler):
        server_version = "BrelmoraAccounts/1"

        def _cors(self):
            origin = self.headers.get("Origin")
            self.send_header("Access-Control-Allow-Origin", origin or "*")
            if origin:
                self.send_header("Vary", "Origin")
            self.send_header("Access-Control-Allow-Methods", "POST, OPTIONS")
            self.send_header("Access-Control-Allow-Headers", "Content-Type")
            self.send_header("Access-Control-Max-Age", "600")

        def _answer(self, status, payload):
            data = json.dumps(payload, ensure_ascii=False).encode("utf-8")
            self.send_response(status)
            self._cors()
            self.send_header("Content-Type", "application/json; charset=utf-8")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def do_OPTIONS(self):
            self.send_response(204)
            self._cors()
            self.send_header("Content-Length", "0")
            self.end_headers()

        def do_POST(self):
            route = ROUTES.get(self.path.split("?", 1)[0])
            if route is None:
                self._answer(404, {"success": False, "message": "Ressource introuvable"})
                return
            try:
                length = int(self.headers.get("Content-Length") or "0")
            except ValueError:
                length = -1
            if length < 0 or length > MAX_BODY:
                self._answer(400, {"success": False, "message": "Requête invalide"})
                return
            try:
                body = json.loads(self.rfile.read(length).decode("utf-8"))
            except (UnicodeDecodeError, json.JSONDecodeError):
                body = None
            if not isinstance(body, dict):
                self._answer(400, {"success": False, "message": "Requête invalide"})
                return
            try:
                status, payload = route(store, body)
            except Exception as error:  # keep the service up for the next request
                print(f"account-service: {self.path}: {error!r}", file=sys.stderr)
                status, payload = 500, {"success": False, "message": "Erreur interne du serveur"}
            self._answer(status, payload)

        def do_GET(self):
            self._answer(405, {"success": False, "message": "Méthode non autorisée"})

        def log_message(self, format, *args):  # noqa: A002 - the base class's name
            sys.stderr.write("account-service: %s\n" % (format % args))

    return Handler


def make_server(port, db_path, clock=time.time):
    store = AccountStore(db_path, clock)
    server = ThreadingHTTPServer(("127.0.0.1", port), make_handler(store))
    server.daemon_threads = True
    return server


def main(argv=None):
    parser = argparse.ArgumentParser(description="Brelmora development account service")
    parser.add_argument("--port", type=int, default=8787)
    parser.add_argument("--db", required=True, help="SQLite file of the accounts")
    args = parser.parse_args(argv)
    server = make_server(args.port, args.db)
    print(f"account-service: listening on http://127.0.0.1:{server.server_address[1]}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
