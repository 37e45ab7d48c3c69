#!/usr/bin/python3
"""Vantrel File Transfer Server: an FTP server for the guests.

Reads the "FileTransfer" section of vantrel.ini (the file named as the first
argument, else vantrel.ini beside this program); the second argument, when
given, is the path of its local socket. Does not start while the password is
the built-in one: any local user could log in with it. Shares the whole file system
with "Share All" = 1, only "Share Dir" with "Enable Folder" = 1, nothing
otherwise. Listens on the loopback address unless "Allow" lists addresses;
then on all addresses, accepting only those and loopback. Ends when a
"quit" line arrives on its local socket, named after its window title.
"""

import hmac
import ipaddress
import logging
import os
import signal
import socket
import stat
import struct
import sys
import tempfile

from pyftpdlib.authorizers import AuthenticationFailed, DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.ioloop import Acceptor
from pyftpdlib.servers import FTPServer

TITLE = "Vantrel File Transfer Server"
DEFAULT_PORT = 2121
DEFAULT_USER = "USER"
DEFAULT_PASSWORD = "PASS"
# Guests on user networking reach the host as 10.0.2.2; their connections
# arrive from the loopback address.
GUEST_SIDE_HOST = "10.0.2.2"
LOOPBACK = {"127.0.0.1", "::1", "::ffff:127.0.0.1"}


def read_section(path, wanted):
    """Keys of one INI section with the Windows profile rules: names without
    letter case, first occurrence wins, blanks and one pair of quotes
    dropped, values cut at 2047 characters."""
    try:
        with open(path, "rb") as f:
            raw = f.read()
    except OSError:
        return {}
    try:
        text = raw.decode("utf-8-sig")
    except UnicodeDecodeError:
        text = raw.decode("cp1252", errors="replace")
    values = {}
    section = None
    for line in text.splitlines():
        s = line.strip()
        if s.startswith("["):
            end = s.find("]")
            section = (s[1:end] if end > 0 else s[1:]).strip().lower()
            continue
        if section != wanted.lower() or "=" not in s:
            continue
        key, value = s.split("=", 1)
        key = key.strip().lower()
        value = value.strip()
        if len(value) >= 2 and value[0] == value[-1] == '"':
            value = value[1:-1]
        values.setdefault(key, value[:2047])
    return values


def control_path():
    """As the program finds it: in a runtime folder of the user's alone."""
    runtime = os.environ.get("XDG_RUNTIME_DIR")
    candidates = []
    if runtime and os.path.isdir(runtime):
        candidates.append(os.path.join(runtime, "vantrel"))
    temp = os.path.join(tempfile.gettempdir(), "vantrel")
    candidates += [temp, "%s-%d" % (temp, os.geteuid())]
    for folder in candidates:
        if private_folder(folder):
            return os.path.join(folder, TITLE)
    return None


def private_folder(path):
    """A folder of this user alone (not a link, mode 0700), made when missing."""
    try:
        os.mkdir(path, 0o700)
    except FileExistsError:
        pass
    except OSError:
        return False
    st = os.lstat(path)
    if not stat.S_ISDIR(st.st_mode) or st.st_uid != os.geteuid():
        return False
    if st.st_mode & 0o7777 != 0o700:
        os.chmod(path, 0o700)
    return True


def server_answers(path):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        s.settimeout(2)
        s.connect(path)
        return True
    except OSError:
        return False
    finally:
        s.close()


class Authorizer(DummyAuthorizer):
    """One user; a correct login is refused with a reason when nothing is
    shared."""

    def __init__(self, user, password, home, refusal):
        super().__init__()
        self.user = user
        self.password = password
        self.refusal = refusal
        if home:
            self.add_user(user, password, home, perm="elradfmwMT")

    def validate_authentication(self, username, password, handler):
        if not (hmac.compare_digest(username.encode(), self.user.encode()) and
                hmac.compare_digest(password.encode(), self.password.encode())):
            raise AuthenticationFailed("Authentication failed.")
        if self.refusal:
            raise AuthenticationFailed(self.refusal)


class Handler(FTPHandler):
    def pre_process_command(self, line, cmd, arg):
        # A NUL byte makes every file function raise: refused as a bad argument.
        if "\0" in line:
            self.respond("501 Syntax error in parameters or arguments.")
            return
        return super().pre_process_command(line, cmd, arg)


