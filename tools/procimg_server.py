#!/usr/bin/python3
"""Process-image server for tests and demos: the controller side of Zentrio's
network protocol over a real 4096-byte file, with a Lumexa file and a
replace-IO file.

Every request is a 16-byte header (0x01, two command bytes, twelve bytes of
fields, 0x17); integer fields are in the host's byte order. Write-block entries
are little-endian. Dirty bytes that a client set are written into the image
when its connection breaks (not when it says goodbye with "EX").

Switches make it misbehave on purpose: refuse writes (0x18), change the
configuration hash after a number of hash requests, drop connections (each
after a number of requests, or chosen ones at their first request), answer
slowly, answer garbage, or send half an answer and hang. SIGUSR1 drops every
open connection at once. With --log every frame is written as one JSON line.

Prints "listening on PORT" once it accepts connections.
"""

import argparse
import configparser
import hashlib
import json
import os
import signal
import socket
import socketserver
import struct
import sys
import threading
import time

IMAGE_SIZE = 4096
DONE = b"\x1e"
REFUSED = b"\x18"
KEEPALIVE = b"\x06\x16"
UNREADABLE = b"\xff" * 16
SET_BIT = 0x4B10
RESET_COUNTER = 0x4B14


class State:
    def __init__(self, args):
        self.args = args
        self.lock = threading.Lock()
        self.hash_requests = 0
        self.accepted = 0
        self.connections = set()
        self.log_lock = threading.Lock()

    def log(self, **record):
        if not self.args.log:
            return
        with self.log_lock, open(self.args.log, "a", encoding="utf-8") as out:
            out.write(json.dumps(record) + "\n")

    def read_file(self, path):
        try:
            with open(path, "rb") as f:
                return f.read()
        except OSError:
            return None

    def lumexa_hash(self):
        with self.lock:
            self.hash_requests += 1
            changed = 0 < self.args.change_hash_after < self.hash_requests
        data = self.read_file(self.args.lumexa)
        try:
            json.loads(data.decode("utf-8"))
        except (AttributeError, ValueError):
            return UNREADABLE
        salt = b"changed" if changed else b""
        return hashlib.md5(data + salt).digest()

    def replace_hash(self):
        if not self.args.replace_io:
            return UNREADABLE
        data = self.read_file(self.args.replace_io)
        try:
            configparser.ConfigParser(interpolation=None).read_string(data.decode("utf-8"))
        except (AttributeError, ValueError, configparser.Error):
            return UNREADABLE
        return hashlib.md5(data).digest()

    def device_offset(self, position):
        data = self.read_file(self.args.lumexa)
        try:
            for dev in json.loads(data.decode("utf-8"))["Devices"]:
                if str(dev.get("position")) == str(position):
                    return int(dev["offset"])
        except (AttributeError, ValueError, KeyError, TypeError):
            pass
        return None

    def pread(self, pos, length):
        with self.lock, open(self.args.procimg, "rb") as f:
            f.seek(pos)
            return f.read(length)

    def pwrite(self, pos, data):
        if pos + len(data) > IMAGE_SIZE:
            return False
        with self.lock, open(self.args.procimg, "r+b") as f:
            f.seek(pos)
            f.write(data)
        return True


class Dropped(Exception):
    pass


