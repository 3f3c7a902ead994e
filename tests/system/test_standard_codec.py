"""The Python standard codec the system tests trust, checked against byte
vectors written out by hand from the wire format."""
import pytest

import standard_codec as codec
from standard_codec import Float32List, Float64List, Int32List, Int64, Int64List


def h(text):
    return bytes.fromhex(text)


MESSAGES = [
    (None, "00"),
    (True, "01"),
    (False, "02"),
    (2**31 - 1, "03 ff ff ff 7f"),
    (-(2**31), "03 00 00 00 80"),
    (Int64(2**31), "04 00 00 00 80 00 00 00 00"),
    (Int64(1), "04 01 00 00 00 00 00 00 00"),
    (1.5, "06 00 00 00 00 00 00 00 00 00 00 00 00 00 f8 3f"),
    ("", "07 00"),
    ("é", "07 02 c3 a9"),
    (b"\x01\x02", "08 02 01 02"),
    (Int32List([]), "09 00 00 00"),
    (Int64List([1]), "0a 01 00 00 00 00 00 00 01 00 00 00 00 00 00 00"),
    (Float32List([1.0]), "0e 01 00 00 00 00 80 3f"),
    (Float64List([]), "0b 00 00 00 00 00 00 00"),
    ([1, "a", None], "0c 03 03 01 00 00 00 07 01 61 00"),
    ({"k": [2.0]}, "0d 01 07 01 6b 0c 01 06 00 00 00 00 00 00 00 40"),
    ({"imagePath": "a.png"}, "0d 01 07 09 69 6d 61 67 65 50 61 74 68 07 05 61 2e 70 6e 67"),
    ({}, "0d 00"),
]


@pytest.mark.parametrize("value, wire", MESSAGES)
def test_messages_encode_and_decode_to_the_wire_format(value, wire):
    assert codec.encode_message(value) == h(wire)
    decoded = codec.decode_message(h(wire))
    assert decoded == value and type(decoded) is type(value)


@pytest.mark.parametrize("size, prefix", [
    (0, "00"), (253, "fd"), (254, "fe fe 00"), (65535, "fe ff ff"), (65536, "ff 00 00 01 00"),
])
def test_sizes_use_the_254_and_255_escapes(size, prefix):
    encoded = codec.encode_message(b"x" * size)
    assert encoded[:1 + len(h(prefix))] == b"\x08" + h(prefix)
    assert codec.decode_message(encoded) == b"x" * size


def test_method_calls_and_envelopes():
    assert codec.encode_method_call("getPlatformVersion") == (
        b"\x07\x12getPlatformVersion\x00")
    assert codec.encode_success() == h("00 00")
    assert codec.encode_success(Int32List([1, 2])) == h("00 09 02 00 01 00 00 00 02 00 00 00")
    assert codec.encode_error("INVALID_ARGUMENTS", "Invalid argument format") == (
        b"\x01\x07\x11INVALID_ARGUMENTS\x07\x17Invalid argument format\x00")
    assert codec.decode_envelope(b"") == codec.NOT_IMPLEMENTED
    assert codec.decode_envelope(h("00 01")) == codec.Success(True)
    # The optional fourth element, a stack trace.
    assert codec.decode_envelope(h("01 07 01 45 00 00 07 01 73")) == codec.Error("E")


def test_raw_strings_carry_their_bytes_as_they_are():
    raw = codec.RawString(b"\xff\xfe\x00a")
    assert codec.encode_message(raw) == h("07 04 ff fe 00 61")
    # Invalid UTF-8: refused as a string, kept as a raw one.
    with pytest.raises(codec.CodecError):
        codec.decode_message(h("07 04 ff fe 00 61"))
    assert codec.decode_message(h("07 04 ff fe 00 61"), raw_strings=True) == raw
    # Every string of the message, keys and error fields too.
    assert codec.decode_message(h("0d 01 07 01 6b 07 01 76"), raw_strings=True) \
        == {codec.RawString(b"k"): codec.RawString(b"v")}
    assert codec.decode_envelope(h("01 07 01 45 07 01 ff 00"), raw_strings=True) \
        == codec.Error(codec.RawString(b"E"), codec.RawString(b"\xff"))
    # A raw string is neither bytes (tag 08) nor str.
    assert raw != b"\xff\xfe\x00a" and codec.RawString(b"a") != "a"
    assert codec.encode_success([{"raw": codec.RawString(b"")}]) == h("00 0c 01 0d 01 07 03 72 61 77 07 00")


@pytest.mark.parametrize("wire", [
    "03 01 00 00",            # truncated int32
    "07 05 61",               # string running past the end
    "0f",                     # a reserved tag
    "0c 02 00",               # list cut short
    "0d 01 07 01 6b",         # map cut after a key
    "fe",                     # extension tag
    "00 00",                  # trailing byte after a value
    "ff",                     # escape with no size bytes... as a tag
    "0c ff ff ff ff 0f",      # a size far beyond the bytes present
    "0c 01" * 300 + "00",     # nesting deeper than any real message
])
def test_malformed_messages_are_refused(wire):
    with pytest.raises(codec.CodecError):
        codec.decode_message(h(wire))


def test_a_method_name_must_be_a_string():
    with pytest.raises(codec.CodecError):
        codec.decode_method_call(h("03 01 00 00 00 00"))
