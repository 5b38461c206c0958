#!/usr/bin/env python3
"""A damaged, cut-off, foreign or out-of-date record: the game names the first problem and
exits with status 2 (or replays what a cut-off record holds), never crashes.
usage: refusals.py ZELKORA RECORD WORKDIR"""
import json
import os
import struct
import subprocess
import sys
import zlib

game, source, work = sys.argv[1:4]
os.makedirs(work, exist_ok=True)
data = open(source, "rb").read()
MAGIC = b"ZELKREC\n"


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


def string(blob, at):
    n, at = varint(blob, at)
    return blob[at:at + n], at + n


def put_string(s):
    out = bytearray()
    n = len(s)
    while n >= 0x80:
        out.append((n & 0x7F) | 0x80)
        n >>= 7
    out.append(n)
    return bytes(out) + s


def rewrite(kind_wanted, change):
    out = bytearray(MAGIC)
    done = False
    for at, kind, payload in chunks(data):
        if kind == kind_wanted and not done:
            payload, done = change(payload), True
        out += chunk(kind, payload)
    return bytes(out)


def other_version(payload):
    version, at = varint(payload, 0)
    game_version, rest = string(payload, at)
    return payload[:at] + put_string(b"0.9.0") + payload[rest:]


def other_settings(payload):
    path, at = string(payload, 0)
    text, _ = string(payload, at)
    doc = json.loads(text)
    doc["AddedSince"] = 1
    return put_string(path) + put_string(json.dumps(doc).encode())


middle = len(data) // 2
flipped = bytearray(data)
flipped[middle] ^= 0x20
cases = [
    ("cut-off", data[:middle], 0, "replaying the"),
    ("flipped", bytes(flipped), 2, "damaged at byte"),
    ("other-version", rewrite(1, other_version), 2, "recorded by com.marlowood.zelkora 0.9.0; this is"),
    ("other-settings", rewrite(2, other_settings), 2, "settings differ: "),
    ("not-a-record", b"\x89PNG\r\n\x1a\n" + data[8:100], 2, "not a recorded play"),
    ("empty", b"", 2, "not a recorded play"),
]
failed = 0
for name, blob, status, says in cases:
    path = os.path.join(work, name + ".zrec")
    open(path, "wb").write(blob)
    run = subprocess.run([game, "--headless", "--replay", path, "--log-level", "error"],
                         capture_output=True, text=True, timeout=120)
    said = run.stdout + run.stderr
    if run.returncode != status or says not in said:
        print(f"{name}: exit {run.returncode} (wanted {status}), wanted '{says}' in:\n{said}")
        failed = 1
    else:
        print(f"{name}: {said.strip().splitlines()[0]}")
sys.exit(failed)
