#!/usr/bin/env python3
"""Checks the committed models against what the game relies on, reading the files as any
loader would: the containers and every accessor in range, the names (joints, meshes, clips)
the C++ lists give, the budgets, the skins' inverse bind matrices and joint order, and that the
rider's feet ride on the pedals and a walker's stance foot stays put. Also remakes the models
into a temporary folder and wants the same bytes, so what is committed is what the script makes.

usage: check_models.py --root REPO
"""
import argparse
import json
import math
import os
import re
import struct
import subprocess
import sys
import tempfile

FAULTS = []


def fault(where, text):
    FAULTS.append("%s: %s" % (where, text))


# ---- the C++ lists --------------------------------------------------------------------------


def cpp_lists(path):
    """name -> list of strings, or string, or float, for every inline constexpr in a header."""
    text = open(path).read()
    out = {}
    for m in re.finditer(r"inline constexpr std::array<std::string_view, \w+> (\w+)\{([^}]*)\}", text):
        out[m.group(1)] = re.findall(r'"([^"]*)"', m.group(2))
    for m in re.finditer(r"inline constexpr std::string_view (\w+) = \"([^\"]*)\"", text):
        out[m.group(1)] = m.group(2)
    for m in re.finditer(r"inline constexpr (?:float|int) (\w+) = (-?[\d.]+)f?;", text):
        out[m.group(1)] = float(m.group(2))
    return out


# ---- reading a file ----------------------------------------------------------------------------

COMPONENT = {5120: ("b", 1), 5121: ("B", 1), 5122: ("h", 2), 5123: ("H", 2), 5125: ("I", 4), 5126: ("f", 4)}
WIDTH = {"SCALAR": 1, "VEC2": 2, "VEC3": 3, "VEC4": 4, "MAT4": 16}


class Model:
    def __init__(self, path):
        self.name = os.path.basename(path)
        data = open(path, "rb").read()
        magic, version, total = struct.unpack_from("<III", data, 0)
        if magic != 0x46546C67 or version != 2 or total != len(data):
            raise ValueError("not a glTF 2 binary of its stated length")
        jlen, jtype = struct.unpack_from("<II", data, 12)
        if jtype != 0x4E4F534A or 20 + jlen > len(data):
            raise ValueError("no JSON chunk")
        self.doc = json.loads(data[20:20 + jlen])
        blen, btype = struct.unpack_from("<II", data, 20 + jlen)
        if btype != 0x004E4942 or 28 + jlen + blen != len(data):
            raise ValueError("no binary chunk ending the file")
        self.bin = data[28 + jlen:]
        buffers = self.doc.get("buffers", [])
        if len(buffers) != 1 or "uri" in buffers[0] or buffers[0]["byteLength"] > len(self.bin):
            raise ValueError("one buffer, the binary chunk, and no outside files")
        for i, img in enumerate(self.doc.get("images", [])):
            if "uri" in img:
                raise ValueError("image %d names a file" % i)

    def accessor(self, i):
        a = self.doc["accessors"][i]
        v = self.doc["bufferViews"][a["bufferView"]]
        fmt, size = COMPONENT[a["componentType"]]
        width = WIDTH[a["type"]]
        stride = v.get("byteStride", size * width)
        start = v.get("byteOffset", 0) + a.get("byteOffset", 0)
        need = stride * (a["count"] - 1) + size * width if a["count"] else 0
        if v.get("byteOffset", 0) + v["byteLength"] > self.doc["buffers"][0]["byteLength"]:
            raise ValueError("buffer view %d past its buffer" % a["bufferView"])
        if a.get("byteOffset", 0) + need > v["byteLength"]:
            raise ValueError("accessor %d past its view" % i)
        if start % size:
            raise ValueError("accessor %d misaligned" % i)
        rows = []
        for k in range(a["count"]):
            vals = struct.unpack_from("<%d%s" % (width, fmt), self.bin, start + k * stride)
            if a.get("normalized"):
                top = float((1 << (8 * size)) - 1)
                vals = tuple(x / top for x in vals)
            rows.append(vals)
        if "min" in a or "max" in a:
            for c in range(width):
                col = [r[c] for r in rows]
                if col and ("min" in a and a["min"][c] != min(col) or "max" in a and a["max"][c] != max(col)):
                    raise ValueError("accessor %d bounds differ from its data" % i)
        return rows


# ---- math --------------------------------------------------------------------------------------


def qmul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return (aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx,
            aw * bz + ax * by - ay * bx + az * bw, aw * bw - ax * bx - ay * by - az * bz)


def qrot(q, v):
    p = qmul(qmul(q, (v[0], v[1], v[2], 0.0)), (-q[0], -q[1], -q[2], q[3]))
    return p[:3]


