#!/usr/bin/env python3
"""Bluetooth LE between simulated boards and the test peer (tools/ble_peer.py), each test on a radio
folder of its own.

- A board advertising a name and manufacturer data with a scan response is found by a board scanning with
  a prefix filter: the advertiser's address, the RSSI its distance gives, the data, connectable and scan
  response; a connection from the scanner is seen on both boards and a disconnect ends it on both.
- Minimum RSSI and passive scans; duplicate filtering (one result per advertiser and data until the scan
  restarts); the ring keeps whole records only and drops what does not fit, also under a flood.
- Advertisements a broken or hostile device sends (element lengths past the end, zero lengths, random
  bytes, more than a legacy PDU holds, no data) give clean results and prefix matches.
- A connection ends on the other side when a board powers off (supervision timeout) or the peer ends it.
- A board's address is static random, the same for the same flash image, another without a kept image;
  a second board with an address already on the medium cannot join it.
- Directed advertising takes a connection from its peer only; the transmit power is the radio's and shifts
  the RSSI others see; a board whose radio is on keeps real time.

Expected values come from the rules of the Bluetooth Core spec (AD structures, static random addresses)
and the board's RSSI rule (-40 dBm - 20 log10(d)), computed here independently of the board.

Usage: ble_radio.py <ondrel>
"""
import math
import os
import random
import subprocess
import sys
import threading
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tools"))
sys.path.insert(0, here)
import ble_peer  # noqa: E402
from side_by_side import run_tests  # noqa: E402

ONDREL = None


def rssi(d1, d2=1.0):
    return round(-40 - 20 * math.log10(max(d1, d2)))


def ad_structures(data):
    """The AD structures of advertising data (Core spec Vol 3 Part C 11): (length, bytes after the length
    byte) up to the end or a zero length; a structure cut off by the end keeps what is there."""
    out, i = [], 0
    while i < len(data) and data[i] != 0:
        out.append((data[i], data[i + 1:i + 1 + data[i]]))
        i += 1 + data[i]
    return out


def matches(data, prefixes, any_mode):
    """Whether data matches a prefix list (each prefix: a length byte P and P bytes)."""
    if not prefixes:
        return True
    if not data:
        return False
    results, i = [], 0
    while i < len(prefixes):
        p = prefixes[i]
        prefix = prefixes[i + 1:i + 1 + p]
        results.append(len(prefix) == p and any(length >= p and body[:p] == prefix and len(body) >= p
                                                for length, body in ad_structures(data)))
        i += 1 + p
    return any(results) if any_mode else all(results)


class Board:
    """An `ondrel run` of a program on the test's radio folder; its output read line by line."""

    def __init__(self, home, name, program, *options):
        path = os.path.join(home, name + ".py")
        with open(path, "w") as f:
            f.write(program)
        self.log = os.path.join(home, name + ".log")
        self.proc = subprocess.Popen([ONDREL, "run", path, "--radio", os.path.join(home, "radio"), "--log", self.log,
                                      *options],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     env=dict(os.environ, ONDREL_HOME=home), text=True)
        self.lines = []

    def line(self, timeout=20):
        """The next line of the program's output. `ondrel run` holds back the end of a line until more
        output comes (it might begin the end of the run), so a program that is waited for prints an empty
        line after the line that is waited for; empty lines are skipped."""
        while True:
            result = []
            reader = threading.Thread(target=lambda: result.append(self.proc.stdout.readline()))
            reader.daemon = True
            reader.start()
            reader.join(timeout)
            if not result or not result[0]:
                raise AssertionError(f"no output from the board; so far {self.lines}")
            if result[0] != "\n":
                self.lines.append(result[0].rstrip("\n"))
                return self.lines[-1]

    def wait_for(self, prefix, timeout=20):
        while True:
            got = self.line(timeout)
            if got.startswith(prefix):
                return got

    def finish(self, timeout=30):
        try:
            out, err = self.proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            out, err = self.proc.communicate()
            with open(self.log) as f:
                log = f.read()[-2000:]
            raise AssertionError(f"the board did not finish: {self.lines} {out!r}\n{err}\nlog: {log}")
        self.lines += [line for line in out.splitlines() if line]
        assert self.proc.returncode == 0, f"exit {self.proc.returncode}: {self.lines}\n{err}"
        return self.lines


