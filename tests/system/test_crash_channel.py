"""The crash plug-in's method channel "tessary_error_sdk" on the running
host: the stored reports read byte for byte and cleared by the store's
listing rules, the minidump folder, "initialize", and the names the channel
answers."""
import pathlib

import pytest

import crash_store
import standard_codec as codec

CHANNEL = crash_store.CHANNEL
TRUE = codec.encode_success(True)
NOT_IMPLEMENTED = b""


def _size(n):
    if n < 254:
        return bytes([n])
    if n <= 0xFFFF:
        return b"\xfe" + n.to_bytes(2, "little")
    return b"\xff" + n.to_bytes(4, "little")


def _string(raw):
    return b"\x07" + _size(len(raw)) + raw


def reports_reply(raws):
    """The standard-codec success envelope of "readCrashes" holding these
    files' bytes, as they are (the Python codec would refuse invalid UTF-8)."""
    body = b"\x0c" + _size(len(raws))
    for raw in raws:
        body += b"\x0d\x01" + _string(b"raw") + _string(raw)
    return b"\x00" + body


@pytest.fixture
def store():
    crash_store.remove()
    yield crash_store.folder()
    crash_store.remove()


@pytest.fixture
def client(launch_app, store):
    return launch_app("tessary.exe").driver


def test_read_crashes_without_a_folder_creates_it_and_answers_no_report(client, store):
    assert not store.exists()
    assert client.send(CHANNEL, codec.encode_method_call("readCrashes")) == reports_reply([])
    assert store.is_dir()


def test_reports_are_the_regular_json_files_read_and_cleared_byte_for_byte(client, store):
    dumps = store / "minidumps"
    dumps.mkdir(parents=True)
    reports = {
        # Invalid UTF-8, a NUL and a CR LF pass unchanged; an empty file is
        # an empty string; a file bigger than one read goes whole.
        "a.json": b'{"x": "\xff\xfe\x00"}\r\n',
        "empty.json": b"",
        "big.json": bytes(range(256)) * 1024,
    }
    others = {"b.JSON": b"upper", "c.txt": b"text", "d.json.bak": b"backup", ".json": b"dot",
              "minidumps/1_signal.dmp": b"MDMP"}
    for name, data in {**reports, **others}.items():
        (store / name).write_bytes(data)
    (store / "e.json").mkdir()
    # Read-only under Wine (no write permission): cleared all the same.
    (store / "empty.json").chmod(0o444)

    reply = client.send(CHANNEL, codec.encode_method_call("readCrashes"))
    # The listing's own order: any order of the three.
    assert len(reply) == len(reports_reply(list(reports.values())))
    for data in reports.values():
        assert _string(data) in reply
    assert reply.startswith(b"\x00\x0c\x03")

    assert client.send(CHANNEL, codec.encode_method_call("clearCrashes")) == TRUE
    assert sorted(p.name for p in store.iterdir()) \
        == sorted([".json", "b.JSON", "c.txt", "d.json.bak", "e.json", "minidumps"])
    for name, data in others.items():
        assert (store / name).read_bytes() == data, name
    assert client.send(CHANNEL, codec.encode_method_call("readCrashes")) == reports_reply([])
    # Nothing left to delete: still true.
    assert client.send(CHANNEL, codec.encode_method_call("clearCrashes")) == TRUE


def test_minidump_path_is_the_created_minidump_folder(client, store):
    reply = codec.decode_envelope(client.send(CHANNEL, codec.encode_method_call("getMinidumpPath")))
    assert isinstance(reply, codec.Success)
    assert reply.value.endswith("\\tessary_crash_logs\\minidumps")
    assert crash_store.unix_path(reply.value) == store / "minidumps"
    assert (store / "minidumps").is_dir()


@pytest.mark.parametrize("arguments", [None, True, "x", [1, 2], {"appcastUrl": "u"}])
def test_initialize_answers_true_every_time_and_changes_nothing(client, store, arguments):
    store.mkdir()
    (store / "1_1.json").write_bytes(b"{}")
    for _ in range(3):
        assert client.send(CHANNEL, codec.encode_method_call("initialize", arguments)) == TRUE
    assert [p.name for p in store.iterdir()] == ["1_1.json"]


@pytest.mark.parametrize("method", ["ReadCrashes", "readcrashes", "Initialize", "readCrashes ",
                                    "clear", "triggercrash", "recordError", ""])
def test_other_method_names_are_not_implemented(client, method):
    assert client.send(CHANNEL, codec.encode_method_call(method)) == NOT_IMPLEMENTED
