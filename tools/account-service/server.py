#!/usr/bin/env python3
"""Development account service for running and testing Brelmora.

Serves POST /login.php, /verify.php and /register.php with JSON bodies on 127.0.0.1 only.
Accounts live in SQLite; passwords are hashed with scrypt and a random salt; session tokens
are random, stored only as their SHA-256 digest, and expire, and a sign-in ends the account's
earlier sessions (the pages sign out locally only). Sign-in attempts are bounded per account
and per client (per local user on loopback). Only the pages' origin may call it across
origins. One event loop serves the connections, each with a deadline for its whole request;
the slow work runs on a pool of threads. Every answer, errors included, is a JSON object.
"""

import argparse
import asyncio
import collections
import concurrent.futures
import hashlib
import hmac
import ipaddress
import json
import re
import secrets
import socket
import sqlite3
import sys
import threading
import time
from email.utils import formatdate
from http import HTTPStatus

SCRYPT_N = 2**14
SCRYPT_R = 8
SCRYPT_P = 1
TOKEN_LIFETIME_S = 7 * 24 * 3600
MAX_BODY = 64 * 1024
EMAIL_PATTERN = re.compile(r"^[^@\s]+@[^@\s]+\.[^@\s]+$")
PAGES_ORIGIN = "brelmora://localhost"
# Failed sign-ins allowed within the window, per account and per client.
FAILURE_WINDOW_S = 15 * 60
MAX_FAILURES_PER_ACCOUNT = 10
MAX_FAILURES_PER_ADDRESS = 50
WORKERS = 16
BACKLOG = 128
# From accept to the last byte of the request, however the peer spreads its bytes out.
REQUEST_DEADLINE_S = 10.0
MAX_LINE = 8 * 1024
MAX_HEADERS = 100
TOKEN = re.compile(r"[!#$%&'*+.^_`|~0-9A-Za-z-]+")
DIGITS = re.compile(r"[0-9]{1,9}")
ALLOW = "POST, OPTIONS"
SERVER_NAME = "BrelmoraAccounts/1"
INVALID_REQUEST = "Requête invalide"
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


class Limits:
    """Sign-in attempts per account and per client within a sliding window. An attempt counts
    from the moment it is let through, before its password is checked, so that parallel guesses
    cannot all pass the bound before any of them is counted; a sign-in that succeeds gives its
    attempt back."""

    def __init__(self, clock):
        self._clock = clock
        self._lock = threading.Lock()
        self._accounts = {}
        self._clients = {}

    def _count(self, table, key):
        times = table.get(key)
        if times is None:
            return 0
        while times and times[0] <= self._clock() - FAILURE_WINDOW_S:
            times.popleft()
        if not times:
            del table[key]
        return len(times)

    def begin(self, email, client):
        """Counts an attempt on the account (and for the client, when it is known), or refuses
        it when either is at its bound."""
        bounds = [(self._accounts, email, MAX_FAILURES_PER_ACCOUNT)]
        if client is not None:
            bounds.append((self._clients, client, MAX_FAILURES_PER_ADDRESS))
        with self._lock:
            if any(self._count(table, key) >= limit for table, key, limit in bounds):
                return False
            now = self._clock()
            for table, key, _ in bounds:
                table.setdefault(key, collections.deque()).append(now)
            return True

    def succeeded(self, email, client):
        with self._lock:
            self._accounts.pop(email, None)
            times = self._clients.get(client) if client is not None else None
            if times:
                times.pop()  # this attempt's, or one just as recent


def _hex_address(address):
    ip, port = address[:2]
    return "%08X:%04X" % (int.from_bytes(socket.inet_aton(ip), sys.byteorder), port)


def loopback_owner(peer, local):
    """The user owning the peer's end of a loopback TCP connection, from the kernel's table."""
    wanted = (_hex_address(peer), _hex_address(local))
    try:
        with open("/proc/net/tcp", encoding="ascii") as table:
            next(table)
            for row in table:
                fields = row.split()
                if (fields[1], fields[2]) == wanted:
                    return int(fields[7])
    except (OSError, ValueError, IndexError, StopIteration):
        pass
    return None


def client_key(peer, local):
    """Whose failed sign-ins a connection counts toward: its address, except on loopback, where
    every local user shares the address and the key is the user owning the peer's socket
    (None, and no client bound, when that cannot be found)."""
    if not ipaddress.ip_address(peer[0]).is_loopback:
        return peer[0]
    owner = loopback_owner(peer, local)
    return None if owner is None else f"uid {owner}"


