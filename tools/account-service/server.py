#!/usr/bin/env python3
"""Development account service for running and testing Brelmora.

Serves POST /login.php, /verify.php and /register.php with JSON bodies on 127.0.0.1 only.
Accounts live in SQLite; passwords are hashed with scrypt and a random salt; session tokens
are random, stored only as their SHA-256 digest, and expire, and a sign-in ends the account's
earlier sessions (the pages sign out locally only). Failed sign-ins are bounded per client
address and per account. Only the pages' origin may call it across origins. A fixed pool of
workers serves the connections, each with a socket timeout; more wait in the listen backlog.
"""

import argparse
import collections
import hashlib
import hmac
import json
import queue
import re
import secrets
import sqlite3
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, HTTPServer

SCRYPT_N = 2**14
SCRYPT_R = 8
SCRYPT_P = 1
TOKEN_LIFETIME_S = 7 * 24 * 3600
MAX_BODY = 64 * 1024
EMAIL_PATTERN = re.compile(r"^[^@\s]+@[^@\s]+\.[^@\s]+$")
PAGES_ORIGIN = "brelmora://localhost"
# Failed sign-ins allowed within the window, per account and per client address.
FAILURE_WINDOW_S = 15 * 60
MAX_FAILURES_PER_ACCOUNT = 10
MAX_FAILURES_PER_ADDRESS = 50
WORKERS = 16
BACKLOG = 128
SOCKET_TIMEOUT_S = 10.0
TOO_MANY_TRIES = "Trop de tentatives de connexion. Réessayez dans quelques minutes."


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
        """A new token for the account; its earlier tokens stop working."""
        token = secrets.token_urlsafe(32)
        with self._lock, self._db:
            self._db.execute("DELETE FROM sessions WHERE expires_at <= ?", (self._clock(),))
            self._db.execute("DELETE FROM sessions WHERE email = ?", (email,))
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


class FailureLimiter:
    """Failed sign-ins per key (an account, a client address) within a sliding window."""

    def __init__(self, limit, window, clock):
        self._limit = limit
        self._window = window
        self._clock = clock
        self._failures = collections.defaultdict(collections.deque)
        self._lock = threading.Lock()

    def _recent(self, key):
        times = self._failures[key]
        while times and times[0] <= self._clock() - self._window:
            times.popleft()
        if not times:
            del self._failures[key]
        return times

    def blocked(self, key):
        with self._lock:
            return len(self._recent(key)) >= self._limit

    def failed(self, key):
        with self._lock:
            self._recent(key)
            self._failures[key].append(self._clock())

    def clear(self, key):
        with self._lock:
            self._failures.pop(key, None)


class Limits:
    def __init__(self, clock):
        self.accounts = FailureLimiter(MAX_FAILURES_PER_ACCOUNT, FAILURE_WINDOW_S, clock)
        self.addresses = FailureLimiter(MAX_FAILURES_PER_ADDRESS, FAILURE_WINDOW_S, clock)


def user_record(email):
    return {"email": email}


def handle_login(store, body, limits=None, address=""):
    limits = limits or Limits(time.time)
    email, password = body.get("email"), body.get("password")
    if not isinstance(email, str) or not isinstance(password, str) or not email or not password:
        return 400, {"success": False, "message": "Adresse email et mot de passe requis"}
    email = email.strip().lower()
    # Refused unchecked while blocked, so that guessing costs the guesser the whole window.
    if limits.accounts.blocked(email) or limits.addresses.blocked(address):
        return 429, {"success": False, "message": TOO_MANY_TRIES}
    if not store.check_password(email, password):
        limits.accounts.failed(email)
        limits.addresses.failed(address)
        return 401, {"success": False, "message": "Adresse email ou mot de passe incorrect"}
    limits.accounts.clear(email)
    return 200, {
        "success": True,
        "token": store.open_session(email),
        "user": user_record(email),
        "message": "Connexion réussie",
    }


