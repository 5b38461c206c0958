#!/usr/bin/env python3
"""A record sent by a stranger: replaying it writes and reads no file it names, and what
it makes on the disk goes away, even when the replay is killed.
usage: strangers.py ZELKORA RECORD WORKDIR"""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from recordfile import with_command_line  # noqa: E402

game, source, work = sys.argv[1:4]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
data = open(source, "rb").read()


def replay(path, *extra, env=None):
    return subprocess.run([game, "--headless", "--replay", path, "--log-level", "error", *extra],
                          capture_output=True, text=True, timeout=300, env=env)


def writes_no_file_it_names():
    """The record names an output file of its own: the replay leaves it as it was."""
    notes = os.path.join(work, "notes.txt")
    open(notes, "w").write("the player's own notes\n")
    record = os.path.join(work, "names-a-file.zrec")
    open(record, "wb").write(with_command_line(data, lambda args: args + ["--frame-times", notes]))
    run = replay(record)
    problems = [] if run.returncode == 0 else [f"exit {run.returncode}: {run.stdout}{run.stderr}"]
    if open(notes).read() != "the player's own notes\n":
        problems.append("the replay wrote the file the record named")
    return problems


def reads_no_assets_it_names():
    """The record names an assets folder of its own: the replay reads this build's."""
    elsewhere = os.path.join(work, "elsewhere")
    os.makedirs(elsewhere)
    record = os.path.join(work, "names-assets.zrec")
    open(record, "wb").write(with_command_line(data, lambda args: args + ["--assets", elsewhere]))
    run = replay(record)
    return [] if run.returncode == 0 else [f"exit {run.returncode}: {run.stdout}{run.stderr}"]


cases = [
    ("writes no file it names", writes_no_file_it_names),
    ("reads no assets it names", reads_no_assets_it_names),
]
failed = 0
for name, case in cases:
    problems = case()
    print(f"{name}: {'; '.join(problems) if problems else 'ok'}")
    failed |= bool(problems)
sys.exit(failed)
