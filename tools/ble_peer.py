#!/usr/bin/env python3
"""A Bluetooth LE device on the simulated boards' radio medium (`ondrel ... --radio DIR`), for tests and for
users: it advertises any bytes (well-formed or not), scans, connects to a board or takes a board's connection.

    ble_peer.py [--radio DIR] [--address AA:BB:CC:DD:EE:FF] [--distance M] COMMAND ...

    advertise HEX [--scan-response HEX] [--kind ind|scan|nonconn|direct] [--target ADDR]
                  [--interval S] [--seconds S]
        advertise HEX (any bytes, also more than a legacy PDU holds) every interval; answer scan requests with
        the scan response; accept a connect request (kind ind or direct) and print "connected ADDR", then
        "disconnected REASON" when it ends. Ends after --seconds (default: until interrupted).
    flood COUNT [--data HEX]
        COUNT advertisements at once, each from another address (c0:00:00:00:HH:LL) with data HEX followed
        by the advertisement's two-byte number.
    scan [--seconds S] [--active]
        print every advertisement heard as a JSON line: address, kind, rssi, tx_power, data (hex).
    connect ADDR [--timeout S] [--hold S] [--reason N]
        connect to the board advertising as ADDR, print "connected", keep the link for --hold seconds (or
        until the board ends it: "disconnected REASON"), then end it with reason N (default 19).

The frames are those of sim/devices/radio.h; the peer's socket in DIR is named by its address.
"""
import argparse
import json
import math
import os
import random
import select
import socket
import struct
import sys
import time

MAGIC = b"ORAD"
VERSION = 1
HEADER = struct.Struct("<4sBBB6sB6sbBHIHB")  # see sim/devices/radio.h
assert HEADER.size == 31

ADV_IND, ADV_DIRECT_IND, ADV_NONCONN_IND, SCAN_REQ, SCAN_RSP, CONNECT_IND, ADV_SCAN_IND = range(7)
CONNECT_ACK, KEEPALIVE, TERMINATE = 0x10, 0x11, 0x12
KINDS = {"ind": ADV_IND, "direct": ADV_DIRECT_IND, "nonconn": ADV_NONCONN_IND, "scan": ADV_SCAN_IND}
KIND_NAMES = {ADV_IND: "adv_ind", ADV_DIRECT_IND: "adv_direct_ind", ADV_NONCONN_IND: "adv_nonconn_ind",
              ADV_SCAN_IND: "adv_scan_ind", SCAN_RSP: "scan_rsp"}
RANDOM = 1


def parse_address(text):
    """'AA:BB:CC:DD:EE:FF' (most significant first) as the six bytes least significant first."""
    parts = text.split(":")
    if len(parts) != 6:
        raise ValueError(f"not an address: {text}")
    return bytes(int(p, 16) for p in reversed(parts))


def format_address(raw):
    return ":".join(f"{b:02x}" for b in reversed(raw))


class Frame:
    def __init__(self, kind, sender, target=bytes(6), payload=b"", flags=0, link=0, interval=0,
                 tx_power=0, distance_cm=100, sender_type=RANDOM, target_type=RANDOM):
        self.kind, self.sender, self.target, self.payload = kind, sender, target, payload
        self.flags, self.link, self.interval, self.tx_power = flags, link, interval, tx_power
        self.distance_cm, self.sender_type, self.target_type = distance_cm, sender_type, target_type

    def encode(self):
        return HEADER.pack(MAGIC, VERSION, self.kind, self.sender_type, self.sender, self.target_type, self.target,
                           self.tx_power, self.flags, self.distance_cm, self.link, self.interval,
                           len(self.payload)) + self.payload

    @staticmethod
    def decode(data):
        if len(data) < HEADER.size:
            return None
        (magic, version, kind, stype, sender, ttype, target, tx, flags, dist, link, interval,
         length) = HEADER.unpack_from(data)
        if magic != MAGIC or version != VERSION or len(data) != HEADER.size + length:
            return None
        return Frame(kind, sender, target, data[HEADER.size:], flags, link, interval, tx, dist, stype, ttype)


