"""A client of the stand-in Dart program's driver port: JSON lines over TCP
on 127.0.0.1, binary payloads in Base64.

Unsolicited "message" lines are collected in `messages` (in arrival order)
whatever call is waiting, so a reply and a message never get in each
other's way.
"""
import base64
import collections
import json
import socket
import time

import standard_codec


class DriverError(RuntimeError):
    """The port answered {"op":"error"} or went away."""


class DriverClient:
    # Calls wait for their answer; the bound only ends a wait on an app that
    # hangs, and leaves room for slow work (text recognition) on a machine
    # with two busy cores.
    def __init__(self, port, timeout=120.0, listen=None):
        """`listen` False: a client that only calls, to which the app sends
        no unsolicited message and hands none of those it kept; True: a
        listener at once; None: says nothing (a listener after 200 ms, or
        once it sends anything)."""
        self.timeout = timeout
        self._socket = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        # The unfinished line's chunks, and complete lines not yet read:
        # each byte is looked at once, however long the line.
        self._partial = []
        self._lines = collections.deque()
        self._next_id = 1
        self._replies = {}
        self._answers = []
        self.messages = []
        # The hello's answer comes before any other and is not one to return.
        self._unread_hello_answers = 0
        if listen is not None:
            self.write({"op": "hello", "listen": listen})
            self._unread_hello_answers = 1

    def close_connection(self):
        self._socket.close()

    # ---- the protocol's ops ----

    def send(self, channel, message):
        """Sends raw bytes on a channel; returns the native side's reply bytes."""
        request_id = self._next_id
        self._next_id += 1
        self.write({"op": "send", "id": request_id, "channel": channel,
                    "message": base64.b64encode(message).decode("ascii")})
        reply = self._wait(lambda: self._replies.pop(request_id, None))
        return base64.b64decode(reply["reply"], validate=True)

    def call(self, channel, method, arguments=None):
        """A method call with the standard method codec; returns the decoded
        envelope (standard_codec.Success / Error / NOT_IMPLEMENTED)."""
        reply = self.send(channel, standard_codec.encode_method_call(method, arguments))
        return standard_codec.decode_envelope(reply)

    def show(self):
        return self.request({"op": "show"})

    def close(self):
        return self.request({"op": "close"})

    def state(self):
        return self.request({"op": "state"})

    def request(self, obj):
        """Writes one request and returns the next answer that is neither a
        reply nor a message; an error answer raises DriverError."""
        self.write(obj)
        return self.next_answer()

    def next_answer(self):
        answer = self._wait(lambda: self._answers.pop(0) if self._answers else None)
        if answer.get("op") == "error":
            raise DriverError(answer.get("message", ""))
        return answer

    def write(self, obj):
        self.write_raw(json.dumps(obj, separators=(",", ":")).encode() + b"\n")

    def write_raw(self, data):
        self._socket.sendall(data)

    # ---- unsolicited messages ----

    def wait_for_message(self, channel, predicate=lambda payload: True, timeout=None):
        """The first collected message on `channel` whose payload bytes pass
        `predicate`; waits for it if needed and removes it from `messages`."""
        def find():
            for index, message in enumerate(self.messages):
                if message["channel"] == channel and predicate(message["payload"]):
                    return self.messages.pop(index)
            return None
        return self._wait(find, timeout)

    def next_message(self, timeout=None):
        """The first collected message of any channel, removed from
        `messages`; waits for it if needed."""
        return self._wait(lambda: self.messages.pop(0) if self.messages else None, timeout)

    # ---- reading ----

    def _wait(self, ready, timeout=None):
        deadline = time.monotonic() + (timeout or self.timeout)
        while True:
            found = ready()
            if found is not None:
                return found
            if time.monotonic() > deadline:
                raise TimeoutError("no answer from the driver port")
            self._read_line(deadline)

    def _read_line(self, deadline):
        while not self._lines:
            self._socket.settimeout(max(0.05, deadline - time.monotonic()))
            try:
                chunk = self._socket.recv(1 << 20)
            except socket.timeout:
                return
            if not chunk:
                raise DriverError("the driver port closed the connection")
            self._take(chunk)
        line = self._lines.popleft()
        answer = json.loads(line)
        op = answer.get("op")
        if op == "message":
            answer["payload"] = base64.b64decode(answer["message"], validate=True)
            self.messages.append(answer)
        elif op == "reply":
            self._replies[answer["id"]] = answer
        elif self._unread_hello_answers and op == "ok":
            self._unread_hello_answers -= 1
        else:
            self._answers.append(answer)

    def _take(self, chunk):
        """Cuts a received chunk into lines; only the chunk is scanned."""
        start = 0
        while (end := chunk.find(b"\n", start)) >= 0:
            self._partial.append(chunk[start:end])
            self._lines.append(b"".join(self._partial))
            self._partial = []
            start = end + 1
        if start < len(chunk):
            self._partial.append(chunk[start:])


def read_port_file(path, timeout=60.0, alive=lambda: True):
    """Waits until the port file exists (it appears whole) and returns the
    port; `alive` false means the program is gone and nothing will come."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            with open(path, encoding="ascii") as f:
                return int(f.read().strip())
        except FileNotFoundError:
            pass
        if not alive():
            raise DriverError("the program ended before it opened its driver port")
        time.sleep(0.05)
    raise TimeoutError(f"no driver port file {path}")