def user_record(email):
    return {"email": email}


def handle_login(store, body, limits, client=lambda: None):
    email, password = body.get("email"), body.get("password")
    if not isinstance(email, str) or not isinstance(password, str) or not email or not password:
        return 400, {"success": False, "message": "Adresse email et mot de passe requis"}
    email = email.strip().lower()
    who = client()
    # Refused unchecked while at the bound, so that guessing costs the guesser the whole window.
    if not limits.begin(email, who):
        return 429, {"success": False, "message": TOO_MANY_TRIES}
    if not store.check_password(email, password):
        return 401, {"success": False, "message": "Adresse email ou mot de passe incorrect"}
    limits.succeeded(email, who)
    return 200, {
        "success": True,
        "token": store.open_session(email),
        "user": user_record(email),
        "message": "Connexion réussie",
    }


def handle_verify(store, body, limits, client=lambda: None):
    token = body.get("token")
    if not isinstance(token, str) or not token:
        return 400, {"success": False, "message": "Token manquant"}
    email = store.session_email(token)
    if email is None:
        return 401, {"success": False, "message": "Session invalide ou expirée"}
    return 200, {"success": True, "user": user_record(email), "message": "Accès autorisé"}


def handle_register(store, body, limits, client=lambda: None):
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


class Refusal(Exception):
    """A request answered with an error before it reaches a route."""

    def __init__(self, status, message, headers=None):
        super().__init__(message)
        self.answer = (status, {"success": False, "message": message}, headers or {})


class PeerGone(Exception):
    """The peer closed the connection before sending a request."""


class Request:
    def __init__(self, method, path, headers, body):
        self.method, self.path, self.headers, self.body = method, path, headers, body


async def read_line(reader):
    try:
        line = await reader.readuntil(b"\n")
    except asyncio.LimitOverrunError:
        raise Refusal(431, INVALID_REQUEST) from None
    except asyncio.IncompleteReadError as cut:
        if not cut.partial:
            raise PeerGone() from None
        raise Refusal(400, INVALID_REQUEST) from None
    return line.rstrip(b"\r\n").decode("latin-1")


async def read_request(reader):
    parts = (await read_line(reader)).split(" ")
    if (len(parts) != 3 or not TOKEN.fullmatch(parts[0]) or not parts[1].startswith("/")
            or parts[2] not in ("HTTP/1.0", "HTTP/1.1")):
        raise Refusal(400, INVALID_REQUEST)
    headers = {}
    for _ in range(MAX_HEADERS + 1):
        try:
            line = await read_line(reader)
        except PeerGone:
            raise Refusal(400, INVALID_REQUEST) from None
        if not line:
            break
        name, colon, value = line.partition(":")
        if not colon or not TOKEN.fullmatch(name):
            raise Refusal(400, INVALID_REQUEST)
        name, value = name.lower(), value.strip(" \t")
        if name == "content-length" and headers.get(name, value) != value:
            raise Refusal(400, INVALID_REQUEST)
        headers[name] = value
    else:
        raise Refusal(431, INVALID_REQUEST)
    # Only bodies with a length are read (the pages' requests have one).
    length = headers.get("content-length", "0")
    if "transfer-encoding" in headers or not DIGITS.fullmatch(length) or int(length) > MAX_BODY:
        raise Refusal(400, INVALID_REQUEST)
    try:
        body = await reader.readexactly(int(length))
    except asyncio.IncompleteReadError:
        raise Refusal(400, INVALID_REQUEST) from None
    return Request(parts[0], parts[1].split("?", 1)[0], headers, body)


def parse_body(raw):
    """The body's JSON object, or None. Text that cannot be written back as UTF-8 (a lone
    surrogate escape) is refused here, before it reaches the database or a digest."""
    try:
        body = json.loads(raw.decode("utf-8"))
        json.dumps(body, ensure_ascii=False).encode("utf-8")
    except (UnicodeError, ValueError, RecursionError):
        return None
    return body if isinstance(body, dict) else None


def encode_answer(status, payload, headers, head_only):
    data = b"" if payload is None else json.dumps(payload, ensure_ascii=False).encode("utf-8")
    lines = [
        f"HTTP/1.1 {status} {HTTPStatus(status).phrase}",
        f"Server: {SERVER_NAME}",
        f"Date: {formatdate(usegmt=True)}",
        "Connection: close",
    ]
    lines += [f"{name}: {value}" for name, value in headers.items()]
    if payload is not None:
        lines += ["Content-Type: application/json; charset=utf-8", f"Content-Length: {len(data)}"]
    head = ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1")
    return head if head_only else head + data


