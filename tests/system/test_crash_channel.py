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


def reports_reply(raws):
    """The success envelope of "readCrashes" holding these files' bytes, as
    they are (they need not be UTF-8)."""
    return codec.encode_success([{"raw": codec.RawString(raw)} for raw in raws])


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

    reply = codec.decode_envelope(client.send(CHANNEL, codec.encode_method_call("readCrashes")),
                                  pairs=True, raw_strings=True)
    # The listing's own order: any order of the three.
    assert isinstance(reply, codec.Success)
    raw_key = codec.RawString(b"raw")
    assert all(entry == codec.MapPairs([(raw_key, entry[0][1])]) for entry in reply.value)
    assert sorted(bytes(entry[0][1]) for entry in reply.value) == sorted(reports.values())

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
