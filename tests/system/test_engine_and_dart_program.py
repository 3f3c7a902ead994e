"""The stand-in engine and Dart program under Wine, driven through the
driver port of a small test host with a test plug-in on "test/echo"."""
import json
import pathlib
import shutil
import subprocess
import sys

import pytest

import driver
import standard_codec as codec
from standard_codec import Int64, Int32List, Float64List

import wine
import wine_app


def test_a_method_call_round_trips_byte_for_byte(test_host):
    # Keys in byte order: the native map is ordered, so its echo writes them so.
    arguments = {"big": 2**31, "list": [True, None, Int32List([1, 2])], "n": 42, "ratio": 1.5,
                 "raw": b"\x00\xff", "text": "é", "wide": Float64List([2.0])}
    reply = test_host.driver.send("test/echo", codec.encode_method_call("echo", arguments))
    assert reply == codec.encode_success(arguments)
    assert codec.decode_envelope(reply) == codec.Success(arguments)


def test_a_large_byte_list_round_trips(test_host):
    payload = bytes(range(256)) * (3 * 4096)  # 3 MiB: the 32-bit size escape
    reply = test_host.driver.send("test/echo", codec.encode_method_call("echo", payload))
    assert reply == codec.encode_success(payload)


@pytest.mark.parametrize("method, arguments, expected", [
    ("echo", None, bytes([0x00, 0x00])),
    ("echo", 2**31, bytes([0x00, 0x04, 0, 0, 0, 0x80, 0, 0, 0, 0])),
    ("fail", "why", codec.encode_error("TEST_FAILURE", "failed on request", "why")),
    ("noSuchMethod", None, b""),
])
def test_envelopes_from_the_test_plug_in(test_host, method, arguments, expected):
    reply = test_host.driver.send("test/echo", codec.encode_method_call(method, arguments))
    assert reply == expected


def test_an_undecodable_call_gets_the_empty_reply_and_one_line_on_stderr(test_host):
    # "open" followed by the reserved tag 0F instead of arguments.
    assert test_host.driver.send("test/echo", bytes.fromhex("07 04 6f 70 65 6e 0f")) == b""
    def lines():
        return [line for line in test_host.stderr().splitlines() if "test/echo" in line]
    wine_app.wait_until(lines)
    # The channel still serves well-formed calls, and they add no line.
    assert test_host.driver.call("test/echo", "echo", 1) == codec.Success(1)
    assert len(lines()) == 1


def test_a_channel_without_a_handler_answers_empty(test_host):
    assert test_host.driver.send("test/nobody", codec.encode_method_call("x")) == b""


def test_native_to_dart_messages_arrive_unsolicited(test_host):
    # Sent by the host at start, before any client connected: kept for us.
    started = test_host.driver.wait_for_message("test/events")
    assert codec.decode_method_call(started["payload"]) == ("hostStarted", 2)

    assert test_host.driver.call("test/echo", "notify", ["x", Int64(7)]) == codec.Success(True)
    note = test_host.driver.wait_for_message("test/events")
    assert note["payload"] == codec.encode_method_call("onNotify", ["x", Int64(7)])


def test_state_shows_arguments_journal_and_window(test_host):
    state = wine_app.wait_until(
        lambda: (s := test_host.driver.state())["window"]["visible"] and s)
    assert state["arguments"] == ["alpha", "beta gamma"]
    journal = state["journal"]
    for entry in ["registrar TestEchoPlugin", "handler test/echo", "first-frame",
                  "message test/events"]:
        assert entry in journal
    assert journal.index("handler test/echo") < journal.index("first-frame")
    window = state["window"]
    assert window["width"] > 0 and window["height"] > 0
    assert window["dpi"] >= 96


def test_bad_lines_are_answered_with_errors_and_the_connection_stays(test_host):
    client = test_host.driver
    for line in [b"not json\n", b"[1,2]\n", b'{"op":"dance"}\n', b'{"id":1}\n',
                 b'{"op":"send","id":1,"channel":"test/echo","message":"***"}\n']:
        client.write_raw(line)
        with pytest.raises(driver.DriverError):
            client.next_answer()
    assert client.call("test/echo", "echo", 1) == codec.Success(1)


def test_close_answers_ok_then_the_host_exits_and_the_journal_outlives_it(test_host):
    assert test_host.driver.close() == {"op": "ok"}
    assert test_host.wait() == 0
    journal = test_host.journal()
    assert journal[-1] == "view-destroyed"
    assert "registrar TestEchoPlugin" in journal


def listening_addresses(port):
    """Local addresses (kernel hex form) of TCP sockets listening on `port`."""
    found = []
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            rows = pathlib.Path(table).read_text().splitlines()[1:]
        except FileNotFoundError:
            continue
        for row in rows:
            fields = row.split()
            address, port_hex = fields[1].split(":")
            if int(port_hex, 16) == port and fields[3] == "0A":  # 0A: LISTEN
                found.append(address)
    return found


def test_the_driver_port_listens_on_loopback_only(test_host):
    port = int(test_host.port_file.read_text())
    assert listening_addresses(port) == ["0100007F"]  # 127.0.0.1, nothing else


def test_several_clients_are_served_at_once(test_host):
    first = test_host.driver
    second = driver.DriverClient(int(test_host.port_file.read_text()), listen=False)
    assert second.call("test/echo", "echo", "second") == codec.Success("second")
    assert first.call("test/echo", "echo", "first") == codec.Success("first")
    second.close_connection()


def test_dev_call_prints_the_decoded_envelope(test_host):
    port = test_host.port_file.read_text().strip()

    def dev_call(*args):
        done = subprocess.run([sys.executable, str(pathlib.Path(__file__).with_name(
            "driver_call.py")), "--port", port, *args], capture_output=True, text=True,
            timeout=60)
        return done.returncode, json.loads(done.stdout)

    assert dev_call("test/echo", "echo", '{"n": {"$int64": 1}, "b": {"$bytes": "AP8="}}') == (
        0, {"success": {"b": {"$bytes": "AP8="}, "n": {"$int64": 1}}})
    assert dev_call("test/echo", "fail", "[2.5]") == (1, {"error": {
        "code": "TEST_FAILURE", "message": "failed on request", "details": [2.5]}})
    assert dev_call("test/echo", "nothing") == (1, {"notImplemented": True})
    # The calls left the test's own client connected.
    assert test_host.driver.call("test/echo", "echo", 1) == codec.Success(1)


def test_without_its_dart_program_the_view_controller_fails_and_the_host_exits_1(tmp_path):
    # The host and engine alone, with no data folder beside them.
    for name in ["engine_test_host.exe", "flutter_windows.dll"]:
        shutil.copy(wine.BUILD / name, tmp_path / name)
    done = subprocess.run(["wine", str(tmp_path / "engine_test_host.exe")], cwd=tmp_path,
                          env=wine.wine_environment(TESSARY_ENGINE_JOURNAL=wine_app.windows_path(
                              tmp_path / "journal")),
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    assert done.returncode == 1
    assert b"Failed to create view controller." in done.stderr
    assert not (tmp_path / "journal").exists() or "first-frame" not in (
        tmp_path / "journal").read_text()
