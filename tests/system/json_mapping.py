"""The JSON form of standard-codec values used by `./dev call`.

JSON to codec:

| JSON                                   | codec value                      |
|----------------------------------------|----------------------------------|
| null, true, false                      | null, bool                       |
| integer in [-2^31, 2^31 - 1]           | int32                            |
| other integer within 64 bits           | int64                            |
| number with a fraction or exponent     | float64                          |
| string                                 | string                           |
| array                                  | list                             |
| object                                 | map with string keys             |
| {"$int64": n}                          | int64, also for small n          |
| {"$bytes": "<Base64>"}                 | byte list (uint8)                |
| {"$int32list": [...]}, {"$int64list": [...]}, {"$float32list": [...]}, {"$float64list": [...]} | typed lists |
| {"$float": "NaN" / "Infinity" / "-Infinity"} | float64 that JSON cannot write |
| {"$map": [[key, value], ...]}          | map with any keys, in this order |

An object is one of these forms only when its single member is one of the
names above; {"$map": [["$bytes", "x"]]} is a map whose key is "$bytes".
Codec to JSON is the same table read backwards: an int64 prints as
{"$int64": n}, a map whose keys are not all distinct strings as
{"$map": ...}.

Maps stay lists of pairs on the whole way (`loads`, standard_codec.MapPairs,
`dumps`): no pair is merged or reordered, so 1, true, 1.0 and {"$int64": 1}
remain four keys, and an answer prints in the order it was sent.
"""
import base64
import json
import math

import standard_codec as codec

_TYPED_NAMES = {
    "$int32list": codec.Int32List,
    "$int64list": codec.Int64List,
    "$float32list": codec.Float32List,
    "$float64list": codec.Float64List,
}
_SPECIAL_FLOATS = {"NaN": math.nan, "Infinity": math.inf, "-Infinity": -math.inf}
_FORM_NAMES = {"$int64", "$bytes", "$float", "$map", *_TYPED_NAMES}


class MappingError(ValueError):
    pass


class JsonObject(list):
    """A JSON object as its (name, value) members, in the order written."""


def loads(text):
    """Parses JSON text, keeping each object's members as a JsonObject."""
    return json.loads(text, object_pairs_hook=JsonObject)


def dumps(value):
    """One line of JSON for a value from `to_json` or `envelope_to_json`."""
    return json.dumps(value, ensure_ascii=False)


def from_json(value):
    """A codec value (see standard_codec) from a parsed JSON value (objects
    as dicts or, from `loads`, as JsonObject)."""
    if isinstance(value, dict):
        value = JsonObject(value.items())
    if value is None or isinstance(value, (bool, str, float)):
        return value
    if isinstance(value, int):
        if not codec.INT64_MIN <= value <= codec.INT64_MAX:
            raise MappingError(f"{value} does not fit 64 bits")
        return value  # the codec picks int32 or int64 by size
    if isinstance(value, JsonObject):
        if len(value) == 1:
            (name, inner), = value
            if name == "$int64":
                if not isinstance(inner, int) or isinstance(inner, bool):
                    raise MappingError("$int64 takes an integer")
                return codec.Int64(from_json(inner))
            if name == "$bytes":
                try:
                    return base64.b64decode(inner, validate=True)
                except (TypeError, ValueError):
                    raise MappingError("$bytes takes a Base64 string") from None
            if name in _TYPED_NAMES:
                if not isinstance(inner, list):
                    raise MappingError(f"{name} takes an array of numbers")
                kind = _TYPED_NAMES[name]
                floats = kind in (codec.Float32List, codec.Float64List)
                items = [_number(item, floats, name) for item in inner]
                return kind(items)
            if name == "$float":
                if inner not in _SPECIAL_FLOATS:
                    raise MappingError('$float takes "NaN", "Infinity" or "-Infinity"')
                return _SPECIAL_FLOATS[inner]
            if name == "$map":
                if not isinstance(inner, list) or not all(
                        isinstance(pair, list) and len(pair) == 2 for pair in inner):
                    raise MappingError("$map takes an array of [key, value] pairs")
                result = codec.MapPairs()
                for key, item in inner:
                    key = from_json(key)
                    if isinstance(key, (list, codec.MapPairs)):
                        raise MappingError("a $map key must be a scalar or a string")
                    result.append((key, from_json(item)))
                return result
        return codec.MapPairs((name, from_json(item)) for name, item in value)
    if isinstance(value, list):
        return [from_json(item) for item in value]
    raise MappingError(f"no codec value for {type(value).__name__}")


def _number(item, floats, name):
    if isinstance(item, bool) or not isinstance(item, (int, float)):
        raise MappingError(f"{name} takes an array of numbers")
    if floats:
        return float(item)
    if not isinstance(item, int):
        raise MappingError(f"{name} takes an array of integers")
    return item


def to_json(value):
    """A JSON-ready value for a decoded codec value."""
    if value is None or isinstance(value, (bool, str)):
        return value
    if isinstance(value, codec.Int64):
        return {"$int64": int(value)}
    if isinstance(value, int):
        return value
    if isinstance(value, float):
        if math.isnan(value):
            return {"$float": "NaN"}
        if math.isinf(value):
            return {"$float": "Infinity" if value > 0 else "-Infinity"}
        return value
    if isinstance(value, (bytes, bytearray)):
        return {"$bytes": base64.b64encode(value).decode("ascii")}
    for name, kind in _TYPED_NAMES.items():
        if type(value) is kind:
            return {name: [to_json(item) for item in value]}
    if isinstance(value, dict):
        value = codec.MapPairs(value.items())
    if isinstance(value, codec.MapPairs):
        keys = [key for key, _ in value]
        plain = all(isinstance(key, str) for key in keys) and len(set(keys)) == len(keys)
        # A lone key that names a form would read back as that form.
        if plain and not (len(keys) == 1 and keys[0] in _FORM_NAMES):
            return {key: to_json(item) for key, item in value}
        return {"$map": [[to_json(getattr(key, "value", key)), to_json(item)]
                         for key, item in value]}
    if isinstance(value, list):
        return [to_json(item) for item in value]
    raise MappingError(f"no JSON form for {type(value).__name__}")


def envelope_to_json(envelope):
    """{"success": v} / {"error": {"code", "message", "details"}} / {"notImplemented": true}."""
    if isinstance(envelope, codec.Success):
        return {"success": to_json(envelope.value)}
    if isinstance(envelope, codec.Error):
        return {"error": {"code": envelope.code, "message": envelope.message,
                          "details": to_json(envelope.details)}}
    return {"notImplemented": True}
