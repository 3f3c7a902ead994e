"""The standard message and method codec, written from its wire format, so
system tests can build requests and check replies byte for byte without
trusting the C++ codec they test.

Python values map to the wire as follows:

| Python                         | tag | notes                                   |
|--------------------------------|-----|-----------------------------------------|
| None                           | 00  |                                         |
| True / False                   | 01 / 02 |                                     |
| int in [-2**31, 2**31 - 1]     | 03  | decoded as int                          |
| other int, or Int64(n)         | 04  | decoded as Int64 (an int)               |
| float                          | 06  | 8-aligned from the message start        |
| str                            | 07  | size counts UTF-8 bytes                 |
| RawString(b"...")              | 07  | the bytes as they are, UTF-8 or not     |
| bytes / bytearray              | 08  | decoded as bytes                        |
| Int32List / Int64List          | 09 / 0A | 4- / 8-aligned after the size       |
| Float64List / Float32List      | 0B / 0E | 8- / 4-aligned after the size       |
| list / tuple                   | 0C  | decoded as list                         |
| dict                           | 0D  | key, then value, per entry              |
| MapPairs([(key, value), ...])  | 0D  | the same, keeping every pair in order   |

Little-endian throughout (the byte order of every Windows machine).

raw_strings=True, in decoding, gives every string as a RawString of its
bytes, without the UTF-8 check: for replies that carry files' bytes.
"""
import struct


class CodecError(ValueError):
    """Bytes that are not a well-formed message."""


class Int64(int):
    """An int written with tag 04 even when it would fit 32 bits."""

    def __repr__(self):
        return f"Int64({int(self)})"


class RawString(bytes):
    """A string (tag 07) as its bytes, which need not be UTF-8."""

    def __repr__(self):
        return f"RawString({bytes(self)!r})"

    def __eq__(self, other):
        return type(self) is type(other) and bytes.__eq__(self, other)

    def __ne__(self, other):
        return not self == other

    __hash__ = bytes.__hash__


class _TypedList(list):
    def __repr__(self):
        return f"{type(self).__name__}({list(self)!r})"

    def __eq__(self, other):
        return type(self) is type(other) and list.__eq__(self, other)

    def __ne__(self, other):
        return not self == other

    __hash__ = None


class Int32List(_TypedList):
    pass


class Int64List(_TypedList):
    pass


class Float64List(_TypedList):
    pass


class Float32List(_TypedList):
    pass


class MapPairs(list):
    """A map as its (key, value) pairs in wire order. Unlike a dict it keeps
    keys Python counts as equal (1, True, 1.0, Int64(1)) apart, and any
    duplicates; decoding with pairs=True gives every map in this form."""

    def __repr__(self):
        return f"MapPairs({list(self)!r})"

    def __eq__(self, other):
        return type(self) is type(other) and len(self) == len(other) and all(
            _same(a, c) and _same(b, d) for (a, b), (c, d) in zip(self, other))

    def __ne__(self, other):
        return not self == other

    __hash__ = None


# Typed lists: tag, element format, alignment.
_TYPED = {
    Int32List: (0x09, "<i", 4),
    Int64List: (0x0A, "<q", 8),
    Float64List: (0x0B, "<d", 8),
    Float32List: (0x0E, "<f", 4),
}
_TYPED_BY_TAG = {tag: (kind, fmt, align) for kind, (tag, fmt, align) in _TYPED.items()}

INT32_MIN, INT32_MAX = -(2**31), 2**31 - 1
INT64_MIN, INT64_MAX = -(2**63), 2**63 - 1


# ---- writing ----

def _write_size(out, n):
    if n < 254:
        out.append(n)
    elif n <= 0xFFFF:
        out.append(254)
        out += struct.pack("<H", n)
    elif n <= 0xFFFFFFFF:
        out.append(255)
        out += struct.pack("<I", n)
    else:
        raise CodecError(f"size {n} does not fit the wire format")


def _pad(out, alignment):
    # Alignment counts from the first byte of the whole message.
    while len(out) % alignment:
        out.append(0)