def nlerp(a, b, t):
    if sum(x * y for x, y in zip(a, b)) < 0:
        b = tuple(-c for c in b)
    q = tuple(x + (y - x) * t for x, y in zip(a, b))
    n = math.sqrt(sum(c * c for c in q))
    return tuple(c / n for c in q)


def dist(a, b):
    return math.sqrt(sum((x - y) ** 2 for x, y in zip(a, b)))


class Skin:
    """A skin's joints with their rest pose, and its clips sampled on them."""

    def __init__(self, model, index):
        doc = model.doc
        s = doc["skins"][index]
        self.model, self.nodes = model, s["joints"]
        self.names = [doc["nodes"][n].get("name", "") for n in self.nodes]
        parent_of = {}
        for i, n in enumerate(doc["nodes"]):
            for c in n.get("children", []):
                parent_of[c] = i
        self.parent = []
        for i, n in enumerate(self.nodes):
            p = parent_of.get(n)
            self.parent.append(self.nodes.index(p) if p in self.nodes else -1)
        self.rest_t = [tuple(doc["nodes"][n].get("translation", (0, 0, 0))) for n in self.nodes]
        self.rest_q = [tuple(doc["nodes"][n].get("rotation", (0, 0, 0, 1))) for n in self.nodes]
        self.ibm = model.accessor(s["inverseBindMatrices"])
        self.clips = {}
        for a in doc.get("animations", []):
            tracks = {}
            for ch in a["channels"]:
                sm = a["samplers"][ch["sampler"]]
                node = ch["target"]["node"]
                tracks[(node, ch["target"]["path"])] = (
                    [t[0] for t in model.accessor(sm["input"])], model.accessor(sm["output"]), sm.get("interpolation"))
            self.clips[a["name"]] = tracks

    def joint(self, name):
        return self.names.index(name)

    def length(self, clip):
        return max(times[-1] for times, _, _ in self.clips[clip].values())

    def pose(self, clip, t):
        """World positions of the joints, the clip sampled at t with linear interpolation."""
        tracks = self.clips[clip]
        wp, wq = [], []
        for i, n in enumerate(self.nodes):
            lt, lq = self.rest_t[i], self.rest_q[i]
            for path in ("translation", "rotation"):
                if (n, path) not in tracks:
                    continue
                times, values, _ = tracks[(n, path)]
                k = 0
                while k + 1 < len(times) and times[k + 1] <= t:
                    k += 1
                if k + 1 < len(times) and t > times[k]:
                    f = (t - times[k]) / (times[k + 1] - times[k])
                    v = nlerp(values[k], values[k + 1], f) if path == "rotation" else \
                        tuple(x + (y - x) * f for x, y in zip(values[k], values[k + 1]))
                else:
                    v = values[k]
                if path == "rotation":
                    lq = v
                else:
                    lt = v
            p = self.parent[i]
            if p < 0:
                wp.append(lt)
                wq.append(lq)
            else:
                wp.append(tuple(a + b for a, b in zip(wp[p], qrot(wq[p], lt))))
                wq.append(qmul(wq[p], lq))
        return wp


# ---- the checks ------------------------------------------------------------------------------