class Handler(socketserver.BaseRequestHandler):
    def setup(self):
        self.state = self.server.state
        self.dirty = {}
        self.timeout = None
        self.requests = 0
        self.said_goodbye = False
        with self.state.lock:
            self.state.accepted += 1
            self.number = self.state.accepted
        self.state.connections.add(self.request)

    def finish(self):
        self.state.connections.discard(self.request)
        if not self.said_goodbye and self.dirty:
            for pos, data in sorted(self.dirty.items()):
                self.state.pwrite(pos, data)
            self.state.log(event="dirty-applied", entries=len(self.dirty))

    def recv_exact(self, n):
        data = b""
        while len(data) < n:
            chunk = self.request.recv(n - len(data))
            if not chunk:
                raise Dropped()
            data += chunk
        return data

    def answer(self, cmd, data):
        args = self.state.args
        if args.slow and cmd in args.slow_cmd:
            time.sleep(args.slow / 1000.0)
        if cmd in args.garbage:
            data = bytes((b ^ 0x55) for b in data) or b"\x55"
        if cmd in args.extra:
            data += b"\x55"
        if cmd in args.half:
            self.request.sendall(data[: max(1, len(data) // 2)])
            time.sleep(3600)
        self.request.sendall(data)

    def handle(self):
        args = self.state.args
        try:
            while True:
                # The client's timeout ("CF") is how long an idle connection lives.
                self.request.settimeout(self.timeout)
                try:
                    header = self.recv_exact(16)
                except socket.timeout:
                    self.state.log(event="idle-timeout")
                    return
                self.request.settimeout(None)
                if header[0] != 0x01 or header[15] != 0x17:
                    self.state.log(event="bad-header", header=header.hex())
                    return
                self.requests += 1
                if self.number in args.drop_connection:
                    self.state.log(event="dropped", connection=self.number)
                    return
                if args.drop_after and self.requests > args.drop_after:
                    self.state.log(event="dropped")
                    return
                if not self.command(header):
                    return
        except (Dropped, ConnectionError, OSError):
            return

    def command(self, h):
        st = self.state
        refuse = self.state.args.refuse_write
        code = h[1:3]
        if code == KEEPALIVE:
            st.log(cmd="keepalive", header=h.hex())
            self.answer("keepalive", KEEPALIVE)
            return True
        cmd = code.decode("ascii", "replace")
        if cmd == "DA":
            pos, length = struct.unpack("=HH", h[3:7])
            st.log(cmd=cmd, position=pos, length=length, header=h.hex())
            self.answer(cmd, st.pread(pos, length).ljust(length, b"\0"))
        elif cmd == "FD":
            count, length = struct.unpack("=HH", h[3:7])
            block = self.recv_exact(length)
            entries, at = [], 0
            for _ in range(count):
                pos, n = struct.unpack("<HH", block[at:at + 4])
                entries.append([pos, block[at + 4:at + 4 + n].hex()])
                at += 4 + n
            st.log(cmd=cmd, count=count, length=length, entries=entries, header=h.hex(), payload=block.hex())
            if refuse:
                self.answer(cmd, REFUSED)
                return True
            ok = at == length and all(st.pwrite(p, bytes.fromhex(d)) for p, d in entries)
            self.answer(cmd, DONE if ok else b"\x00")
        elif cmd == "EY":
            pos, length = struct.unpack("=HH", h[3:7])
            flag = h[7]
            if flag == 0xFF:
                st.log(cmd=cmd, clear="all", header=h.hex())
                self.dirty.clear()
            elif flag == 0xFE:
                st.log(cmd=cmd, clear=pos, header=h.hex())
                self.dirty.pop(pos, None)
            else:
                data = self.recv_exact(length)
                st.log(cmd=cmd, position=pos, length=length, data=data.hex(), header=h.hex())
                if not refuse:
                    self.dirty[pos] = data
            self.answer(cmd, REFUSED if refuse else DONE)
        elif cmd == "IC":
            (length,) = struct.unpack("=H", h[5:7])
            (request,) = struct.unpack("=I", h[7:11])
            arg = self.recv_exact(length)
            st.log(cmd=cmd, request=request, argument=arg.hex(), header=h.hex())
            self.answer(cmd, REFUSED if refuse else (DONE if self.driver(request, arg) else b"\x00"))
        elif cmd == "CF":
            (ms,) = struct.unpack("=H", h[3:5])
            st.log(cmd=cmd, timeout=ms, header=h.hex())
            self.timeout = ms / 1000.0 * self.state.args.idle_factor
            self.answer(cmd, DONE)
        elif cmd == "EX":
            st.log(cmd=cmd, header=h.hex())
            self.said_goodbye = True
            return False
        elif cmd in ("PI", "RP"):
            path = st.args.lumexa if cmd == "PI" else st.args.replace_io
            data = (st.read_file(path) if path else None) or b""
            st.log(cmd=cmd, header=h.hex())
            self.answer(cmd, struct.pack("=I", len(data)) + data)
        elif cmd == "PH":
            st.log(cmd=cmd, header=h.hex())
            self.answer(cmd, st.lumexa_hash())
        elif cmd == "RH":
            st.log(cmd=cmd, header=h.hex())
            self.answer(cmd, st.replace_hash())
        else:
            st.log(event="unknown", header=h.hex())
            return False
        return True

    def driver(self, request, arg):
        """The two driver requests a file can emulate: set one bit, reset a counter."""
        st = self.state
        if request == SET_BIT and len(arg) >= 3:
            address = arg[0] | arg[1] << 8
            byte = st.pread(address, 1)[0]
            mask = 1 << arg[2]
            byte = byte | mask if len(arg) > 3 and arg[3] else byte & ~mask
            return st.pwrite(address, bytes([byte]))
        if request == RESET_COUNTER and len(arg) >= 4:
            mask = arg[2] | arg[3] << 8
            offset = st.device_offset(arg[0])
            if not mask or offset is None:
                return False
            counter = (mask & -mask).bit_length() - 1
            return st.pwrite(offset + 6 + 4 * counter, b"\0\0\0\0")
        return False


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--host", default="127.0.0.1")
    p.add_argument("--port", type=int, default=0, help="0 picks a free port")
    p.add_argument("--procimg", required=True, help="4096-byte process-image file (made when missing)")
    p.add_argument("--lumexa", required=True, help="Lumexa configuration file")
    p.add_argument("--replace-io", default="", help="replace-IO file")
    p.add_argument("--log", default="", help="append one JSON line per frame to this file")
    p.add_argument("--refuse-write", action="store_true", help="answer 0x18 to writes, dirty bytes and driver requests")
    p.add_argument("--change-hash-after", type=int, default=0, metavar="N",
                   help="the Lumexa hash changes after N hash requests")
    p.add_argument("--drop-after", type=int, default=0, metavar="N", help="drop each connection after N requests")
    p.add_argument("--drop-connection", type=int, action="append", default=[], metavar="K",
                   help="drop the K-th connection (counting from 1) at its first request; repeatable")
    p.add_argument("--slow", type=int, default=0, metavar="MS", help="answer the --slow-cmd commands MS late")
    p.add_argument("--slow-cmd", action="append", default=[], help="command to answer slowly (DA, FD, keepalive, ...)")
    p.add_argument("--garbage", action="append", default=[], help="command to answer with garbage")
    p.add_argument("--extra", action="append", default=[], help="command to answer with one byte too many")
    p.add_argument("--half", action="append", default=[], help="command to answer half-way and then hang")
    p.add_argument("--idle-factor", type=float, default=4.0,
                   help="an idle connection is dropped after this many client timeouts")
    args = p.parse_args()
    if args.slow and not args.slow_cmd:
        args.slow_cmd = ["DA", "FD", "EY", "IC", "CF", "PI", "PH", "RP", "RH", "keepalive"]
    if not os.path.exists(args.procimg):
        with open(args.procimg, "wb") as f:
            f.write(bytes(IMAGE_SIZE))

    server = Server((args.host, args.port), Handler)
    server.state = State(args)

    def drop_all(*_):
        for conn in list(server.state.connections):
            try:
                conn.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    signal.signal(signal.SIGUSR1, drop_all)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    print("listening on %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
