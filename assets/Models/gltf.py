"""A small writer of binary glTF 2.0 files (.glb) and the math and shapes the models are made
of, with Python's standard library only, so the models can be remade anywhere the game builds.

Axes are glTF's own: +Y up, a model's front faces +Z and its left is +X (right-handed).
Quaternions are (x, y, z, w); matrices are column-major lists of 16 floats.
"""
import json
import math
import struct

# ---- vectors, quaternions, matrices -----------------------------------------------------------


def add(a, b):
    return (a[0] + b[0], a[1] + b[1], a[2] + b[2])


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def mul(a, s):
    return (a[0] * s, a[1] * s, a[2] * s)


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def length(a):
    return math.sqrt(dot(a, a))


def norm(a):
    n = length(a)
    return (a[0] / n, a[1] / n, a[2] / n) if n > 1e-12 else (0.0, 0.0, 0.0)


def lerp(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


QI = (0.0, 0.0, 0.0, 1.0)


def qaxis(axis, degrees):
    axis = norm(axis)
    h = math.radians(degrees) / 2
    s = math.sin(h)
    return (axis[0] * s, axis[1] * s, axis[2] * s, math.cos(h))


def qmul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return (aw * bx + ax * bw + ay * bz - az * by,
            aw * by - ax * bz + ay * bw + az * bx,
            aw * bz + ax * by - ay * bx + az * bw,
            aw * bw - ax * bx - ay * by - az * bz)


def qinv(q):
    return (-q[0], -q[1], -q[2], q[3])


def qnorm(q):
    n = math.sqrt(sum(c * c for c in q))
    return tuple(c / n for c in q)


def qeuler(x=0.0, y=0.0, z=0.0):
    """Degrees about X, Y and Z, applied Z first, then X, then Y."""
    return qmul(qaxis((0, 1, 0), y), qmul(qaxis((1, 0, 0), x), qaxis((0, 0, 1), z)))


def qrot(q, v):
    p = qmul(qmul(q, (v[0], v[1], v[2], 0.0)), qinv(q))
    return (p[0], p[1], p[2])


def qarc(a, b):
    """The shortest rotation taking direction a to direction b."""
    a, b = norm(a), norm(b)
    c = cross(a, b)
    d = dot(a, b)
    if d < -0.999999:
        perp = cross(a, (1, 0, 0)) if abs(a[0]) < 0.9 else cross(a, (0, 1, 0))
        return qaxis(perp, 180)
    return qnorm((c[0], c[1], c[2], 1.0 + d))


def qslerp(a, b, t):
    d = sum(x * y for x, y in zip(a, b))
    if d < 0:
        b, d = tuple(-c for c in b), -d
    if d > 0.9995:
        return qnorm(tuple(x + (y - x) * t for x, y in zip(a, b)))
    th = math.acos(d)
    s = math.sin(th)
    wa, wb = math.sin((1 - t) * th) / s, math.sin(t * th) / s
    return tuple(wa * x + wb * y for x, y in zip(a, b))


def mat_trs(t=(0, 0, 0), q=QI, s=(1, 1, 1)):
    x, y, z, w = q
    r = [1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w),
         2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w),
         2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)]
    return [r[0] * s[0], r[1] * s[0], r[2] * s[0], 0.0,
            r[3] * s[1], r[4] * s[1], r[5] * s[1], 0.0,
            r[6] * s[2], r[7] * s[2], r[8] * s[2], 0.0,
            t[0], t[1], t[2], 1.0]


def mat_mul(a, b):
    out = [0.0] * 16
    for c in range(4):
        for r in range(4):
            out[c * 4 + r] = sum(a[k * 4 + r] * b[c * 4 + k] for k in range(4))
    return out


def mat_point(m, p):
    return (m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12],
            m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
            m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14])


def mat_rigid_inverse(m):
    """The inverse of a rotation-and-translation matrix."""
    r = [m[0], m[4], m[8], m[1], m[5], m[9], m[2], m[6], m[10]]  # transposed 3x3, column-major
    t = (m[12], m[13], m[14])
    it = (-(r[0] * t[0] + r[3] * t[1] + r[6] * t[2]),
          -(r[1] * t[0] + r[4] * t[1] + r[7] * t[2]),
          -(r[2] * t[0] + r[5] * t[1] + r[8] * t[2]))
    return [r[0], r[1], r[2], 0.0, r[3], r[4], r[5], 0.0, r[6], r[7], r[8], 0.0, it[0], it[1], it[2], 1.0]