def peer(home, address, distance=1.0):
    return ble_peer.Peer(os.path.join(home, "radio"), ble_peer.parse_address(address), distance)


def in_background(fn, *args, **kwargs):
    t = threading.Thread(target=fn, args=args, kwargs=kwargs, daemon=True)
    t.start()
    return t


class Advertisers:
    """Peers advertising in the background until the test is over."""

    def __init__(self, home):
        self.home, self.stop, self.threads, self.peers = home, threading.Event(), [], []

    def add(self, address, data, distance=1.0, tx_power=0, **options):
        p = peer(self.home, address, distance)
        p.tx_power = tx_power
        self.peers.append(p)
        self.threads.append(in_background(ble_peer.advertise, p, data, stop=self.stop, out=lambda _: None, **options))

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop.set()
        for t in self.threads:
            t.join()
        for p in self.peers:
            p.close()


ADVERTISER = r'''
import _bleio, time
a = _bleio.adapter
a.name = "Test"
a.start_advertising(b"\x02\x01\x06\x05\x09Test\x05\xff\x34\x12\xab\xcd", scan_response=b"\x03\xff\x34\x12")
print("advertising", a.advertising)
print()
t = time.monotonic()
while not a.connected and time.monotonic() < t + 10:
    time.sleep(0.01)
c = a.connections[0]
print("connected", c.connected, a.advertising, len(a.connections))
while c.connected:
    time.sleep(0.01)
print("disconnected", c.connected, a.connections, a.connected)
'''

SCANNER = r'''
import _bleio, time
a = _bleio.adapter
found = [e for e in a.start_scan(b"\x03\xff\x34\x12", timeout=1.0)]
for e in sorted(found, key=lambda e: e.scan_response):
    print(e.address, e.address.type, e.rssi, e.advertisement_bytes.hex(), e.connectable, e.scan_response)
c = a.connect(found[0].address, timeout=3)
print("connected", c.connected, a.connected, len(a.connections))
time.sleep(0.5)  # the advertiser looks every 10 ms
c.disconnect()
print("disconnected", c.connected)
'''


def test_a_scanning_board_finds_the_advertiser_and_connects_to_it(home):
    advertiser = Board(home, "advertiser", ADVERTISER, "--ble-address", "c1:22:33:44:55:66")
    assert advertiser.line() == "advertising True"
    scanner = Board(home, "scanner", SCANNER, "--ble-distance", "4", "--ble-address", "c2:00:00:00:00:02")
    got = scanner.finish()
    want_rssi = rssi(4)
    assert got == [
        f"<Address c1:22:33:44:55:66> 1 {want_rssi} 02010605095465737405ff3412abcd True False",
        f"<Address c1:22:33:44:55:66> 1 {want_rssi} 03ff3412 True True",
        "connected True True 1",
        "disconnected False",
    ], got
    assert advertiser.finish() == ["advertising True", "connected True False 1", "disconnected False () False"], \
        advertiser.lines


PASSIVE = r'''
import _bleio
seen = sorted((str(e.address), e.rssi, e.scan_response, e.advertisement_bytes.hex())
              for e in _bleio.adapter.start_scan(timeout=1.0, minimum_rssi=-80, active=False))
for s in seen:
    print(*s)
seen = sorted((str(e.address), e.scan_response) for e in _bleio.adapter.start_scan(timeout=1.0, minimum_rssi=-80))
for s in seen:
    print(*s)
'''