def handle_verify(store, body, limits=None, address=""):
    token = body.get("token")
    if not isinstance(token, str) or not token:
        return 400, {"success": False, "message": "Token manquant"}
    email = store.session_email(token)
    if email is None:
        return 401, {"success": False, "message": "Session invalide ou expirée"}
    return 200, {"success": True, "user": user_record(email), "message": "Accès autorisé"}


def handle_register(store, body, limits=None, address=""):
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


def make_handler(store, limits, timeout):
    class Handler(BaseHTTPRequestHandler):
        server_version = "BrelmoraAccounts/1"

        def setup(self):
            self.timeout = timeout  # a peer that stalls mid-request loses its worker after this
            super().setup()

        def _foreign(self):
            origin = self.headers.get("Origin")
            return origin is not None and origin != PAGES_ORIGIN

        def _cors(self):
            if self.headers.get("Origin") == PAGES_ORIGIN:
                self.send_header("Access-Control-Allow-Origin", PAGES_ORIGIN)
                self.send_header("Vary", "Origin")
                self.send_header("Access-Control-Allow-Methods", "POST, OPTIONS")
                self.send_header("Access-Control-Allow-Headers", "Content-Type")
                self.send_header("Access-Control-Max-Age", "600")

        def _answer(self, status, payload):
            data = json.dumps(payload, ensure_ascii=False).encode("utf-8")
            try:
                self.send_response(status)
                self._cors()
                self.send_header("Content-Type", "application/json; charset=utf-8")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)
            except OSError:  # the peer went away before its answer
                self.close_connection = True

        def do_OPTIONS(self):
            self.send_response(403 if self._foreign() else 204)
            self._cors()
            self.send_header("Content-Length", "0")
            self.end_headers()

        def do_POST(self):
            # A foreign page may still send a simple request without a preflight: refuse it
            # before it reaches an account.
            if self._foreign():
                self._answer(403, {"success": False, "message": "Origine non autorisée"})
                return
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
                raw = self.rfile.read(length)
            except OSError:  # the peer stalled past the timeout or went away
                self.close_connection = True
                return
            try:
                body = json.loads(raw.decode("utf-8"))
            except (UnicodeDecodeError, ValueError, RecursionError):
                body = None
            if not isinstance(body, dict):
                self._answer(400, {"success": False, "message": "Requête invalide"})
                return
            try:
                status, payload = route(store, body, limits, self.client_address[0])
            except Exception as error:  # keep the service up for the next request
                print(f"account-service: {self.path}: {error!r}", file=sys.stderr)
                status, payload = 500, {"success": False, "message": "Erreur interne du serveur"}
            self._answer(status, payload)

        def do_GET(self):
            self._answer(405, {"success": False, "message": "Méthode non autorisée"})

        def log_message(self, format, *args):  # noqa: A002 - the base class's name
            sys.stderr.write("account-service: %s\n" % (format % args))

    return Handler


class PooledHTTPServer(HTTPServer):
    """A fixed pool of workers; while all are busy and the hand-off queue is full, connections
    wait in the kernel's listen backlog instead of getting a thread each."""

    request_queue_size = BACKLOG

    def __init__(self, address, handler, workers=WORKERS):
        super().__init__(address, handler)
        self._queue = queue.Queue(maxsize=workers)
        self._workers = [threading.Thread(target=self._work, daemon=True) for _ in range(workers)]
        for worker in self._workers:
            worker.start()

    def _work(self):
        while True:
            item = self._queue.get()
            if item is None:
                return
            request, client_address = item
            try:
                self.finish_request(request, client_address)
            except Exception:
                self.handle_error(request, client_address)
            finally:
                self.shutdown_request(request)

    def process_request(self, request, client_address):
        self._queue.put((request, client_address))

    def server_close(self):
        super().server_close()
        for _ in self._workers:
            self._queue.put(None)


def make_server(port, db_path, clock=time.time, timeout=SOCKET_TIMEOUT_S, workers=WORKERS):
    store = AccountStore(db_path, clock)
    return PooledHTTPServer(("127.0.0.1", port), make_handler(store, Limits(clock), timeout),
                            workers)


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