def f32(v):
    """The value as the file stores it, so bounds match the data exactly."""
    return struct.unpack("<f", struct.pack("<f", v))[0]


def colour(hexcode):
    """A "#RRGGBB" colour in the linear values glTF's vertex colours hold."""
    def lin(c):
        c /= 255.0
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    h = hexcode.lstrip("#")
    return (lin(int(h[0:2], 16)), lin(int(h[2:4], 16)), lin(int(h[4:6], 16)))


# ---- flat-shaded, vertex-coloured triangles ----------------------------------------------------


class Mesh:
    """Triangles with one normal a face, a colour and up to four joint weights a corner."""

    def __init__(self, name):
        self.name = name
        self.tris = []  # (p0, p1, p2, colour, (w0, w1, w2)) with w a tuple of (joint, weight)

    def triangle(self, a, b, c, col, weights, centre=None):
        if centre is not None:
            n = cross(sub(b, a), sub(c, a))
            mid = mul(add(add(a, b), c), 1 / 3)
            if dot(n, sub(mid, centre)) < 0:
                b, c = c, b
        self.tris.append((a, b, c, col, tuple(weights(p) for p in (a, b, c))))

    def quad(self, a, b, c, d, col, weights, centre=None):
        self.triangle(a, b, c, col, weights, centre)
        self.triangle(a, c, d, col, weights, centre)

    def add_rings(self, rings, col, weights, caps=True):
        """A closed hull through rings of equal size (each a list of points around an axis)."""
        centre = mul(sum_points([p for r in rings for p in r]), 1.0 / sum(len(r) for r in rings))
        n = len(rings[0])
        for r0, r1 in zip(rings, rings[1:]):
            for i in range(n):
                j = (i + 1) % n
                self.quad(r0[i], r0[j], r1[j], r1[i], col, weights, centre)
        if caps:
            for ring in (rings[0], rings[-1]):
                for i in range(1, n - 1):
                    self.triangle(ring[0], ring[i], ring[i + 1], col, weights, centre)

    def triangle_count(self):
        return len(self.tris)


def sum_points(ps):
    x = y = z = 0.0
    for p in ps:
        x += p[0]
        y += p[1]
        z += p[2]
    return (x, y, z)


def frame(axis):
    """Two unit vectors across an axis."""
    axis = norm(axis)
    ref = (0, 0, 1) if abs(axis[2]) < 0.9 else (1, 0, 0)
    u = norm(cross(ref, axis))
    v = cross(axis, u)
    return u, v


def ring(centre, axis, rx, rz, sides, phase=0.0, u=None, v=None):
    if u is None:
        u, v = frame(axis)
    pts = []
    for i in range(sides):
        a = 2 * math.pi * (i + phase) / sides
        pts.append(add(centre, add(mul(u, rx * math.cos(a)), mul(v, rz * math.sin(a)))))
    return pts


def rigid(joint):
    return lambda p: ((joint, 1.0),)


def box(m, centre, size, col, weights, q=QI):
    hx, hy, hz = size[0] / 2, size[1] / 2, size[2] / 2
    pts = [add(centre, qrot(q, (sx * hx, sy * hy, sz * hz))) for sy in (-1, 1) for sx, sz in
           ((-1, -1), (1, -1), (1, 1), (-1, 1))]
    m.add_rings([pts[:4], pts[4:]], col, weights)


def taper(m, a, b, wa, wb, col, weights, sides=4, phase=0.5, caps=True, mid=None, up=None):
    """A hull from point a to point b, wa across at a and wb at b (each (width, depth)); a
    third ring `mid` = (t, width, depth) bulges it. `up` orients the depth across the axis."""
    axis = sub(b, a)
    if up is not None:
        v = norm(sub(up, mul(norm(axis), dot(up, norm(axis)))))
        u = cross(v, norm(axis))
    else:
        u, v = frame(axis)
    rings = [ring(a, axis, wa[0] / 2, wa[1] / 2, sides, phase, u, v)]
    if mid:
        rings.append(ring(lerp(a, b, mid[0]), axis, mid[1] / 2, mid[2] / 2, sides, phase, u, v))
    rings.append(ring(b, axis, wb[0] / 2, wb[1] / 2, sides, phase, u, v))
    m.add_rings(rings, col, weights, caps)


def cylinder(m, centre, axis, radius, half_length, col, weights, sides=8):
    axis = norm(axis)
    taper(m, sub(centre, mul(axis, half_length)), add(centre, mul(axis, half_length)),
          (2 * radius, 2 * radius), (2 * radius, 2 * radius), col, weights, sides, 0.5)