def check_file(path, expect):
    """expect: {"meshes": [...], "skin": name or None, "joints": [...], "clips": [...]}."""
    where = os.path.basename(path)
    try:
        m = Model(path)
    except (ValueError, KeyError, struct.error, json.JSONDecodeError) as e:
        fault(where, str(e))
        return None
    doc = m.doc
    # The node graph: every node has at most one parent and no node is its own ancestor.
    parents = {}
    for i, n in enumerate(doc["nodes"]):
        for c in n.get("children", []):
            if c in parents or c == i or c >= len(doc["nodes"]):
                fault(where, "node %d has two parents or a bad child" % c)
            parents[c] = i
    for i in range(len(doc["nodes"])):
        seen, k = set(), i
        while k in parents:
            if k in seen:
                fault(where, "node %d is in a cycle" % i)
                break
            seen.add(k)
            k = parents[k]
    meshes = {mesh["name"]: mesh for mesh in doc["meshes"]}
    for name in expect["meshes"]:
        if name not in meshes:
            fault(where, "no mesh %r" % name)
    skins = doc.get("skins", [])
    joint_count = 0
    for mesh in doc["meshes"]:
        tris = 0
        for prim in mesh["primitives"]:
            attrs = prim["attributes"]
            pos = m.accessor(attrs["POSITION"])
            if "min" not in doc["accessors"][attrs["POSITION"]]:
                fault(where, "%s: positions without bounds" % mesh["name"])
            for key in ("NORMAL", "COLOR_0"):
                if key not in attrs or len(m.accessor(attrs[key])) != len(pos):
                    fault(where, "%s: %s missing or of another count" % (mesh["name"], key))
            idx = [i[0] for i in m.accessor(prim["indices"])]
            if any(i >= len(pos) for i in idx) or len(idx) % 3:
                fault(where, "%s: an index out of range or a partial triangle" % mesh["name"])
            tris += len(idx) // 3
            if expect["skin"]:
                joints = m.accessor(attrs["JOINTS_0"])
                weights = m.accessor(attrs["WEIGHTS_0"])
                joint_count = len(skins[0]["joints"])
                for j, w in zip(joints, weights):
                    if abs(sum(w) - 1) > 1e-3 or any(x < 0 for x in w) or any(
                            jj >= joint_count for jj, ww in zip(j, w) if ww > 0):
                        fault(where, "%s: a vertex's weights do not sum to 1 or name no joint" % mesh["name"])
                        break
                # Each vertex lies near the bind position of its heaviest joint, as the inverse
                # bind matrices place it (a wrong matrix throws the body across the scene).
                ibm = m.accessor(skins[0]["inverseBindMatrices"])
                far = 0.0
                for p, j, w in zip(pos, joints, weights):
                    k = j[max(range(4), key=lambda x: w[x])]
                    b = ibm[k]
                    # The joint's bind position is minus the inverse's translation rotated back.
                    r = (b[0], b[1], b[2], b[4], b[5], b[6], b[8], b[9], b[10])
                    t = (b[12], b[13], b[14])
                    at = tuple(-(r[3 * c] * t[0] + r[3 * c + 1] * t[1] + r[3 * c + 2] * t[2]) for c in range(3))
                    far = max(far, dist(p, at))
                if far > 1.5:
                    fault(where, "%s: a vertex %.2f from its joint" % (mesh["name"], far))
        if expect["skin"] and tris > expect["max_triangles"]:
            fault(where, "%s: %d triangles, over %d" % (mesh["name"], tris, expect["max_triangles"]))
    if not expect["skin"]:
        return m
    if len(skins) != 1 or skins[0].get("name") != expect["skin"]:
        fault(where, "wants one skin named %r" % expect["skin"])
        return m
    sk = Skin(m, 0)
    if len(sk.names) > expect["max_joints"]:
        fault(where, "%d joints, over %d" % (len(sk.names), expect["max_joints"]))
    if sk.names != expect["joints"]:
        fault(where, "joints %s, wanted %s" % (sk.names, expect["joints"]))
    if any(p >= i for i, p in enumerate(sk.parent)):
        fault(where, "a joint comes before its parent")
    if sum(1 for p in sk.parent if p < 0) != 1:
        fault(where, "the skeleton has more than one root")
    for i, b in enumerate(sk.ibm):
        cols = [b[0:3], b[4:7], b[8:11]]
        ortho = all(abs(sum(x * y for x, y in zip(cols[a], cols[c])) - (1 if a == c else 0)) < 1e-4
                    for a in range(3) for c in range(3))
        if not ortho or any(abs(x) > 1e-6 for x in (b[3], b[7], b[11])) or abs(b[15] - 1) > 1e-6:
            fault(where, "joint %s: its inverse bind matrix is not a rigid transform" % sk.names[i])
    if sorted(sk.clips) != sorted(expect["clips"]):
        fault(where, "clips %s, wanted %s" % (sorted(sk.clips), sorted(expect["clips"])))
    for clip, tracks in sk.clips.items():
        for (node, path), (times, values, interp) in tracks.items():
            if node not in sk.nodes:
                fault(where, "%s moves node %d, not a joint" % (clip, node))
            if any(b <= a for a, b in zip(times, times[1:])) or len(times) != len(values):
                fault(where, "%s: key times not ascending or not one a value" % clip)
            if path == "rotation" and any(abs(sum(c * c for c in q) - 1) > 1e-4 for q in values):
                fault(where, "%s: a rotation key is not a unit quaternion" % clip)
            if interp not in ("LINEAR", "STEP"):
                fault(where, "%s: %s interpolation" % (clip, interp))
    return sk


