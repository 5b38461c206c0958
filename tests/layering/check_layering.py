#!/usr/bin/env python3
"""Checks every #include of the project against the build's declared dependencies.

A file belongs to the target whose folder holds it (the deepest one). It may include the
project's headers of its own target and of the targets it links, directly or through them,
and a third-party library's headers only inside the folders that wrap that library.
A library in ordered subfolders (the engine) is checked inside too: a subfolder includes
only itself and the subfolders before it; the files beside the subfolders sit above them all.
The targets, their links and their subfolders come from the manifest the configure step writes."""
import argparse
import os
import re
import sys

# Third-party headers and the folders that wrap them (tests of those folders included).
THIRD_PARTY = {
    "SDL": (r"SDL[0-9]?(_\w+)?\.h|SDL2/.*", ["platform/frontend"]),
    "GL": (r"(GL|GLES[0-9]*|EGL|KHR)/.*", ["platform/frontend"]),
    "Bullet": (r"bt\w+\.h|(Bullet\w*|LinearMath)/.*", ["platform/engine/physics"]),
    "curl": (r"curl/.*", ["platform/web"]),
    "tinygltf": (r"tiny_gltf\.h", ["platform/engine/media"]),
    "FFmpeg": (r"lib(avformat|avcodec|avutil|swscale|swresample|avfilter|avdevice)/.*", ["platform/engine/media", "server/console"]),
    "Argon2": (r"argon2\.h", ["server/console"]),
    "OpenSSL": (r"openssl/.*", ["platform/storage", "platform/web"]),
    # The development back end serves HTTP; tests and benchmarks stand up servers of their own.
    "httplib": (r"httplib\.h", ["tools/backend", "tests", "bench"]),
    # The production back end's database client.
    "libpq": (r"libpq-fe\.h|libpq/.*|postgres_ext\.h", ["server/catalogue"]),
    # The production back end's HTTP layer, in its one source.
    "Boost": (r"boost/.*", ["server/http"]),
    # The browser build's own back ends.
    "Emscripten": (r"emscripten(\.h|/.*)", ["platform/frontend/browser", "platform/web/browser",
                                            "platform/storage/browser", "platform/engine/media/browser"]),
    "libmd": (r"(sha2|md5)\.h", ["platform/storage/browser"]),
}
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')


def read_manifest(path):
    """name -> (folder relative to the root, [linked names], [subfolders, lowest first])"""
    targets = {}
    with open(path) as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) < 2:
                continue
            name, folder = parts[0], parts[1]
            links = []
            for item in (parts[2] if len(parts) > 2 else "").split(";"):
                item = re.sub(r"^\$<LINK_ONLY:(.*)>$", r"\1", item.strip())
                if item and not item.startswith("::@") and not item.startswith("$<"):
                    links.append(item)
            order = [s for s in (parts[3] if len(parts) > 3 else "").split(";") if s]
            targets[name] = (folder, links, order)
    return targets


def against_order(targets, names, folder, rel, header):
    """Why an include within one library goes against its subfolders' order, or None."""
    name = next((n for n in sorted(names) if targets[n][2]), None)
    if name is None:
        return None
    order = targets[name][2]

    def place(path):  # (rank, subfolder); files beside the subfolders rank above them all
        below = path[len(folder) + 1:] if folder else path
        if "/" not in below:
            return len(order), None
        sub = below.split("/", 1)[0]
        return (order.index(sub) if sub in order else None), sub

    listed = f"{name}'s order ({', '.join(order)})"
    own, own_sub = place(rel)
    if own is None:
        return f"includes \"{header}\" from {folder}/{own_sub}/, which is not in {listed}"
    rank, sub = place(header)
    if rank is None:
        return f"includes \"{header}\" of {folder}/{sub}/, which is not in {listed}"
    if rank <= own:
        return None
    if sub is None:
        return f"includes \"{header}\", which sits above every subfolder in {listed}"
    return f"includes \"{header}\" of {sub}/, which comes after {own_sub}/ in {listed}"


def closure(targets, name):
    seen, todo = set(), [name]
    while todo:
        t = todo.pop()
        if t in seen or t not in targets:
            continue
        seen.add(t)
        todo.extend(targets[t][1])
    return seen


def owner_folders(targets):
    """folder -> names of the targets defined there"""
    folders = {}
    for name, (folder, _, _) in targets.items():
        folders.setdefault(folder, set()).add(name)
    return folders


def owning_folder(folders, rel):
    best = None
    for folder in folders:
        if folder == "":
            continue
        if rel == folder or rel.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def in_any(rel, roots):
    return any(rel == r or rel.startswith(r + "/") or rel.startswith("tests/" + r + "/") for r in roots)


def check(root, targets):
    folders = owner_folders(targets)
    reach = {}  # folder -> every target its targets link, directly or not
    for folder, names in folders.items():
        reach[folder] = set()
        for n in names:
            reach[folder] |= closure(targets, n)

    def may_include(folder, target_folder):
        if target_folder in {targets[t][0] for t in reach[folder]}:
            return True
        # A fixture header of another test folder: fine when this test links everything
        # that folder's tests link.
        if folder.startswith("tests/") and target_folder.startswith("tests/"):
            return reach[target_folder] - folders[target_folder] <= reach[folder]
        return False
    families = [(fam, re.compile(pat + r"$"), roots) for fam, (pat, roots) in THIRD_PARTY.items()]
    problems = []
    for dirpath, dirnames, filenames in os.walk(root):
        rel_dir = os.path.relpath(dirpath, root)
        dirnames[:] = [d for d in dirnames if not d.startswith(".") and not d.startswith("build")]
        for fn in sorted(filenames):
            if not fn.endswith(SOURCE_SUFFIXES):
                continue
            rel = os.path.normpath(os.path.join(rel_dir, fn))
            folder = owning_folder(folders, rel)
            if folder is None:
                continue
            with open(os.path.join(root, rel), errors="replace") as f:
                for lineno, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    header = m.group(2)
                    for fam, pattern, roots in families:
                        if pattern.match(header) and not in_any(rel, roots):
                            problems.append(f"{rel}:{lineno}: includes {fam} header <{header}> outside "
                                            + ", ".join(roots))
                    if m.group(1) == '"' and os.path.isfile(os.path.join(root, header)):
                        target_folder = owning_folder(folders, os.path.normpath(header))
                        if target_folder is not None and not may_include(folder, target_folder):
                            problems.append(f"{rel}:{lineno}: includes \"{header}\" of {target_folder}/, "
                                            f"which {', '.join(sorted(folders[folder]))} does not link")
                        elif target_folder == folder:
                            wrong = against_order(targets, folders[folder], folder, rel, os.path.normpath(header))
                            if wrong:
                                problems.append(f"{rel}:{lineno}: {wrong}")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--targets", required=True, help="manifest written by the configure step")
    args = parser.parse_args()
    problems = check(os.path.abspath(args.root), read_manifest(args.targets))
    for p in problems:
        print(p)
    if problems:
        print(f"layering: {len(problems)} include(s) outside the declared dependencies and order")
        return 1
    print("layering: every include is within its target's declared dependencies and order")
    return 0


if __name__ == "__main__":
    sys.exit(main())