def ball(m, centre, radii, col, weights, sides=8, bands=4, q=QI):
    """A low ellipsoid: bands of rings between two poles."""
    rings = []
    for k in range(1, bands):
        a = math.pi * k / bands
        y, r = -math.cos(a), math.sin(a)
        rings.append([add(centre, qrot(q, (radii[0] * r * math.cos(2 * math.pi * i / sides), radii[1] * y,
                                             radii[2] * r * math.sin(2 * math.pi * i / sides))))
                      for i in range(sides)])
    m.add_rings(rings, col, weights, caps=False)
    bottom = add(centre, qrot(q, (0, -radii[1], 0)))
    top = add(centre, qrot(q, (0, radii[1], 0)))
    for i in range(sides):
        j = (i + 1) % sides
        m.triangle(bottom, rings[0][j], rings[0][i], col, weights, centre)
        m.triangle(top, rings[-1][i], rings[-1][j], col, weights, centre)


def wheel(m, centre, radius, tyre, width, col_tyre, col_rim, weights, segments=12, spokes=3):
    """A wheel turning about X: a tyre ring of square section, a hub and spokes."""
    ax = (1, 0, 0)
    ro, ri = radius, radius - tyre
    hw = width / 2
    for i in range(segments):
        a0 = 2 * math.pi * i / segments
        a1 = 2 * math.pi * (i + 1) / segments
        p = lambda r, a, x: add(centre, (x, r * math.cos(a), r * math.sin(a)))
        seg_centre = p((ro + ri) / 2, (a0 + a1) / 2, 0)
        corners = [(ro, -hw), (ro, hw), (ri, hw), (ri, -hw)]
        for k in range(4):
            (r0, x0), (r1, x1) = corners[k], corners[(k + 1) % 4]
            m.quad(p(r0, a0, x0), p(r1, a0, x1), p(r1, a1, x1), p(r0, a1, x0), col_tyre, weights, seg_centre)
    cylinder(m, centre, ax, radius * 0.18, hw * 1.1, col_rim, weights, 6)
    for k in range(spokes):
        q = qaxis(ax, 180.0 * k / spokes)
        box(m, centre, (width * 0.3, 2 * ri, 0.03), col_rim, weights, q)


# ---- the file -----------------------------------------------------------------------------------

FLOAT, UBYTE, USHORT, UINT = 5126, 5121, 5123, 5125
ARRAY_BUFFER, ELEMENT_ARRAY_BUFFER = 34962, 34963


