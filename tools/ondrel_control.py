#!/usr/bin/env python3
"""A client of the simulated board's control socket (JSON lines; see the README's "Devices and the
control socket").

As a module:
    with ControlClient("/path/control.sock") as board:
        board.request("press", device="BUTTON1")
        board.subscribe(["pins", "leds"])
        for event in board.events(timeout=2):
            ...
request() sends one request and returns its reply (a dict), raising ControlError when the reply says
"ok": false. Events that arrive while waiting for a reply are kept for events().

As a command:
    ondrel_control.py [--socket PATH] [--wait SECONDS] [--events SECONDS] JSON...
sends each JSON request, prints each reply on a line, and with --events prints the events that arrive
for that many seconds afterwards. Without --socket it uses $ONDREL_HOME/control.sock (default
~/.ondrel/control.sock), as `ondrel boot` does. Exit status 1 when a reply is an error.
"""

import argparse
import json
import os
import select
import socket
import sys
import time


class ControlError(Exception):
    """A request the board refused; the message is the reply's "error"."""

    def __init__(self, reply):
        super().__init__(reply.get("error", "error"))
        self.reply = reply


def default_socket():
    home = os.environ.get("ONDREL_HOME") or os.path.join(os.path.expanduser("~"), ".ondrel")
    return os.path.join(home, "control.sock")


class ControlClient:
    def __init__(self, path=None, connect_timeout=10.0):
        self.path = path or default_socket()
        deadline = time.monotonic() + connect_timeout
        while True:
            try:
                self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                self.sock.connect(self.path)
                break
            except OSError:
                self.sock.close()
                if time.monotonic() >= deadline:
                    raise
                time.sleep(0.05)
        self._buffer = b""
        self._events = []
        self._next_id = 1

    def close(self):
        self.sock.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _read_line(self, timeout):
        deadline = None if timeout is None else time.monotonic() + timeout
        while b"\n" not in self._buffer:
            left = None if deadline is None else max(0.0, deadline - time.monotonic())
            ready, _, _ = select.select([self.sock], [], [], left)
            if not ready:
                return None
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ConnectionError("the board closed the control socket")
            self._buffer += chunk
        line, self._buffer = self._buffer.split(b"\n", 1)
        return json.loads(line)

    def send_raw(self, text):
        """Sends one line as it is (for tests of bad requests); returns the next reply."""
        self.sock.sendall(text.encode() + b"\n")
        return self._reply(None)

    def _reply(self, want_id, timeout=60.0):
        while True:
            message = self._read_line(timeout)
            if message is None:
                raise TimeoutError("no reply from the board")
            if "event" in message:
                self._events.append(message)
                continue
            if want_id is None or message.get("id") == want_id:
                return message

    def request(self, op, **fields):
        """Sends {"op": op, ...fields} and returns the reply; raises ControlError when it is an error."""
        request_id = self._next_id
        self._next_id += 1
        message = dict(fields, op=op, id=request_id)
        self.sock.sendall(json.dumps(message).encode() + b"\n")
        reply = self._reply(request_id)
        if not reply.get("ok"):
            raise ControlError(reply)
        return reply

    def subscribe(self, kinds):
        """Asks for events of the given kinds ("pins", "leds", "uart", "frames"); an empty list stops them."""
        return self.request("subscribe", events=list(kinds))

    def events(self, timeout=None, until=None):
        """Yields events as they arrive: those kept while waiting for replies first. Stops after
        `timeout` seconds without one, or once `until(event)` is true (after yielding that event)."""
        while True:
            if self._events:
                event = self._events.pop(0)
            else:
                event = self._read_line(timeout)
                if event is None:
                    return
                if "event" not in event:
                    continue
            yield event
            if until is not None and until(event):
                return


def main(argv):
    parser = argparse.ArgumentParser(description="Send requests to a simulated board's control socket.")
    parser.add_argument("--socket", help="the control socket (default $ONDREL_HOME/control.sock)")
    parser.add_argument("--wait", type=float, default=10.0, help="seconds to wait for the socket to appear")
    parser.add_argument("--events", type=float, default=0.0, help="then print events for this many seconds")
    parser.add_argument("requests", nargs="*", help='JSON requests, e.g. \'{"op":"press","device":"BUTTON1"}\'')
    args = parser.parse_args(argv)
    status = 0
    with ControlClient(args.socket, connect_timeout=args.wait) as client:
        for text in args.requests:
            reply = client.send_raw(text)
            print(json.dumps(reply), flush=True)
            if not reply.get("ok"):
                status = 1
        if args.events > 0:
            end = time.monotonic() + args.events
            try:
                for event in client.events(timeout=args.events, until=lambda e: time.monotonic() >= end):
                    print(json.dumps(event), flush=True)
            except ConnectionError:
                pass  # the board powered off
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