def test_minimum_rssi_and_passive_scans(home):
    with Advertisers(home) as peers:
        for address, distance, data in (("c0:00:00:00:00:01", 1, "020106"), ("c0:00:00:00:00:02", 50, "03ff0102"),
                                        ("c0:00:00:00:00:03", 200, "020105")):
            peers.add(address, bytes.fromhex(data), distance, scan_response=b"\x02\x09z")
        got = Board(home, "scanner", PASSIVE).finish()
    assert rssi(50) >= -80 > rssi(200)
    assert got == [
        f"<Address c0:00:00:00:00:01> {rssi(1)} False 020106",
        f"<Address c0:00:00:00:00:02> {rssi(50)} False 03ff0102",
        "<Address c0:00:00:00:00:01> False", "<Address c0:00:00:00:00:01> True",
        "<Address c0:00:00:00:00:02> False", "<Address c0:00:00:00:00:02> True",
    ], got


DUPLICATES = r'''
import _bleio
for _ in range(2):
    print(len([e for e in _bleio.adapter.start_scan(timeout=0.6, active=False)]))
'''


def test_each_advertisement_is_reported_once_until_the_scan_restarts(home):
    with Advertisers(home) as peers:
        peers.add("c0:00:00:00:00:07", b"\x02\x01\x06", interval=0.02)
        assert Board(home, "scanner", DUPLICATES).finish() == ["1", "1"]


RING = r'''
import _bleio, time
r = _bleio.adapter.start_scan(buffer_size=%d, timeout=1.2, active=False)
print("scanning")
print()
time.sleep(1.5)
found = [(str(e.address), e.advertisement_bytes.hex()) for e in r]
print(len(found), len(set(found)))
for f in found[:3]:
    print(*f)
'''


def test_the_ring_keeps_whole_records_and_drops_what_does_not_fit(home):
    fits, too_long = bytes.fromhex("0cff") + bytes(11), bytes.fromhex("0dff") + bytes(12)
    assert 19 + len(fits) == 32 and 19 + len(too_long) == 33
    with Advertisers(home) as peers:
        peers.add("c0:00:00:00:00:0a", too_long)
        peers.add("c0:00:00:00:00:0b", fits)
        got = Board(home, "scanner", RING % 32).finish()
    assert got == ["scanning", "1 1", f"<Address c0:00:00:00:00:0b> {fits.hex()}"], got


def test_a_flood_of_advertisers_fills_the_ring_and_the_rest_is_dropped(home):
    board = Board(home, "scanner", RING % 512)
    assert board.line() == "scanning"
    p = peer(home, "c0:00:00:00:ff:ff")
    p.sock.setblocking(True)  # as the air, the flood waits for nobody; the medium's queue holds it back
    ble_peer.flood(p, 300, b"\x02\x01")
    got = board.finish()
    kept = 512 // (19 + 4)
    assert got[1] == f"{kept} {kept}", got
    assert got[2] == "<Address c0:00:00:00:00:00> 02010000", got


HOSTILE = r'''
import _bleio
P1, P2 = b"\x03\x03\x0f\x18", b"\x02\x01\x06"
for e in sorted(_bleio.adapter.start_scan(timeout=1.2, active=False), key=lambda e: str(e.address)):
    d = e.advertisement_bytes
    print(e.address, d.hex(), e.matches(P1), e.matches(P2), e.matches(P1 + P2), e.matches(P1 + P2, match_all=False),
          e.matches(b""), e.matches(b"\x05\x03\x0f"))
print(sorted(str(e.address) for e in _bleio.adapter.start_scan(P1 + P2, timeout=1.2, active=False)))
'''


