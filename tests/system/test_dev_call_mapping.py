"""The JSON form of `./dev call` arguments and answers."""

import pytest

import json_mapping
import standard_codec as codec
from standard_codec import Float64List, Int32List, Int64, MapPairs


# `back`: the JSON line the decoded value prints as, when it is not `text`.
# Texts are compared as printed, so the order of map pairs counts.
@pytest.mark.parametrize("text, value, wire, back", [
    ("5", 5, "03 05 00 00 00", None),
    ("2147483648", 2**31, "04 00 00 00 80 00 00 00 00", '{"$int64": 2147483648}'),
    ('{"$int64": 5}', Int64(5), "04 05 00 00 00 00 00 00 00", None),
    ("2.0", 2.0, "06 00 00 00 00 00 00 00 00 00 00 00 00 00 00 40", None),
    ('{"$bytes": "AP8="}', b"\x00\xff", "08 02 00 ff", None),
    ('{"$int32list": [1]}', Int32List([1]), "09 01 00 00 01 00 00 00", None),
    ('{"$float64list": [1]}', Float64List([1.0]),
     "0b 01 00 00 00 00 00 00 00 00 00 00 00 00 f0 3f", '{"$float64list": [1.0]}'),
    ('{"$map": [[1, "x"]]}', MapPairs([(1, "x")]), "0d 01 03 01 00 00 00 07 01 78", None),
    ('{"$map": [["$bytes", "x"]]}', MapPairs([("$bytes", "x")]),
     "0d 01 07 06 24 62 79 74 65 73 07 01 78", None),
    ('{"a": null}', MapPairs([("a", None)]), "0d 01 07 01 61 00", None),
    # Keys a Python dict would merge stay four pairs, in the order given.
    ('{"$map": [[1, "a"], [true, "b"], [1.0, "c"], [{"$int64": 1}, "d"]]}',
     MapPairs([(1, "a"), (True, "b"), (1.0, "c"), (Int64(1), "d")]),
     "0d 04 03 01 00 00 00 07 01 61 01 07 01 62 06 00 00 00 00 00 00 00 f0 3f"
     " 07 01 63 04 01 00 00 00 00 00 00 00 07 01 64", None),
    ('{"b": 1, "a": 2}', MapPairs([("b", 1), ("a", 2)]),
     "0d 02 07 01 62 03 01 00 00 00 07 01 61 03 02 00 00 00", None),
    # A repeated name is kept too; it prints as pairs, which JSON keeps.
    ('{"a": 1, "a": 2}', MapPairs([("a", 1), ("a", 2)]),
     "0d 02 07 01 61 03 01 00 00 00 07 01 61 03 02 00 00 00",
     '{"$map": [["a", 1], ["a", 2]]}'),
])
def test_json_maps_to_codec_values_and_back(text, value, wire, back):
    mapped = json_mapping.from_json(json_mapping.loads(text))
    assert mapped == value and type(mapped) is type(value)
    assert codec.encode_message(mapped) == bytes.fromhex(wire)
    decoded = codec.decode_message(bytes.fromhex(wire), pairs=True)
    assert json_mapping.dumps(json_mapping.to_json(decoded)) == (back or text)


@pytest.mark.parametrize("text", [
    "18446744073709551616", '{"$int64": "5"}', '{"$bytes": "***"}',
    '{"$int32list": [1.5]}', '{"$map": [[[1], 2]]}', '{"$float": "big"}',
])
def test_json_without_a_codec_form_is_refused(text):
    with pytest.raises(json_mapping.MappingError):
        json_mapping.from_json(json_mapping.loads(text))


def test_envelopes_print_as_the_documented_objects():
    to_json = json_mapping.envelope_to_json
    assert to_json(codec.Success(Int64(2**40))) == {"success": {"$int64": 2**40}}
    assert to_json(codec.Error("E", "m", [1])) == {
        "error": {"code": "E", "message": "m", "details": [1]}}
    assert to_json(codec.NOT_IMPLEMENTED) == {"notImplemented": True}
