"""The system tests' driver client on its own, against a port played by the
test: lines of any length, in chunks of any size, come back whole and in
order."""
import base64
import json
import socket
import threading

import driver


def serve_lines(lines, chunk):
    """A one-client port on 127.0.0.1 that answers the first line it reads
    with `lines`, written in pieces of `chunk` bytes; returns its port."""
    listener = socket.create_server(("127.0.0.1", 0))

    def run():
        connection, _ = listener.accept()
        with connection, listener:
            connection.recv(1 << 16)
            data = b"".join(json.dumps(line).encode() + b"\n" for line in lines)
            for at in range(0, len(data), chunk):
                connection.sendall(data[at:at + chunk])
            connection.recv(1)

    threading.Thread(target=run, daemon=True).start()
    return listener.getsockname()[1]


def exchange(reply, chunk):
    """The reply bytes the client gets for its one call, and the messages
    around it, when the port writes in pieces of `chunk` bytes."""
    port = serve_lines([
        {"op": "message", "channel": "before", "message": "AQ=="},
        {"op": "reply", "id": 1, "reply": base64.b64encode(reply).decode("ascii")},
        {"op": "message", "channel": "after", "message": ""},
    ], chunk)
    client = driver.DriverClient(port, timeout=60)
    try:
        got = client.send("x", b"")
        around = [client.next_message(), client.next_message()]
        return got, [(m["channel"], m["payload"]) for m in around]
    finally:
        client.close_connection()


def test_a_reply_of_tens_of_megabytes_arrives_whole_between_messages():
    # 32 MiB: 43 MB of Base64 on one line. Each chunk is scanned once; a
    # client that rescans all it holds for every chunk needs minutes here.
    payload = bytes(range(256)) * (128 * 1024)
    for chunk in (1000, 65536, 1 << 22):
        got, around = exchange(payload, chunk)
        assert got == payload, chunk
        assert around == [("before", b"\x01"), ("after", b"")], chunk


def test_lines_cut_at_every_byte_come_whole():
    got, around = exchange(b"\x00\x01\x02", 1)
    assert got == b"\x00\x01\x02"
    assert around == [("before", b"\x01"), ("after", b"")]