def test_hostile_advertisements_give_clean_results(home):
    rng = random.Random(23)
    sent = {
        "c0:00:00:00:01:01": b"\x05\x09ab",  # element running past the end
        "c0:00:00:00:01:02": b"\x00\x00\x02\x01\x06\x00\x05",  # zero lengths
        "c0:00:00:00:01:03": bytes(rng.randrange(256) for _ in range(31)),
        "c0:00:00:00:01:04": bytes(rng.randrange(256) for _ in range(40)),  # more than a legacy PDU holds
        "c0:00:00:00:01:05": b"",  # no data
        "c0:00:00:00:01:06": b"\x05\x03\x0f\x18\x0a\x18",
        "c0:00:00:00:01:07": b"\x1f" + bytes(30),
        "c0:00:00:00:01:08": b"\x03\x03\x0f",  # a structure shorter than the prefix
    }
    with Advertisers(home) as peers:
        for address, data in sent.items():
            peers.add(address, data, kind=ble_peer.ADV_NONCONN_IND)
        got = Board(home, "scanner", HOSTILE).finish()
    p1, p2, p3 = b"\x03\x03\x0f\x18", b"\x02\x01\x06", b"\x05\x03\x0f"
    heard = {a: d for a, d in sent.items() if 0 < len(d) <= 31}
    want = [f"<Address {a}> {d.hex()} {matches(d, p1, False)} {matches(d, p2, False)} {matches(d, p1 + p2, False)} "
            f"{matches(d, p1 + p2, True)} True {matches(d, p3, False)}" for a, d in sorted(heard.items())]
    want.append(str(sorted(f"<Address {a}>" for a, d in heard.items() if matches(d, p1 + p2, True))))
    assert got == want, "\n".join(got + ["--- want"] + want)
    # the documented case: a prefix of type 3 with data 0F 18 in an element 05 03 0F 18 0A 18
    assert [line.split()[3] for line in got if line.startswith("<Address c0:00:00:00:01:06>")] == ["True"], got


HOLDS = r'''
import _bleio, time
a = _bleio.adapter
a.start_advertising(b"\x02\x01\x06")
print("advertising")
print()
while not a.connected:
    time.sleep(0.01)
c = a.connections[0]
print("connected", c.connected)
%s
'''


def test_a_connection_ends_when_the_peer_ends_it_and_when_a_board_powers_off(home):
    # the peer ends it
    board = Board(home, "held", HOLDS % "while c.connected:\n    time.sleep(0.01)\nprint(c.connected, a.connections)",
                  "--ble-address", "c1:00:00:00:00:01")
    assert board.line() == "advertising"
    out = []
    assert ble_peer.connect(peer(home, "c0:00:00:00:02:01"), ble_peer.parse_address("c1:00:00:00:00:01"),
                            hold=0.5, out=out.append) == 0x16
    assert board.finish() == ["advertising", "connected True", "False ()"], board.lines
    # the board powers off while connected: the peer's link ends by supervision timeout
    board = Board(home, "off", HOLDS % "time.sleep(0.3)", "--ble-address", "c1:00:00:00:00:02")
    assert board.line() == "advertising"
    out = []
    started = time.monotonic()
    reason = ble_peer.connect(peer(home, "c0:00:00:00:02:02"), ble_peer.parse_address("c1:00:00:00:00:02"),
                              hold=15, out=out.append)
    board.finish()
    assert reason == 0x08 and out == ["connected", "disconnected 8"], (reason, out)
    assert 4 <= time.monotonic() - started < 8


LOSES_PEER = r'''
import _bleio, time
a = _bleio.adapter
c = a.connect(_bleio.Address(b"\x01\x03\x00\x00\x00\xc0"), timeout=3)
print("connected", c.connected)
t = time.monotonic()
while c.connected:
    time.sleep(0.05)
# The supervision timeout is 4 s from the last frame heard, which came just before connect returned; a
# loaded host may notice it late.
print(c.connected, a.connections, 3.9 <= time.monotonic() - t < 12)
'''