def write_value(out, value):
    """Appends one value (tag and body) to the bytearray `out`."""
    if value is None:
        out.append(0x00)
    elif value is True:
        out.append(0x01)
    elif value is False:
        out.append(0x02)
    elif isinstance(value, Int64):
        out.append(0x04)
        out += struct.pack("<q", value)
    elif isinstance(value, int):
        if INT32_MIN <= value <= INT32_MAX:
            out.append(0x03)
            out += struct.pack("<i", value)
        elif INT64_MIN <= value <= INT64_MAX:
            out.append(0x04)
            out += struct.pack("<q", value)
        else:
            raise CodecError(f"{value} does not fit 64 bits")
    elif isinstance(value, float):
        out.append(0x06)
        _pad(out, 8)
        out += struct.pack("<d", value)
    elif isinstance(value, str):
        encoded = value.encode("utf-8")
        out.append(0x07)
        _write_size(out, len(encoded))
        out += encoded
    elif isinstance(value, RawString):
        out.append(0x07)
        _write_size(out, len(value))
        out += value
    elif isinstance(value, (bytes, bytearray)):
        out.append(0x08)
        _write_size(out, len(value))
        out += value
    elif type(value) in _TYPED:
        tag, fmt, alignment = _TYPED[type(value)]
        out.append(tag)
        _write_size(out, len(value))
        _pad(out, alignment)  # even for an empty list
        for item in value:
            out += struct.pack(fmt, item)
    elif isinstance(value, MapPairs):
        out.append(0x0D)
        _write_size(out, len(value))
        for key, item in value:
            write_value(out, key)
            write_value(out, item)
    elif isinstance(value, (list, tuple)):
        out.append(0x0C)
        _write_size(out, len(value))
        for item in value:
            write_value(out, item)
    elif isinstance(value, dict):
        out.append(0x0D)
        _write_size(out, len(value))
        for key, item in value.items():
            write_value(out, key)
            write_value(out, item)
    else:
        raise CodecError(f"no wire form for {type(value).__name__}")


def encode_message(value):
    out = bytearray()
    write_value(out, value)
    return bytes(out)


def encode_method_call(method, arguments=None):
    out = bytearray()
    write_value(out, method)
    write_value(out, arguments)
    return bytes(out)


def encode_success(result=None):
    out = bytearray([0x00])
    write_value(out, result)
    return bytes(out)


def encode_error(code, message=None, details=None):
    out = bytearray([0x01])
    write_value(out, code)
    write_value(out, message)
    write_value(out, details)
    return bytes(out)


# ---- reading ----

class _Reader:
    # Deep enough for real messages, well inside Python's own recursion limit.
    MAX_DEPTH = 200

    def __init__(self, data, pairs=False, raw_strings=False):
        self.data = bytes(data)
        self.pos = 0
        self.pairs = pairs
        self.raw_strings = raw_strings

    def remaining(self):
        return len(self.data) - self.pos

    def take(self, n):
        if n > self.remaining():
            raise CodecError(f"needs {n} bytes at offset {self.pos}, has {self.remaining()}")
        chunk = self.data[self.pos:self.pos + n]
        self.pos += n
        return chunk

    def byte(self):
        return self.take(1)[0]

    def size(self):
        first = self.byte()
        if first < 254:
            return first
        if first == 254:
            return struct.unpack("<H", self.take(2))[0]
        return struct.unpack("<I", self.take(4))[0]

    def align(self, alignment):
        skip = (-self.pos) % alignment
        self.take(skip)

    def value(self, depth=0):
        if depth > self.MAX_DEPTH:
            raise CodecError("nesting too deep")
        tag = self.byte()
        if tag == 0x00:
            return None
        if tag == 0x01:
            return True
        if tag == 0x02:
            return False
        if tag == 0x03:
            return struct.unpack("<i", self.take(4))[0]
        if tag == 0x04:
            return Int64(struct.unpack("<q", self.take(8))[0])
        if tag == 0x06:
            self.align(8)
            return struct.unpack("<d", self.take(8))[0]
        if tag == 0x07:
            raw = self.take(self.size())
            if self.raw_strings:
                return RawString(raw)
            try:
                return raw.decode("utf-8")
            except UnicodeDecodeError as error:
                raise CodecError(f"string is not UTF-8: {error}") from None
        if tag == 0x08:
            return self.take(self.size())
        if tag in _TYPED_BY_TAG:
            kind, fmt, alignment = _TYPED_BY_TAG[tag]
            n = self.size()
            self.align(alignment)
            raw = self.take(n * alignment)
            return kind(item for (item,) in struct.iter_unpack(fmt, raw))
        if tag == 0x0C:
            n = self.size()
            if n > self.remaining():  # every element takes at least a byte
                raise CodecError(f"list of {n} cannot fit {self.remaining()} bytes")
            return [self.value(depth + 1) for _ in range(n)]
        if tag == 0x0D:
            n = self.size()
            if 2 * n > self.remaining():
                raise CodecError(f"map of {n} cannot fit {self.remaining()} bytes")
            if self.pairs:
                return MapPairs((self.value(depth + 1), self.value(depth + 1))
                                for _ in range(n))
            result = {}
            for _ in range(n):
                key = self.value(depth + 1)
                try:
                    hash(key)
                except TypeError:
                    key = _HashableKey(key)
                result[key] = self.value(depth + 1)
            return result
        raise CodecError(f"unknown type tag 0x{tag:02X} at offset {self.pos - 1}")

    def finish(self):
        if self.remaining():
            raise CodecError(f"{self.remaining()} trailing bytes at offset {self.pos}")


