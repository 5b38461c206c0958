#!/usr/bin/env python3
"""A record sent by a stranger: replaying it writes and reads no file it names, and what
it makes on the disk goes away, even when the replay is killed.
usage: strangers.py ZELKORA RECORD WORKDIR"""
import os
import shutil
import subprocess
import sys
import time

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


def replay_folders(temp):
    return sorted(name for name in os.listdir(temp) if name.startswith("zelkora-replay-"))


def wait_for_new_folder(temp, known, process):
    for _ in range(3000):
        new = [name for name in replay_folders(temp) if name not in known]
        if new:
            return new[0]
        if process.poll() is not None:
            raise RuntimeError(f"the replay ended ({process.returncode}) before making its data folder")
        time.sleep(0.01)
    raise RuntimeError("the replay made no data folder")


def a_killed_replay_leaves_nothing_behind():
    """A replay killed mid-way leaves its data folder; a later start removes it, but not the
    folder of a replay still running."""
    temp = os.path.join(work, "tmp")
    os.makedirs(temp)
    env = dict(os.environ, TMPDIR=temp)
    problems = []

    def held_replay(name):
        # The replay stops at its end, opening its frame-times file, until someone reads it.
        fifo = os.path.join(work, name + ".fifo")
        os.mkfifo(fifo)
        known = replay_folders(temp)
        process = subprocess.Popen([game, "--headless", "--replay", source, "--log-level", "error",
                                    "--frame-times", fifo], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return process, fifo, wait_for_new_folder(temp, known, process)

    killed, _, leftover = held_replay("killed")
    killed.kill()
    killed.wait()
    running, running_fifo, running_folder = held_replay("running")
    if replay(source, env=env).returncode != 0:
        problems.append("a replay with a young leftover beside it failed")
    if leftover not in replay_folders(temp):
        problems.append("a leftover removed within minutes of its kill (an older build's live replay holds no lock)")
    an_hour_ago = time.time() - 3600
    for folder in (leftover, running_folder):
        os.utime(os.path.join(temp, folder), (an_hour_ago, an_hour_ago))
    run = replay(source, env=env)
    if run.returncode != 0:
        problems.append(f"the next replay: exit {run.returncode}: {run.stdout}{run.stderr}")
    left = replay_folders(temp)
    if leftover in left:
        problems.append("the next start left the killed replay's data folder")
    if running_folder not in left:
        problems.append("the next start removed the data folder of a replay still running")
    with open(running_fifo) as times:
        times.read()
    if running.wait(timeout=120) != 0:
        problems.append(f"the replay still running then failed ({running.returncode})")
    if replay_folders(temp):
        problems.append(f"data folders left: {replay_folders(temp)}")
    return problems


cases = [
    ("writes no file it names", writes_no_file_it_names),
    ("reads no assets it names", reads_no_assets_it_names),
    ("a killed replay leaves nothing behind", a_killed_replay_leaves_nothing_behind),
]
failed = 0
for name, case in cases:
    problems = case()
    print(f"{name}: {'; '.join(problems) if problems else 'ok'}")
    failed |= bool(problems)
sys.exit(failed)
