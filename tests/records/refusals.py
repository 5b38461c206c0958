#!/usr/bin/env python3
"""A damaged, cut-off, foreign or out-of-date record: the game names the first problem and
exits with status 2 (or replays what a cut-off record holds), never crashes; and the check
of the kept records (CHECK, a cmake script) refuses a record that does not reach its end.
usage: refusals.py ZELKORA RECORD WORKDIR [CMAKE CHECK]"""
import json
import os
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from recordfile import HEADER, SETTINGS, chunks, put_string, rewrite, string, varint  # noqa: E402

game, source, work = sys.argv[1:4]
check = sys.argv[4:6]
os.makedirs(work, exist_ok=True)
data = open(source, "rb").read()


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


def with_length(length):
    """The chunk in the middle of the record claims `length` bytes."""
    starts = [at for at, _, _ in chunks(data)]
    at = starts[len(starts) // 2]
    return data[:at] + struct.pack("<I", length) + data[at + 4:]


middle = len(data) // 2
flipped = bytearray(data)
flipped[middle] ^= 0x20
cases = [
    ("cut-off", data[:middle], 0, "replaying the"),
    ("flipped", bytes(flipped), 2, "damaged at byte"),
    ("other-version", rewrite(data, HEADER, other_version), 2, "recorded by com.marlowood.zelkora 0.9.0; this is"),
    ("other-settings", rewrite(data, SETTINGS, other_settings), 2, "settings differ: "),
    ("not-a-record", b"\x89PNG\r\n\x1a\n" + data[8:100], 2, "not a recorded play"),
    ("empty", b"", 2, "not a recorded play"),
    ("longer-than-any-chunk", with_length(200 << 20), 2, "more than any chunk a record holds"),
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

# A kept record must reach its end: cut off, or damaged into looking cut off, it fails the check.
for name, blob in [("cut-off", data[:middle]), ("looks-cut-off", with_length(len(data)))]:
    if not check:
        break
    path = os.path.join(work, name + "-kept.zrec")
    open(path, "wb").write(blob)
    run = subprocess.run([check[0], f"-DGAME={game}", f"-DRECORD={path}", "-P", check[1]],
                         capture_output=True, text=True, timeout=120)
    said = run.stdout + run.stderr
    # cmake folds a long message (the path's length decides where), so the words are compared
    # with the folding taken out.
    if run.returncode == 0 or "did not reach the record's end chunk" not in " ".join(said.split()):
        print(f"{name}, kept: the records check passed it (exit {run.returncode}):\n{said}")
        failed = 1
    else:
        print(f"{name}, kept: refused by the records check")
sys.exit(failed)