def test_a_board_sees_its_connection_end_when_the_peer_goes_silent(home):
    p = peer(home, "c0:00:00:00:03:01")
    stop = threading.Event()

    def advertise_then_vanish(line):
        if line.startswith("connected"):
            stop.set()

    # The peer takes the connection, then stops answering (as when its power is cut).
    def run():
        end = time.monotonic() + 10
        link = None
        while time.monotonic() < end and not stop.is_set():
            p.broadcast(p.frame(ble_peer.ADV_IND, payload=b"\x02\x01\x06"))
            frame = p.receive(0.03)
            if frame is not None and frame.kind == ble_peer.CONNECT_IND:
                p.send_to(frame.sender, p.frame(ble_peer.CONNECT_ACK, target=frame.sender, link=frame.link))
                link = frame
                advertise_then_vanish("connected")
        return link

    in_background(run)
    got = Board(home, "central", LOSES_PEER).finish()
    assert got == ["connected True", "False () True"], got


SELF_ADVERTISE = r'''
import _bleio, time
_bleio.adapter.start_advertising(b"\x02\x01\x06", connectable=False)
time.sleep(1.0)
'''


def board_address(home, name, *options):
    p = peer(home, "c0:00:00:00:04:" + name[-2:])
    heard = []
    t = in_background(ble_peer.scan, p, 4, out=heard.append)
    Board(home, name, SELF_ADVERTISE, *options).finish()
    t.join()
    p.close()
    addresses = {ble_peer.json.loads(h)["address"] for h in heard}
    assert len(addresses) == 1, heard
    return addresses.pop()


def test_a_board_keeps_its_static_random_address_with_its_flash_image(home):
    img1, img2 = os.path.join(home, "one.img"), os.path.join(home, "two.img")
    a1 = board_address(home, "b01", "--flash", img1)
    a2 = board_address(home, "b02", "--flash", img1)
    a3 = board_address(home, "b03", "--flash", img2)
    a4 = board_address(home, "b04")
    a5 = board_address(home, "b05")
    a6 = board_address(home, "b06", "--ble-address", "d0:0d:f0:0d:00:01")
    for a in (a1, a3, a4, a5):
        assert int(a[:2], 16) >> 6 == 3, a  # static random: the two top bits set
    assert a1 == a2 and a1 != a3 and a4 != a5 and a6 == "d0:0d:f0:0d:00:01", (a1, a2, a3, a4, a5, a6)


SAME_ADDRESS = r'''
import time
try:
    import _bleio
    print("on")
except OSError as e:
    print(repr(e))
print()
time.sleep(2)
'''


def test_a_second_board_with_the_same_address_cannot_join_the_medium(home):
    first = Board(home, "first", SAME_ADDRESS, "--ble-address", "c1:00:00:00:00:09")
    assert first.line() == "on"
    second = Board(home, "second", SAME_ADDRESS, "--ble-address", "c1:00:00:00:00:09")
    assert second.finish() == ["OSError(112,)"], second.lines  # the RTOS's number for "address in use"
    assert first.finish() == ["on"]


def test_a_board_whose_radio_is_on_keeps_real_time(home):
    timings = []
    for program in ("import time\ntime.sleep(3)\n", "import _bleio, time\ntime.sleep(3)\n"):
        started = time.monotonic()
        Board(home, "sleeper", program).finish()
        timings.append(time.monotonic() - started)
    assert timings[0] < 2.5 and timings[1] >= 3, timings  # the virtual clock skips the first sleep only


DIRECTED = r'''
import _bleio, time
a = _bleio.adapter
a.start_advertising(b"\x02\x01\x06", directed_to=_bleio.Address(b"\x01\x06\x00\x00\x00\xc0"))
print("advertising")
print()
t = time.monotonic()
while not a.connected and time.monotonic() < t + 10:
    time.sleep(0.01)
print("connected", a.connected)
print()
while a.connected:
    time.sleep(0.01)
'''


