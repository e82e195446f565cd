"""Not Defteri: a small notes service that keeps its notes in an SQLite database.

Start it with:  python server.py --port 8000
Settings come from the .env file beside this script: DB_DATABASE names the database file
(notes.sqlite3 when empty), APP_ENV is shown on the page, HOST is the address to listen on.
Every request prints one line on the standard output.
"""

import argparse
import html
import json
import sqlite3
import sys
from datetime import datetime, timezone
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from urllib.parse import parse_qs, urlparse

HERE = Path(__file__).resolve().parent


def load_env(path):
    values = {}
    try:
        text = path.read_text(encoding="utf-8")
    except OSError:
        return values
    for line in text.splitlines():
        line = line.strip()
        if not line or line.startswith("#") or "=" not in line:
            continue
        key, value = line.split("=", 1)
        value = value.strip()
        if len(value) >= 2 and value[0] == value[-1] and value[0] in "\"'":
            value = value[1:-1]
        values[key.strip()] = value
    return values


ENV = load_env(HERE / ".env")
DATABASE = HERE / Path(ENV.get("DB_DATABASE") or "notes.sqlite3").name


def connect():
    connection = sqlite3.connect(DATABASE)
    connection.execute(
        "CREATE TABLE IF NOT EXISTS notes (id INTEGER PRIMARY KEY, text TEXT NOT NULL, created TEXT NOT NULL)"
    )
    return connection


def all_notes():
    with connect() as connection:
        rows = connection.execute("SELECT id, text, created FROM notes ORDER BY id DESC").fetchall()
    return [{"id": row[0], "text": row[1], "created": row[2]} for row in rows]


def add_note(text):
    created = datetime.now(timezone.utc).isoformat(timespec="seconds")
    with connect() as connection:
        cursor = connection.execute("INSERT INTO notes (text, created) VALUES (?, ?)", (text, created))
    return {"id": cursor.lastrowid, "text": text, "created": created}


PAGE = """<!DOCTYPE html>
<html lang="tr"><head><meta charset="UTF-8"><title>Not Defteri</title>
<style>
body {{ background: #09090b; color: #fff; font-family: system-ui, sans-serif; max-width: 640px; margin: 40px auto; padding: 0 16px; }}
form, li {{ background: #121215; border: 1px solid #27272a; border-radius: 12px; padding: 12px; margin-bottom: 10px; list-style: none; }}
input {{ width: 75%; padding: 8px; background: #09090b; color: #fff; border: 1px solid #27272a; border-radius: 8px; }}
button {{ background: #3b82f6; color: #fff; border: 0; border-radius: 8px; padding: 8px 14px; }}
small {{ color: #a1a1aa; }} ul {{ padding: 0; }}
</style></head><body>
<h1>Not Defteri</h1>
<p><small>Environment {env} &middot; database {database} &middot; <a href="/api/notes">/api/notes</a></small></p>
<form method="post" action="/notes"><input name="text" maxlength="500" required placeholder="Yeni not">
<button type="submit">Ekle</button></form>
<ul>{notes}</ul>
</body></html>
"""


class Handler(BaseHTTPRequestHandler):
    server_version = "NotDefteri/1.0"

    def _send(self, status, body, content_type, headers=()):
        data = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def _json(self, status, value):
        self._send(status, json.dumps(value, ensure_ascii=False), "application/json; charset=utf-8")

    def _body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(min(length, 65536)).decode("utf-8", errors="replace")

    def do_GET(self):
        path = urlparse(self.path).path
        if path == "/":
            items = "".join(
                f"<li>{html.escape(note['text'])}<br><small>{html.escape(note['created'])}</small></li>"
                for note in all_notes()
            )
            page = PAGE.format(
                env=html.escape(ENV.get("APP_ENV", "production")),
                database=html.escape(DATABASE.name),
                notes=items or "<li><small>Henüz not yok.</small></li>",
            )
            self._send(200, page, "text/html; charset=utf-8")
        elif path == "/api/notes":
            self._json(200, {"data": all_notes()})
        elif path == "/health":
            self._json(200, {"status": "ok"})
        else:
            self._json(404, {"error": "not found"})

    def do_POST(self):
        path = urlparse(self.path).path
        if path == "/notes":
            text = (parse_qs(self._body()).get("text") or [""])[0].strip()
            if text:
                add_note(text[:500])
            self._send(303, "", "text/plain", [("Location", "/")])
        elif path == "/api/notes":
            try:
                text = str(json.loads(self._body()).get("text", "")).strip()
            except (ValueError, AttributeError):
                text = ""
            if not text:
                self._json(400, {"error": "text is required"})
            else:
                self._json(201, add_note(text[:500]))
        else:
            self._json(404, {"error": "not found"})

    def log_request(self, code="-", size="-"):
        print(f"[not-defteri] {self.command} {urlparse(self.path).path} {code}", flush=True)

    def log_message(self, format, *args):
        print(f"[not-defteri] {format % args}", file=sys.stderr, flush=True)


def main():
    parser = argparse.ArgumentParser(description="Not Defteri notes service")
    parser.add_argument("--port", type=int, default=int(ENV.get("PORT") or 8000))
    arguments = parser.parse_args()
    host = ENV.get("HOST") or "127.0.0.1"
    server = ThreadingHTTPServer((host, arguments.port), Handler)
    print(f"Not Defteri listening on http://{host}:{arguments.port} (database {DATABASE.name}, "
          f"APP_ENV={ENV.get('APP_ENV', 'production')})", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
