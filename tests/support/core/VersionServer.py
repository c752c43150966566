"""A tiny HTTP server for the version check tests.

GET /reply?text=T   answers T (URL-encoded in the query)
GET /big            answers "1.0.7\n" followed by 10 MB of padding
GET /silent         accepts the request and never answers
Writes the port it listens on to the file named by its first argument.
"""
import http.server
import os
import socketserver
import sys
import time
import urllib.parse


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        url = urllib.parse.urlparse(self.path)
        if url.path == "/reply":
            body = urllib.parse.parse_qs(url.query, keep_blank_values=True).get("text", [""])[0].encode()
        elif url.path == "/big":
            body = b"1.0.7\n" + b"x" * (10 * 1024 * 1024)
        elif url.path == "/silent":
            time.sleep(60)
            return
        else:
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def log_message(self, *args):
        pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


server = Server(("127.0.0.1", 0), Handler)
with open(sys.argv[1] + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.replace(sys.argv[1] + ".tmp", sys.argv[1])
server.serve_forever()