class Server(FTPServer):
    allowed = set(LOOPBACK)

    def handle_accepted(self, sock, addr):
        if addr[0] not in self.allowed:
            sock.close()
            return None
        return super().handle_accepted(sock, addr)


class Control(Acceptor):
    """The local socket: a connection finds the server, "quit" ends it."""

    def __init__(self, path, server):
        super().__init__(ioloop=server.ioloop)
        self.path = path
        self.server = server
        self.create_socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.bind(path)
        os.chmod(path, 0o600)
        self.listen(5)

    def handle_accepted(self, sock, addr):
        try:
            # Only the user who started the server may end it.
            creds = sock.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED,
                                    struct.calcsize("3i"))
            _, uid, _ = struct.unpack("3i", creds)
            if uid != os.getuid():
                return
            sock.settimeout(2)
            data = b""
            while b"\n" not in data and len(data) < 64:
                chunk = sock.recv(64)
                if not chunk:
                    break
                data += chunk
            if data.strip() == b"quit":
                sock.sendall(b"ok\n")
                self.server.ioloop.call_later(0, self.server.close_all)
        except OSError:
            pass
        finally:
            sock.close()


def allowed_addresses(text):
    allowed = set(LOOPBACK)
    for item in text.split(";"):
        item = item.strip()
        if not item:
            continue
        try:
            allowed.add(str(ipaddress.ip_address(item)))
        except ValueError:
            print("Ignoring '%s' in Allow: not an IP address." % item, file=sys.stderr)
    return allowed


def main(argv):
    logging.basicConfig(level=logging.WARNING)
    # pyftpdlib names users at INFO level; user names and passwords stay out.
    logging.getLogger("pyftpdlib").setLevel(logging.WARNING)

    ini = argv[1] if len(argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(argv[0])), "vantrel.ini")
    cfg = read_section(ini, "FileTransfer")

    path = argv[2] if len(argv) > 2 else control_path()
    if not path:
        print("No private folder for the server's socket.", file=sys.stderr)
        return 1
    password = cfg.get("password") or DEFAULT_PASSWORD
    if password == DEFAULT_PASSWORD:
        print("The file transfer server needs a password of its own: set one in "
              "\"Configure File Transfer Server\" (the built-in one would let every "
              "user of this computer in).", file=sys.stderr)
        return 1
    if server_answers(path):
        print("The file transfer server is already running.", file=sys.stderr)
        return 3

    home, refusal = None, None
    if cfg.get("share all") == "1":
        home = "/"
    elif cfg.get("enable folder") == "1":
        folder = cfg.get("share dir", "")
        if folder and os.path.isdir(folder):
            home = os.path.realpath(folder)
        else:
            refusal = "The shared folder does not exist."
    else:
        # pyftpdlib lower-cases all but the first letter of the reason.
        refusal = "No folder is shared."

    try:
        port = int(cfg.get("port", "") or DEFAULT_PORT)
        if not 0 <= port <= 65535:
            raise ValueError
    except ValueError:
        print("Port is not a port number; using %d." % DEFAULT_PORT, file=sys.stderr)
        port = DEFAULT_PORT

    allow = cfg.get("allow", "")
    handler = type("Handler", (Handler,), {})
    handler.authorizer = Authorizer(cfg.get("user") or DEFAULT_USER, password, home, refusal)
    handler.banner = TITLE + " ready."
    handler.masquerade_address_map = {"127.0.0.1": GUEST_SIDE_HOST}

    try:
        server = Server(("127.0.0.1" if not allow.strip() else "0.0.0.0", port), handler)
    except OSError as e:
        print("Cannot listen on port %d: %s" % (port, e.strerror), file=sys.stderr)
        return 1
    server.allowed = allowed_addresses(allow)

    try:
        os.unlink(path)  # left by a server that did not end cleanly
    except FileNotFoundError:
        pass
    Control(path, server)
    # serve_forever ends cleanly on SystemExit (a poll with no time-out would
    # never see a task scheduled from the handler).
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    # The port really bound (0 asks the system for a free one).
    print("Listening on %s:%d" % server.address, flush=True)
    try:
        server.serve_forever(handle_exit=True)
    finally:
        try:
            os.unlink(path)
        except OSError:
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