def cors_headers(request):
    if request is None or request.headers.get("origin") != PAGES_ORIGIN:
        return {}
    return {
        "Access-Control-Allow-Origin": PAGES_ORIGIN,
        "Vary": "Origin",
        "Access-Control-Allow-Methods": "POST, OPTIONS",
        "Access-Control-Allow-Headers": "Content-Type",
        "Access-Control-Max-Age": "600",
    }


class AccountServer:
    """One event loop reads and answers every connection, so a slow peer holds a coroutine, not
    a worker, and each connection has a deadline from accept for its whole request; password
    checks and database work run on a small pool of threads. Each connection carries one
    request; every answer, errors included, is a JSON object."""

    def __init__(self, port, store, limits, deadline=REQUEST_DEADLINE_S, workers=WORKERS):
        self._store, self._limits, self._deadline = store, limits, deadline
        self._socket = socket.create_server(("127.0.0.1", port), backlog=BACKLOG)
        self.server_address = self._socket.getsockname()
        self._pool = concurrent.futures.ThreadPoolExecutor(workers, "account-service")
        self._loop = None
        self._stop = None
        self._running = threading.Event()
        self._stopped = threading.Event()

    def serve_forever(self):
        try:
            asyncio.run(self._serve())
        finally:
            self._stopped.set()

    def shutdown(self):
        if self._running.wait(10):
            self._loop.call_soon_threadsafe(self._stop.set)
            self._stopped.wait(10)

    def server_close(self):
        self._socket.close()
        self._pool.shutdown(wait=False, cancel_futures=True)

    async def _serve(self):
        self._loop = asyncio.get_running_loop()
        self._stop = asyncio.Event()
        server = await asyncio.start_server(self._connection, sock=self._socket, limit=MAX_LINE)
        self._running.set()
        async with server:
            await self._stop.wait()

    async def _connection(self, reader, writer):
        request = None
        try:
            try:
                async with asyncio.timeout(self._deadline):
                    request = await read_request(reader)
            except TimeoutError:
                answer = (408, {"success": False, "message": "Délai de la requête dépassé"}, {})
            except Refusal as refusal:
                answer = refusal.answer
            except PeerGone:
                return
            if request is not None:
                answer = await self._answer(request, writer)
            status, payload, headers = answer
            head_only = request is not None and request.method == "HEAD"
            writer.write(encode_answer(status, payload, headers | cors_headers(request), head_only))
            async with asyncio.timeout(self._deadline):
                await writer.drain()
                # Half-close and let the peer finish, so that what it still sends (a body that
                # was refused unread) does not reset the connection before it reads the answer.
                writer.write_eof()
                while await reader.read(MAX_BODY):
                    pass
        except (OSError, TimeoutError):
            pass  # the peer went away or stalled; nothing more is owed to it
        finally:
            writer.transport.abort()

    async def _answer(self, request, writer):
        origin = request.headers.get("origin")
        foreign = origin is not None and origin != PAGES_ORIGIN
        if request.method == "OPTIONS":
            if foreign:
                return 403, {"success": False, "message": "Origine non autorisée"}, {}
            return 204, None, {}
        if request.method != "POST":
            return 405, {"success": False, "message": "Méthode non autorisée"}, {"Allow": ALLOW}
        # A foreign page may still send a simple request without a preflight: refuse it before
        # it reaches an account.
        if foreign:
            return 403, {"success": False, "message": "Origine non autorisée"}, {}
        route = ROUTES.get(request.path)
        if route is None:
            return 404, {"success": False, "message": "Ressource introuvable"}, {}
        body = parse_body(request.body)
        if body is None:
            return 400, {"success": False, "message": INVALID_REQUEST}, {}
        peer, local = writer.get_extra_info("peername"), writer.get_extra_info("sockname")

        def run():
            try:
                return route(self._store, body, self._limits, lambda: client_key(peer, local))
            except Exception as error:  # keep the service up for the next request
                print(f"account-service: {request.path}: {error!r}", file=sys.stderr)
                return 500, {"success": False, "message": "Erreur interne du serveur"}

        status, payload = await self._loop.run_in_executor(self._pool, run)
        return status, payload, {}


def make_server(port, db_path, clock=time.time, deadline=REQUEST_DEADLINE_S, workers=WORKERS):
    return AccountServer(port, AccountStore(db_path, clock), Limits(clock), deadline, workers)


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