def check_rider(sk, names):
    """The ride clip keeps the ankles within 1 cm of the pedals at eight crank angles, and the
    wrists on the grips; Idle keeps the left foot on its rest point."""
    T = sk.length("ride")
    for k in range(8):
        p = sk.pose("ride", T * k / 8)
        for side in ("Left", "Right"):
            for a, b in ((side + "Foot", side + "Pedal"), (side + "Hand", side + "Grip")):
                d = dist(p[sk.joint(a)], p[sk.joint(b)])
                if d > 0.01:
                    fault("Riders.glb", "ride at crank %d deg: %s %.1f cm from %s" % (45 * k, a, d * 100, b))
    p = sk.pose("Idle", 0.0)
    if dist(p[sk.joint("LeftFoot")], p[sk.joint("LeftFootRest")]) > 0.01:
        fault("Riders.glb", "Idle: the left foot is off its rest point")
    # A fall ends with the bike and the rider on the ground, to that side (+X is the left).
    for clip, sign in (("deadleft", 1), ("deadright", -1)):
        p = sk.pose(clip, sk.length(clip))
        hips = p[sk.joint("Hips")]
        if hips[1] > 0.45 or hips[0] * sign < 0.5:
            fault("Riders.glb", "%s ends with the hips at %s" % (clip, tuple(round(x, 2) for x in hips)))


def check_walk(sk, distance):
    """Through a cycle of Walk, each stance foot stays within 1 cm of where it was put down
    when the walker moves the cycle's distance forward."""
    T = sk.length("Walk")
    steps = 32
    for side in ("Left", "Right"):
        planted = None
        for k in range(steps + 1):
            t = T * k / steps
            p = sk.pose("Walk", t)
            foot = p[sk.joint(side + "Foot")]
            world = (foot[0], foot[1], foot[2] + distance * t / T)
            on_ground = foot[1] < 0.075
            if on_ground and planted is not None and dist(world, planted) > 0.01:
                fault("People.glb", "Walk: the %s foot slides %.1f cm at %.2f s" % (side, dist(world, planted) * 100, t))
                break
            planted = world if on_ground and planted is None else (planted if on_ground else None)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    root = ap.parse_args().root
    models = os.path.join(root, "assets", "Models")
    names = cpp_lists(os.path.join(root, "game", "rider", "ModelNames.h"))
    humanoid_h = cpp_lists(os.path.join(root, "platform", "engine", "animation", "HumanoidJoints.h"))
    humanoid = humanoid_h["kHumanoidJointNames"]
    budgets = open(os.path.join(root, "platform", "engine", "animation", "HumanoidJoints.h")).read()
    max_joints = int(re.search(r"kMaxCharacterJoints = (\d+)", budgets).group(1))
    max_tris = int(re.search(r"kMaxCharacterTriangles = (\d+)", budgets).group(1))
    base = {"max_joints": max_joints, "max_triangles": max_tris}
    root_joint = names["kRootJoint"]
    expect = {
        "Riders.glb": dict(base, meshes=names["kRiderMeshes"], skin=names["kRiderSkin"],
                           joints=[root_joint] + names["kBikeJoints"] + humanoid, clips=names["kRiderClips"]),
        "People.glb": dict(base, meshes=names["kPersonMeshes"], skin=names["kPersonSkin"],
                           joints=[root_joint] + humanoid, clips=names["kPersonClips"]),
        "Cars.glb": dict(base, meshes=names["kCarBodies"] + [names["kCarWheel"]], skin=None),
        "Street.glb": dict(base, meshes=names["kStreetMeshes"], skin=None),
        "Parcels.glb": dict(base, meshes=names["kParcelMeshes"], skin=None),
    }
    committed = sorted(f for f in os.listdir(models) if f.endswith(".glb"))
    if committed != sorted(expect):
        fault("assets/Models", "files %s, wanted %s" % (committed, sorted(expect)))
    for f, e in expect.items():
        path = os.path.join(models, f)
        if not os.path.exists(path):
            continue
        got = check_file(path, e)
        if f == "Riders.glb" and isinstance(got, Skin):
            check_rider(got, names)
        if f == "People.glb" and isinstance(got, Skin):
            check_walk(got, names["kWalkCycleDistance"])
        if f == "Cars.glb" and got is not None:
            nodes = [n.get("name") for n in got.doc["nodes"]]
            for w in names["kCarWheelNodes"]:
                if w not in nodes:
                    fault(f, "no node %r" % w)
    # What is committed is what the script makes.
    with tempfile.TemporaryDirectory() as out:
        subprocess.run([sys.executable, os.path.join(models, "make_models.py"), "--out", out], check=True,
                       stdout=subprocess.DEVNULL)
        for f in sorted(os.listdir(out)):
            mine = os.path.join(models, f)
            if not os.path.exists(mine) or open(mine, "rb").read() != open(os.path.join(out, f), "rb").read():
                fault(f, "differs from what make_models.py writes: run ./run models and commit its output")
    for line in FAULTS:
        print(line)
    print("%d fault(s) in %d model files" % (len(FAULTS), len(expect)))
    return 1 if FAULTS else 0


if __name__ == "__main__":
    sys.exit(main())