class Glb:
    def __init__(self):
        self.doc = {"asset": {"version": "2.0", "generator": "make_models.py"}, "scene": 0,
                    "scenes": [{"nodes": []}], "nodes": [], "meshes": [], "materials": [],
                    "accessors": [], "bufferViews": [], "buffers": []}
        self.bin = bytearray()
        self.doc["materials"].append({"name": "Palette", "pbrMetallicRoughness": {
            "baseColorFactor": [1.0, 1.0, 1.0, 1.0], "metallicFactor": 0.0, "roughnessFactor": 0.9}})

    def view(self, data, target=None, stride=None):
        while len(self.bin) % 4:
            self.bin.append(0)
        v = {"buffer": 0, "byteOffset": len(self.bin), "byteLength": len(data)}
        if target:
            v["target"] = target
        if stride:
            v["byteStride"] = stride
        self.bin += data
        self.doc["bufferViews"].append(v)
        return len(self.doc["bufferViews"]) - 1

    def accessor(self, kind, ctype, rows, target=None, bounds=False, normalized=False):
        width = {"SCALAR": 1, "VEC3": 3, "VEC4": 4, "MAT4": 16}[kind]
        fmt = {FLOAT: "f", UBYTE: "B", USHORT: "H", UINT: "I"}[ctype]
        flat = [x for r in rows for x in (r if isinstance(r, (tuple, list)) else (r,))]
        data = struct.pack("<%d%s" % (len(flat), fmt), *flat)
        a = {"bufferView": self.view(data, target), "componentType": ctype, "count": len(rows), "type": kind}
        if normalized:
            a["normalized"] = True
        if bounds:
            cols = [flat[i::width] for i in range(width)]
            conv = f32 if ctype == FLOAT else int
            a["min"] = [conv(min(c)) for c in cols]
            a["max"] = [conv(max(c)) for c in cols]
        self.doc["accessors"].append(a)
        return len(self.doc["accessors"]) - 1

    def mesh(self, m, joint_index=None):
        """Adds a mesh; with joint_index (name -> index), its corners carry joints and weights."""
        verts, index_of, indices = [], {}, []
        for a, b, c, col, ws in m.tris:
            n = norm(cross(sub(b, a), sub(c, a)))
            for p, w in zip((a, b, c), ws):
                key = (tuple(round(f32(x), 5) for x in p), tuple(round(x, 4) for x in n), col, w)
                if key not in index_of:
                    index_of[key] = len(verts)
                    verts.append((p, n, col, w))
                indices.append(index_of[key])
        attrs = {"POSITION": self.accessor("VEC3", FLOAT, [v[0] for v in verts], ARRAY_BUFFER, bounds=True),
                 "NORMAL": self.accessor("VEC3", FLOAT, [v[1] for v in verts], ARRAY_BUFFER),
                 "COLOR_0": self.accessor("VEC3", FLOAT, [v[2] for v in verts], ARRAY_BUFFER)}
        if joint_index is not None:
            joints, weights = [], []
            for v in verts:
                w = sorted(v[3], key=lambda jw: -jw[1])[:4]
                total = sum(x for _, x in w)
                js = [joint_index[j] for j, _ in w] + [0] * (4 - len(w))
                wt = [f32(x / total) for _, x in w] + [0.0] * (4 - len(w))
                joints.append(tuple(js))
                weights.append(tuple(wt))
            attrs["JOINTS_0"] = self.accessor("VEC4", UBYTE, joints, ARRAY_BUFFER)
            attrs["WEIGHTS_0"] = self.accessor("VEC4", FLOAT, weights, ARRAY_BUFFER)
        itype = USHORT if len(verts) < 65536 else UINT
        ind = self.accessor("SCALAR", itype, indices, ELEMENT_ARRAY_BUFFER, bounds=True)
        self.doc["meshes"].append({"name": m.name, "primitives": [
            {"attributes": attrs, "indices": ind, "material": 0, "mode": 4}]})
        return len(self.doc["meshes"]) - 1

    def node(self, name, t=None, q=None, mesh=None, children=None, skin=None, root=False):
        n = {"name": name}
        if children:
            n["children"] = list(children)
        if mesh is not None:
            n["mesh"] = mesh
        if skin is not None:
            n["skin"] = skin
        if q is not None and any(abs(a - b) > 1e-9 for a, b in zip(q, QI)):
            n["rotation"] = [f32(x) for x in q]
        if t is not None and any(abs(x) > 1e-9 for x in t):
            n["translation"] = [f32(x) for x in t]
        self.doc["nodes"].append(n)
        i = len(self.doc["nodes"]) - 1
        if root:
            self.doc["scenes"][0]["nodes"].append(i)
        return i

    def skin(self, name, joint_nodes, inverse_binds):
        ibm = self.accessor("MAT4", FLOAT, inverse_binds)
        self.doc.setdefault("skins", []).append(
            {"name": name, "joints": list(joint_nodes), "skeleton": joint_nodes[0], "inverseBindMatrices": ibm})
        return len(self.doc["skins"]) - 1

    def animation(self, name, tracks):
        """tracks: (node, path, times, values) with values tuples of 3 or 4."""
        samplers, channels = [], []
        for node, path, times, values in tracks:
            inp = self.accessor("SCALAR", FLOAT, list(times), bounds=True)
            out = self.accessor("VEC4" if path == "rotation" else "VEC3", FLOAT, list(values))
            samplers.append({"input": inp, "output": out, "interpolation": "LINEAR"})
            channels.append({"sampler": len(samplers) - 1, "target": {"node": node, "path": path}})
        self.doc.setdefault("animations", []).append({"name": name, "samplers": samplers, "channels": channels})

    def write(self, path):
        while len(self.bin) % 4:
            self.bin.append(0)
        self.doc["buffers"] = [{"byteLength": len(self.bin)}]
        if not self.doc["materials"]:
            del self.doc["materials"]
        text = json.dumps(self.doc, separators=(",", ":")).encode()
        while len(text) % 4:
            text += b" "
        total = 12 + 8 + len(text) + 8 + len(self.bin)
        with open(path, "wb") as f:
            f.write(struct.pack("<III", 0x46546C67, 2, total))
            f.write(struct.pack("<II", len(text), 0x4E4F534A) + text)
            f.write(struct.pack("<II", len(self.bin), 0x004E4942) + bytes(self.bin))
