"""Helpers shared by the fake D-Bus peers: D-Bus values as JSON and one JSON line per event."""
import json

import dbus


def plain(value):
    """A D-Bus value as a JSON-friendly Python value; byte arrays become hex text."""
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.Byte, dbus.Int16, dbus.Int32, dbus.Int64, dbus.UInt16,
                          dbus.UInt32, dbus.UInt64)):
        return int(value)
    if isinstance(value, dbus.Double):
        return float(value)
    if isinstance(value, (dbus.String, dbus.ObjectPath, dbus.Signature)):
        return str(value)
    if isinstance(value, dbus.ByteArray):
        return bytes(value).hex()
    if isinstance(value, dbus.Dictionary):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        if value and all(isinstance(v, dbus.Byte) for v in value):
            return bytes(int(v) for v in value).hex()
        return [plain(v) for v in value]
    return value


def emit(line, record=None):
    """Writes `line` as one JSON line to standard output (and appends it to `record`)."""
    text = json.dumps(line, ensure_ascii=False)
    print(text, flush=True)
    if record:
        with open(record, "a", encoding="utf-8") as f:
            f.write(text + "\n")