class Peer:
    """One device on the medium, with its own socket in the medium's folder."""

    def __init__(self, radio, address, distance=1.0, tx_power=0):
        self.radio, self.address, self.tx_power = radio, address, tx_power
        self.distance_cm = max(1, min(65535, round(distance * 100)))
        os.makedirs(radio, mode=0o700, exist_ok=True)
        self.path = os.path.join(radio, address[::-1].hex())
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        if os.path.exists(self.path):
            os.unlink(self.path)
        self.sock.bind(self.path)
        self.sock.setblocking(False)
        # A datagram waiting in a receiver's queue counts against the sender's buffer.
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 1 << 20)

    def close(self):
        try:
            os.unlink(self.path)
        except FileNotFoundError:
            pass
        self.sock.close()

    def frame(self, kind, **fields):
        return Frame(kind, self.address, tx_power=self.tx_power, distance_cm=self.distance_cm, **fields)

    def send_to(self, address, frame):
        """Sends a directed frame; one that makes or ends a connection waits a little for room in the
        receiver's queue (as the boards do)."""
        path = os.path.join(self.radio, address[::-1].hex())
        for _ in range(20 if frame.kind in (CONNECT_IND, CONNECT_ACK, TERMINATE) else 1):
            try:
                self.sock.sendto(frame.encode(), path)
                return True
            except BlockingIOError:
                time.sleep(0.001)
            except OSError:
                return False
        return False

    def broadcast(self, frame):
        data = frame.encode()
        for name in os.listdir(self.radio):
            path = os.path.join(self.radio, name)
            if path == self.path:
                continue
            try:
                self.sock.sendto(data, path)
            except OSError:  # gone, or its queue is full: lost on the air
                pass

    def receive(self, timeout):
        """The next frame within `timeout` seconds, or None."""
        end = time.monotonic() + timeout
        while True:
            left = end - time.monotonic()
            if left <= 0 or not select.select([self.sock], [], [], left)[0]:
                return None
            frame = Frame.decode(self.sock.recv(4096))
            if frame is not None:
                return frame


class Link:
    """A connection of a peer: keep-alives every interval, supervision timeout, terminate."""

    def __init__(self, peer, remote, link, interval_units, timeout_units):
        self.peer, self.remote, self.link = peer, remote, link
        self.interval = interval_units * 0.00125
        self.supervision = timeout_units * 0.01
        self.last_heard = time.monotonic()
        self.next_keepalive = 0.0
        self.reason = None  # why it ended, once it has

    def keep_alive(self):
        now = time.monotonic()
        if now >= self.next_keepalive:
            self.peer.send_to(self.remote, self.peer.frame(KEEPALIVE, target=self.remote, link=self.link))
            self.next_keepalive = now + self.interval
        if now - self.last_heard > self.supervision:
            self.reason = 0x08

    def hear(self, frame):
        if frame.sender != self.remote or frame.link != self.link or frame.target != self.peer.address:
            return
        if frame.kind == KEEPALIVE:
            self.last_heard = time.monotonic()
        elif frame.kind == TERMINATE:
            self.reason = frame.flags

    def end(self, reason):
        self.peer.send_to(self.remote, self.peer.frame(TERMINATE, target=self.remote, link=self.link, flags=reason))
        self.reason = 0x16


def advertise(peer, data, scan_response=b"", kind=ADV_IND, target=None, interval=0.05, seconds=None, out=print,
              stop=None):
    """Advertises until `seconds` pass (or the `stop` event is set); answers scan requests and takes one
    connection at a time (printed)."""
    end = None if seconds is None else time.monotonic() + seconds
    next_event = 0.0
    link = None
    while (end is None or time.monotonic() < end) and not (stop is not None and stop.is_set()):
        now = time.monotonic()
        if link is None and now >= next_event:
            if kind == ADV_DIRECT_IND:
                peer.broadcast(peer.frame(kind, target=target or bytes(6)))
            else:
                peer.broadcast(peer.frame(kind, payload=data))
            next_event = now + interval + random.uniform(0, 0.01)
        if link is not None:
            link.keep_alive()
            if link.reason is not None:
                out(f"disconnected {link.reason}")
                link = None
                next_event = 0.0
                continue
        frame = peer.receive(0.005)
        if frame is None or frame.target != peer.address:
            continue
        if link is not None:
            if frame.kind == CONNECT_IND and frame.link == link.link:
                # the initiator did not hear the acknowledgement: say it again
                peer.send_to(frame.sender, peer.frame(CONNECT_ACK, target=frame.sender, link=frame.link))
            link.hear(frame)
        elif frame.kind == SCAN_REQ and kind in (ADV_IND, ADV_SCAN_IND):
            peer.send_to(frame.sender, peer.frame(SCAN_RSP, target=frame.sender, payload=scan_response,
                                                  flags=1 if kind == ADV_IND else 0))
        elif frame.kind == CONNECT_IND and kind in (ADV_IND, ADV_DIRECT_IND) and len(frame.payload) == 2:
            timeout = frame.payload[0] | frame.payload[1] << 8
            link = Link(peer, frame.sender, frame.link, frame.interval, timeout)
            peer.send_to(frame.sender, peer.frame(CONNECT_ACK, target=frame.sender, link=frame.link))
            out(f"connected {format_address(frame.sender)}")
    if link is not None:
        link.end(0x13)