def test_a_directed_advertisement_takes_a_connection_from_its_peer_only(home):
    board = Board(home, "directed", DIRECTED, "--ble-address", "c1:00:00:00:06:01")
    assert board.line() == "advertising"
    target = ble_peer.parse_address("c1:00:00:00:06:01")
    other = []
    assert ble_peer.connect(peer(home, "c0:00:00:00:06:02"), target, timeout=1, out=other.append) is None
    assert other == ["not connected"], other
    mine = []
    assert ble_peer.connect(peer(home, "c0:00:00:00:06:01"), target, timeout=3, hold=0.3, out=mine.append) == 0x16
    assert mine == ["connected"], mine
    assert board.finish() == ["advertising", "connected True"], board.lines


TX_POWER = r'''
import _bleio, time
_bleio.adapter.start_advertising(b"\x02\x01\x06", connectable=False, tx_power=%d)
time.sleep(1.2)
'''

HEARS = r'''
import _bleio
print(sorted({e.rssi for e in _bleio.adapter.start_scan(timeout=1.0, active=False)}))
'''


def test_the_transmit_power_is_the_radios_and_shifts_the_rssi(home):
    # A board's advertisements carry the power it chose: the radio's range is -40 to +8 dBm.
    for tx_power, chosen in ((-20, -20), (4, 4), (30, 8), (-100, -40)):
        p = peer(home, "c0:00:00:00:07:01", 2)
        heard = []
        t = in_background(ble_peer.scan, p, 3, out=heard.append)
        Board(home, "loud", TX_POWER % tx_power).finish()
        t.join()
        p.close()
        assert {ble_peer.json.loads(h)["tx_power"] for h in heard} == {chosen}, (tx_power, heard)
    # A board hearing a louder or quieter peer sees the RSSI shifted by the peer's power.
    with Advertisers(home) as peers:
        peers.add("c0:00:00:00:07:02", b"\x02\x01\x06", 3, tx_power=-12, kind=ble_peer.ADV_NONCONN_IND)
        assert Board(home, "hears", HEARS).finish() == [f"[{-12 + rssi(3)}]"]


WIRED_ADVERTISER = r'''
import _bleio, time
_bleio.adapter.start_advertising(b"\x02\x01\x06\x03\xff\x77\x01")
print("advertising")
time.sleep(4)
'''

WIRED_SCANNER = r'''
import _bleio
print(sorted({e.rssi for e in _bleio.adapter.start_scan(b"\x03\xff\x77\x01", timeout=1.0, active=False)}))
'''


def wiring_at(home, name, distance):
    path = os.path.join(home, name + ".toml")
    with open(path, "w") as f:
        f.write(f"[ble]\ndistance = {distance}\n")
    return path


def test_the_wiring_files_ble_distance_sets_the_rssi_and_the_option_wins(home):
    # Two boards at 1 m and 10 m from their wiring files: the larger distance sets what each hears.
    near, far = wiring_at(home, "near", 1), wiring_at(home, "far", "10.0")
    advertiser = Board(home, "far_advertiser", WIRED_ADVERTISER, "--wiring", far, "--ble-address", "c3:00:00:00:00:10")
    assert advertiser.line() == "advertising"
    assert Board(home, "near_scanner", WIRED_SCANNER, "--wiring", near).finish() == [f"[{rssi(10)}]"]
    advertiser.finish()
    # --ble-distance overrides the file's 10 m.
    advertiser = Board(home, "moved_advertiser", WIRED_ADVERTISER, "--wiring", far, "--ble-distance", "2",
                       "--ble-address", "c3:00:00:00:00:11")
    assert advertiser.line() == "advertising"
    assert Board(home, "near_scanner2", WIRED_SCANNER, "--wiring", near).finish() == [f"[{rssi(2)}]"]
    advertiser.finish()


def main():
    global ONDREL
    ONDREL = os.path.abspath(sys.argv[1])
    chosen = {name: fn for name, fn in globals().items() if name.startswith("test_") and
              (len(sys.argv) < 3 or name in sys.argv[2:])}
    return run_tests(chosen, "ble radio", workers=8)


if __name__ == "__main__":
    sys.exit(main())
