#!/usr/bin/env python3
"""Bluetooth on the simulated radio medium: how long a scanning board takes to discover 1, 10 and 50
advertisers, and how long a connection takes to set up.

The advertisers are test peers (tools/ble_peer.py) on a private radio folder, advertising connectably at
the board's own connectable interval (48 units of 0.625 ms = 30 ms, plus the 0-10 ms advertising delay).
The board scans passively with the default interval and window (0.1 s each: always listening) and counts distinct
addresses until it has them all, on its own clock, scan after scan until the rounds add up to at least
half a second. The reference beside each figure is what the intervals alone allow: the mean time from a
random moment until each of N advertisers (each sending every 30 ms plus a 0-10 ms delay) has sent once,
computed here by simulating the advertisers' event times. Each scan starts after a random pause, so that it does not
start in step with advertisers the last one just heard. Connection set-up is `adapter.connect` to a peer advertising at
the same interval, timed by the board, repeated likewise; the reference is the wait for the peer's next
advertisement, which the connect request answers.

Usage: bench/ble/run.py --ondrel build/sim/host/ondrel
"""
import argparse
import heapq
import os
import random
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import ble_peer  # noqa: E402

INTERVAL = 48 * 0.000625

DISCOVER = r'''
import _bleio, random, time
a = _bleio.adapter
for n in (1, 10, 50):
    rounds, spent = 0, 0.0
    while spent < 0.5 or rounds < 3:
        # A scan that starts right after the last one found its advertisers would start in step with them.
        time.sleep(random.random() * 0.04)
        seen = set()
        t = time.monotonic_ns()
        for e in a.start_scan(prefixes=b"\x02\xff" + bytes([n]), active=False):
            seen.add(e.address.address_bytes)
            if len(seen) == n:
                break
        spent += (time.monotonic_ns() - t) / 1e9
        a.stop_scan()
        rounds += 1
    print("discover", n, spent / rounds, rounds)
rounds, spent = 0, 0.0
target = _bleio.Address(b"\x01\xee\x00\x00\x00\xc0")
while spent < 0.5 or rounds < 3:
    t = time.monotonic_ns()
    c = a.connect(target, timeout=3)
    spent += (time.monotonic_ns() - t) / 1e9
    rounds += 1
    c.disconnect()
    while a.connected:
        time.sleep(0.01)
    time.sleep(0.05)
print("connect", spent / rounds, rounds)
'''


def advertise_all(radio, advertisers, others, stop):
    """Sends every advertiser's PDU (address, data) at its interval plus the advertising delay, from one
    socket that is on the medium as nobody's, to every socket on the medium but those of `others` (the
    list looked at again every 100 ms). The advertisers have no sockets: a passive scanner sends them
    nothing."""
    skip = {p.path for p in others}
    sender = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
    sender.setblocking(False)
    # Advertisers are not in step: each starts at a phase of its own.
    events = [(random.uniform(0, INTERVAL), i) for i in range(len(advertisers))]
    heapq.heapify(events)
    targets, looked = [], -1.0
    start = time.monotonic()
    while not stop.is_set():
        at, i = heapq.heappop(events)
        now = time.monotonic() - start
        if at > now:
            time.sleep(at - now)
        if now - looked > 0.1:
            targets = [os.path.join(radio, n) for n in os.listdir(radio) if os.path.join(radio, n) not in skip]
            looked = now
        address, data = advertisers[i]
        frame = ble_peer.Frame(ble_peer.ADV_IND, address, payload=data).encode()
        for t in targets:
            try:
                sender.sendto(frame, t)
            except OSError:
                pass
        heapq.heappush(events, (at + INTERVAL + random.uniform(0, 0.010), i))
    sender.close()


def intervals_alone(n, trials=2000):
    """The mean time from a random moment until each of n advertisers has sent an advertisement."""
    rng = random.Random(1)
    total = 0.0
    for _ in range(trials):
        latest = 0.0
        for _ in range(n):
            t = rng.uniform(0, INTERVAL + 0.010)
            while t < 1.0:  # run each advertiser for a while, then look from the moment 1 s
                t += INTERVAL + rng.uniform(0, 0.010)
            latest = max(latest, t - 1.0)
        total += latest
    return total / trials


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--ondrel", required=True)
    args = ap.parse_args()
    with tempfile.TemporaryDirectory(prefix="ondrel-ble-bench-") as home:
        radio = os.path.join(home, "radio")
        stop = threading.Event()
        # Three groups: 1, 10 and 50 advertisers, each group's data naming its size, so a scan counts one group.
        advertisers = [(bytes([i, n, 0, 0, 0, 0xc0]), b"\x02\xff" + bytes([n])) for n in (1, 10, 50) for i in range(n)]
        target = ble_peer.Peer(radio, bytes([1, 0xee, 0, 0, 0, 0xc0]))
        threads = [threading.Thread(target=advertise_all, args=(radio, advertisers, [target], stop), daemon=True)]
        threads.append(threading.Thread(target=ble_peer.advertise, args=(target, b"\x02\x01\x06"),
                                        kwargs=dict(interval=INTERVAL, stop=stop, out=lambda _: None), daemon=True))
        for t in threads:
            t.start()
        program = os.path.join(home, "discover.py")
        with open(program, "w") as f:
            f.write(DISCOVER)
        out = subprocess.run([args.ondrel, "run", program, "--radio", radio], capture_output=True, text=True,
                             timeout=300, env=dict(os.environ, ONDREL_HOME=home))
        stop.set()
        for t in threads:
            t.join()
    if out.returncode != 0:
        print(out.stdout, out.stderr)
        return 1
    print("Bluetooth on the radio medium (board's default arena; advertisers: test peers at 30 ms + 0-10 ms)")
    for line in out.stdout.split("\n"):
        words = line.split()
        if words and words[0] == "discover":
            n, seconds, rounds = int(words[1]), float(words[2]), int(words[3])
            reference = intervals_alone(n)
            print(f"  discover {n:2d} advertisers: {seconds * 1000:7.1f} ms  (intervals alone: {reference * 1000:5.1f} ms;"
                  f" {rounds} scans)")
        elif words and words[0] == "connect":
            seconds, rounds = float(words[1]), int(words[2])
            print(f"  connection set-up:        {seconds * 1000:7.1f} ms  (intervals alone: "
                  f"{intervals_alone(1) * 1000:5.1f} ms to the next advertisement; {rounds} connections)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
