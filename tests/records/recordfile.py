"""Reading and rewriting record files for the records tests: chunks, numbers, strings and
the header's command line."""
import struct
import zlib

MAGIC = b"ZELKREC\n"
HEADER, SETTINGS, DATA_FILE, BLOB, FRAME, CHECKPOINT, END = range(1, 8)


def chunks(blob):
    at = len(MAGIC)
    while at < len(blob):
        length, kind = struct.unpack_from("<IB", blob, at)
        yield at, kind, blob[at + 5:at + 5 + length]
        at += 9 + length


def chunk(kind, payload):
    crc = zlib.crc32(bytes([kind]) + payload)
    return struct.pack("<IB", len(payload), kind) + payload + struct.pack("<I", crc)


def varint(blob, at):
    value, shift = 0, 0
    while True:
        b = blob[at]
        at += 1
        value |= (b & 0x7F) << shift
        shift += 7
        if not b & 0x80:
            return value, at


def put_varint(n):
    out = bytearray()
    while n >= 0x80:
        out.append((n & 0x7F) | 0x80)
        n >>= 7
    out.append(n)
    return bytes(out)


def string(blob, at):
    n, at = varint(blob, at)
    return blob[at:at + n], at + n


def put_string(s):
    return put_varint(len(s)) + s


def rewrite(data, kind_wanted, change):
    """The record with the first chunk of `kind_wanted` changed (checksums made anew)."""
    out = bytearray(MAGIC)
    done = False
    for _, kind, payload in chunks(data):
        if kind == kind_wanted and not done:
            payload, done = change(payload), True
        out += chunk(kind, payload)
    return bytes(out)


def header_fields(payload):
    """The header's payload as (everything before the command line, the arguments)."""
    _, at = varint(payload, 0)  # format version
    _, at = string(payload, at)  # game version
    _, at = string(payload, at)  # app identifier
    _, at = varint(payload, at)  # seed
    _, at = varint(payload, at)  # screen width
    _, at = varint(payload, at)  # screen height
    at += 4  # dpi
    _, at = varint(payload, at)  # checkpoint spacing
    fixed = payload[:at]
    count, at = varint(payload, at)
    args = []
    for _ in range(count):
        arg, at = string(payload, at)
        args.append(arg.decode())
    return fixed, args


def with_command_line(data, change):
    """The record with its command line changed by `change(args) -> args`."""
    def edit(payload):
        fixed, args = header_fields(payload)
        args = change(args)
        return fixed + put_varint(len(args)) + b"".join(put_string(a.encode()) for a in args)
    return rewrite(data, HEADER, edit)