def flood(peer, count, data=b""):
    for i in range(count):
        frame = peer.frame(ADV_NONCONN_IND, payload=data + struct.pack(">H", i))
        frame.sender = bytes([i & 0xff, i >> 8, 0, 0, 0, 0xc0])
        peer.broadcast(frame)


def scan(peer, seconds, active=False, out=print):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        frame = peer.receive(end - time.monotonic())
        if frame is None:
            continue
        if frame.kind in (ADV_IND, ADV_NONCONN_IND, ADV_SCAN_IND, ADV_DIRECT_IND) or (
                frame.kind == SCAN_RSP and frame.target == peer.address):
            rssi = round(frame.tx_power - 40 - 20 * math.log10(max(peer.distance_cm, frame.distance_cm) / 100))
            out(json.dumps({"address": format_address(frame.sender), "kind": KIND_NAMES.get(frame.kind, frame.kind),
                            "rssi": rssi, "tx_power": frame.tx_power, "data": frame.payload.hex()}))
            if active and frame.kind in (ADV_IND, ADV_SCAN_IND):
                peer.send_to(frame.sender, peer.frame(SCAN_REQ, target=frame.sender))


def connect(peer, remote, timeout=3.0, hold=1.0, reason=0x13, out=print):
    """Connects to `remote` (six bytes); answers the link's end reason, or None when it did not connect."""
    link_id = random.getrandbits(32) or 1
    interval_units, timeout_units = 24, 400
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        frame = peer.receive(end - time.monotonic())
        if frame is None or frame.sender != remote:
            continue
        if frame.kind in (ADV_IND, ADV_DIRECT_IND):
            peer.send_to(remote, peer.frame(CONNECT_IND, target=remote, link=link_id, interval=interval_units,
                                            payload=struct.pack("<H", timeout_units)))
        elif frame.kind == CONNECT_ACK and frame.link == link_id and frame.target == peer.address:
            out("connected")
            link = Link(peer, remote, link_id, interval_units, timeout_units)
            stop = time.monotonic() + hold
            while link.reason is None and time.monotonic() < stop:
                link.keep_alive()
                got = peer.receive(0.005)
                if got is not None:
                    link.hear(got)
            if link.reason is None:
                link.end(reason)
            else:
                out(f"disconnected {link.reason}")
            return link.reason
    out("not connected")
    return None


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--radio", default=os.path.join(os.environ.get("ONDREL_HOME") or os.path.expanduser(
        "~/.ondrel"), "radio"))
    ap.add_argument("--address", default="c0:ff:ee:00:00:01")
    ap.add_argument("--distance", type=float, default=1.0)
    ap.add_argument("--tx-power", type=int, default=0)
    sub = ap.add_subparsers(dest="command", required=True)
    a = sub.add_parser("advertise")
    a.add_argument("data")
    a.add_argument("--scan-response", default="")
    a.add_argument("--kind", choices=sorted(KINDS), default="ind")
    a.add_argument("--target")
    a.add_argument("--interval", type=float, default=0.05)
    a.add_argument("--seconds", type=float)
    f = sub.add_parser("flood")
    f.add_argument("count", type=int)
    f.add_argument("--data", default="")
    s = sub.add_parser("scan")
    s.add_argument("--seconds", type=float, default=2.0)
    s.add_argument("--active", action="store_true")
    c = sub.add_parser("connect")
    c.add_argument("target")
    c.add_argument("--timeout", type=float, default=3.0)
    c.add_argument("--hold", type=float, default=1.0)
    c.add_argument("--reason", type=int, default=0x13)
    args = ap.parse_args(argv)
    peer = Peer(args.radio, parse_address(args.address), args.distance, args.tx_power)

    def out(line):
        print(line, flush=True)

    try:
        if args.command == "advertise":
            advertise(peer, bytes.fromhex(args.data), bytes.fromhex(args.scan_response), KINDS[args.kind],
                      parse_address(args.target) if args.target else None, args.interval, args.seconds, out)
        elif args.command == "flood":
            flood(peer, args.count, bytes.fromhex(args.data))
        elif args.command == "scan":
            scan(peer, args.seconds, args.active, out)
        else:
            return 0 if connect(peer, parse_address(args.target), args.timeout, args.hold, args.reason,
                                out) is not None else 1
    except KeyboardInterrupt:
        pass
    finally:
        peer.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