class _HashableKey:
    """A decoded map key Python cannot hash (a list, a map); compares by value."""

    def __init__(self, value):
        self.value = value

    def __eq__(self, other):
        return isinstance(other, _HashableKey) and self.value == other.value

    def __hash__(self):
        return hash(repr(self.value))

    def __repr__(self):
        return f"key({self.value!r})"


def decode_message(data, pairs=False, raw_strings=False):
    """One value; an empty message is the null message (None). pairs=True:
    maps decode as MapPairs; raw_strings=True: strings as RawString."""
    if len(data) == 0:
        return None
    reader = _Reader(data, pairs, raw_strings)
    value = reader.value()
    reader.finish()
    return value


def decode_method_call(data, pairs=False):
    """(method, arguments)."""
    reader = _Reader(data, pairs)
    method = reader.value()
    if not isinstance(method, str):
        raise CodecError("method name is not a string")
    arguments = reader.value()
    reader.finish()
    return method, arguments


class Success:
    def __init__(self, value):
        self.value = value

    def __eq__(self, other):
        return isinstance(other, Success) and _same(self.value, other.value)

    def __repr__(self):
        return f"Success({self.value!r})"


class Error:
    def __init__(self, code, message=None, details=None):
        self.code, self.message, self.details = code, message, details

    def __eq__(self, other):
        return (isinstance(other, Error) and self.code == other.code
                and self.message == other.message and _same(self.details, other.details))

    def __repr__(self):
        return f"Error({self.code!r}, {self.message!r}, {self.details!r})"


class NotImplementedReply:
    def __eq__(self, other):
        return isinstance(other, NotImplementedReply)

    def __repr__(self):
        return "NotImplemented"


NOT_IMPLEMENTED = NotImplementedReply()


def _same(a, b):
    # Equal values of the same wire kind (1 and Int64(1) are not the same reply).
    return type(a) is type(b) and a == b


def decode_envelope(data, pairs=False, raw_strings=False):
    """A reply to a method call: Success, Error or NOT_IMPLEMENTED (the empty
    reply). pairs=True: maps decode as MapPairs; raw_strings=True: strings
    as RawString."""
    if len(data) == 0:
        return NOT_IMPLEMENTED
    reader = _Reader(data, pairs, raw_strings)
    string = RawString if raw_strings else str
    status = reader.byte()
    if status == 0:
        envelope = Success(reader.value())
    else:
        code = reader.value()
        message = reader.value()
        details = reader.value()
        if reader.remaining():
            stacktrace = reader.value()  # the optional fourth element
            if stacktrace is not None and not isinstance(stacktrace, string):
                raise CodecError("stack trace is not a string")
        if not isinstance(code, string):
            raise CodecError("error code is not a string")
        if message is not None and not isinstance(message, string):
            raise CodecError("error message is not a string")
        envelope = Error(code, message, details)
    reader.finish()
    return envelope
