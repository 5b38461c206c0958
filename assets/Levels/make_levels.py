#!/usr/bin/env python3
"""Writes the level spawner, the ten level chunks and the pieces they share.

Each level is described by a short table below (its turn, its delivery stretches, its
traffic); this script turns the tables into chunk templates so every chunk keeps the layout
the spawner, the rider and the road clamps rely on. Run it after editing a level and commit
its output:  python3 assets/Levels/make_levels.py

Chunk layout (chunk-local coordinates; the chunk of the level being played stands at the
world origin, so these are also world coordinates during its play):
  - child 0 "Track", whose child 0 "EndAnchor" is where the next chunk is attached (moved
    32.9 along +z); every road begins 32.9 before the chunk origin so chained roads meet.
  - the rider starts at (0, 0, 0) heading +z. The road is 10 wide: x -5..5 at heading 0.
  - a level that turns does so at z ~125: "Rotate90" (or "Rotate-90") before it, the road
    along +x (or -x) at z 120..130, then "Rotate0" so the rider goes on along +z at
    x 110..120 (or -120..-110), the extents the rider-control pad keeps him in
    (game/rider/RoadClamps.h).
  - delivery stretches: "StretchN" (tagged "rightsidetrack" when the clamp must use the
    right-hand track) with "LevelStart" (LevelEasyMediumHandle), "ZoneStart"
    ("StartSlowMoLeft"/"StartSlowMoRight"), "ZoneEnd" ("EndSlowMo"), "Targets" (inactive
    groups of delivery targets in front of houses), "ExtraTriggers", "Receivers".
  - "Traffic": pedestrians (FollowWaypoint / AIDancing) and cars on waypoints, kept away
    from the delivery zones (the rider cannot dodge while he aims).
  - "LevelEnd" near the end of the road.
"""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ASSETS = os.path.dirname(HERE)

ANCHOR_ADVANCE = 32.9
ROAD_HALF = 5.0
# The turn lies far enough on for a first zone 3 to 5 s after the count-in to close before it.
TURN_Z = 125.0        # centre of the road while the heading is +-90
TURN_BACK_X = 115.0   # centre of the road after turning back to heading 0
ROTATE_AT_Z = TURN_Z - 8  # the rider eases into a turn; he settles ~8 past the trigger
ROTATE_BACK_AT_X = 107.0
TARGET_LATERAL = 9.5  # delivery targets stand on the kerbside of the front yards
HOUSE_LATERAL = 14.0
CORNER = 10.6         # the square of road where two segments meet
FAR_CLIP = 1000.0     # the game-play camera's far clip plane
TREE_RADIUS = 1.0     # the crowns' reach from the trunk
LAMP_RADIUS = 0.2
FIRST_ZONE_START = 50.0  # past what the rider covers during the 4 s count-in
# Every level's first zone starts 3 to 5 s of riding after the count-in; and no stretch of
# more than 6 s goes by without a zone, a hazard, a turn or the finish.
FIRST_ZONE_EARLIEST, FIRST_ZONE_LATEST = 70.0, 90.0
MOST_EMPTY_ROAD = 60.0


PIECES = {}  # template path -> its root node, for pieces written inline


def write(path, data):
    if path.startswith("Levels/Pieces/") and path.endswith(".json") and "object" in data:
        PIECES[path[:-5]] = data["object"]
    full = os.path.join(ASSETS, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w") as f:
        json.dump(data, f, indent=1)
        f.write("\n")


def r(v):
    return [round(float(x), 3) for x in v]


def mesh(name, primitive, color, pos, scale, rot=None, active=True):
    n = {"name": name, "position": r(pos), "scale": r(scale),
         "components": [{"type": "MeshRenderer", "fields": {"primitive": primitive, "color": color}}]}
    if rot:
        n["rotation"] = r(rot)
    if not active:
        n["active"] = False
    return n


def group(name, children, pos=(0, 0, 0), rot=None, tag=None, active=True):
    n = {"name": name, "position": r(pos)}
    if rot:
        n["rotation"] = r(rot)
    if tag:
        n["tag"] = tag
    if not active:
        n["active"] = False
    n["children"] = children
    return n


def model(name, file, mesh_name, pos=(0, 0, 0), rot=None):
    """An object drawing a mesh of one of the models assets/Models/make_models.py writes."""
    n = {"name": name, "position": r(pos),
         "components": [{"type": "ModelRenderer", "fields": {"model": "Models/" + file, "mesh": mesh_name}}]}
    if rot:
        n["rotation"] = r(rot)
    return n


def trigger(name, tag, pos, size, components=None):
    comps = [{"type": "BoxCollider", "fields": {"isTrigger": True, "size": r(size)}}]
    return {"name": name, "tag": tag, "position": r(pos), "components": comps + (components or [])}


def inline(template, name, pos, rot=None, fields=None, active=True):
    """A copy of a piece written into the chunk itself, for pieces whose fields point at other
    objects of the chunk (waypoints, receivers): references are read from the chunk's root."""
    n = json.loads(json.dumps(PIECES[template]))
    n["name"] = name
    n["position"] = r(pos)
    if rot:
        n["rotation"] = r(rot)
    if not active:
        n["active"] = False
    for comp in n.get("components", []):
        if fields and comp["type"] in fields:
            comp.setdefault("fields", {}).update(fields[comp["type"]])
    return n


def use(template, name, pos, rot=None, overrides=None, active=True):
    n = {"template": template, "name": name, "position": r(pos)}
    if rot:
        n["rotation"] = r(rot)
    if overrides:
        n["overrides"] = overrides
    if not active:
        n["active"] = False
    return n


# ---- shared pieces ---------------------------------------------------------------------------

WALKER_CONTROLLER = "Levels/Pieces/Walker"
DANCER_CONTROLLER = "Levels/Pieces/Dancer"
RECEIVER_CONTROLLER = "Levels/Pieces/Receiver"
# The people's animators play the clips of this model's skin (the states name them).
PEOPLE_ANIMATOR = {"model": "Models/People", "skin": "Person"}

# The cars' wheels where Models/Cars has them (the engine's left is -x), each turning there.
CAR_WHEELS = [("WheelFL", (-0.86, 0.35, 1.25)), ("WheelFR", (0.86, 0.35, 1.25)),
              ("WheelRL", (-0.86, 0.35, -1.25)), ("WheelRR", (0.86, 0.35, -1.25))]
CAR_WHEEL_RADIUS = 0.35  # the wheels' axles stand this high
HOUSE_STYLES = 5  # Models/Street's House0 .. House4
# Under moving things where the sun casts no shadow map (the browser): across, along (metres).
PERSON_BLOB = {"type": "BlobShadow", "fields": {"size": [0.9, 0.8], "darkness": 0.45}}
CAR_BLOB = {"type": "BlobShadow", "fields": {"size": [2.3, 4.6], "darkness": 0.5}}


# A walker's or dancer's reaction to the rider and its fall, from any state: the reaction
# goes back to `rest` once it ends, the fall stays.
def knocked(rest):
    return [{"name": "React", "length": 1, "loop": True, "clip": "React", "transitions": [
                {"to": rest, "duration": 0.25, "conditions": [{"parameter": "react", "mode": "IfNot"}]}]},
            {"name": "Dead", "length": 1, "loop": False, "clip": "Dead"}]


KNOCKED_TRANSITIONS = [
    {"to": "Dead", "duration": 0.1, "conditions": [{"parameter": "dead", "mode": "If"}]},
    {"to": "React", "duration": 0.2, "conditions": [{"parameter": "react", "mode": "If"},
                                                    {"parameter": "dead", "mode": "IfNot"}]}]


def controllers():
    idle = lambda: {"name": "Drunk_Idle", "length": 1.2, "loop": True, "clip": "Drunk_Idle", "transitions": [
        {"to": "Walk", "duration": 0.15, "conditions": [{"parameter": "walk", "mode": "If"}]}]}
    write(WALKER_CONTROLLER + ".controller.json", {
        "name": "Walker",
        "parameters": [{"name": "walk", "type": "Bool"}, {"name": "react", "type": "Bool"},
                       {"name": "dead", "type": "Bool"}, {"name": "walkCycle", "type": "Float"}],
        "layers": [{"name": "Base", "defaultState": "Drunk_Idle", "ikPass": False,
                    "states": [
                        idle(),
                        # Walked, not timed: its time is the cycles walked (the feet keep to the ground).
                        {"name": "Walk", "length": 0.8, "loop": True, "clip": "Walk", "timeParameter": "walkCycle",
                         "transitions": [
                            {"to": "Drunk_Idle", "duration": 0.2,
                             "conditions": [{"parameter": "walk", "mode": "IfNot"}]}]},
                        *knocked("Drunk_Idle"),
                    ],
                    "anyStateTransitions": KNOCKED_TRANSITIONS}]})
    # A dancer dances where a walker idles; the same parameters.
    write(DANCER_CONTROLLER + ".controller.json", {
        "name": "Dancer",
        "parameters": [{"name": "walk", "type": "Bool"}, {"name": "react", "type": "Bool"},
                       {"name": "dead", "type": "Bool"}],
        "layers": [{"name": "Base", "defaultState": "Dance", "ikPass": False,
                    "states": [
                        {"name": "Dance", "length": 1, "loop": True, "clip": "Dance"},
                        *knocked("Dance"),
                    ],
                    "anyStateTransitions": KNOCKED_TRANSITIONS}]})
    write(RECEIVER_CONTROLLER + ".controller.json", {
        "name": "Receiver",
        "parameters": [{"name": "Happy", "type": "Bool"}],
        "layers": [{"name": "Base", "defaultState": "Waiting", "ikPass": False, "states": [
            {"name": "Waiting", "length": 1, "loop": True, "clip": "Waiting", "transitions": [
                {"to": "Happy", "duration": 0.15, "conditions": [{"parameter": "Happy", "mode": "If"}]}]},
            {"name": "Happy", "length": 1, "loop": True, "clip": "Happy"}]}]})


def person_model(person, hit=True):
    """A person of Models/People, posed by the animator above it."""
    kids = []
    if hit:
        # The hit body: a grandchild of the object with the walking component.
        kids.append({"name": "collibody", "components": [{"type": "CapsuleCollider", "fields": {
            "isTrigger": True, "center": [0, 0.9, 0], "radius": 0.35, "height": 1.8}}]})
    kids.append(model("Mesh", "People", person))
    return {"name": "Model", "children": kids}


def rolling(wheel):
    """A car's wheel turning by the distance its car goes."""
    wheel["components"].append({"type": "RollingWheel", "fields": {"Radius": CAR_WHEEL_RADIUS}})
    return wheel


def pieces():
    for i in range(3):
        write("Levels/Pieces/Walker%d.json" % i, {"object": {
            "name": "Walker", "tag": "CitizenAI",
            "components": [
                {"type": "Animator", "fields": dict(PEOPLE_ANIMATOR, animatorController=WALKER_CONTROLLER)},
                {"type": "CapsuleCollider", "fields": {"isTrigger": True, "center": [0, 1, 0], "radius": 1.2,
                                                       "height": 2.4}},
                {"type": "FollowWaypoint", "fields": {"MoveSpeed": 0.03, "MoveAgainTime": 3,
                                                      "FindNextWaypointTime": 2}},
                PERSON_BLOB],
            "children": [person_model("Walker%d" % i)]}})
    write("Levels/Pieces/Dancer.json", {"object": {
        "name": "Dancer", "tag": "CitizenAI",
        "components": [
            {"type": "Animator", "fields": dict(PEOPLE_ANIMATOR, animatorController=DANCER_CONTROLLER)},
            {"type": "CapsuleCollider", "fields": {"isTrigger": True, "center": [0, 1, 0], "radius": 1.2,
                                                   "height": 2.4}},
            {"type": "AIDancing", "fields": {"MoveAgainTime": 4}},
            PERSON_BLOB],
        "children": [person_model("Dancer")]}})
    for i in range(3):
        write("Levels/Pieces/Car%d.json" % i, {"object": {
            "name": "Car", "tag": "CarAI",
            "components": [
                {"type": "Animator", "fields": {"animatorController": WALKER_CONTROLLER}},
                {"type": "BoxCollider", "fields": {"isTrigger": True, "center": [0, 0.8, 0], "size": [1.9, 1.6, 4]}},
                {"type": "FollowWaypoint", "fields": {"MoveSpeed": 0.1, "MoveAgainTime": 3,
                                                      "FindNextWaypointTime": 1.5}},
                CAR_BLOB],
            "children": [{"name": "Model", "children": [
                {"name": "collibody", "components": [{"type": "BoxCollider", "fields": {
                    "isTrigger": True, "center": [0, 0.8, 0], "size": [1.8, 1.5, 3.9]}}]},
                model("Body", "Cars", "CarBody%d" % i),
            ] + [rolling(model(name, "Cars", "Wheel", at)) for name, at in CAR_WHEELS]}]}})
    # A delivery target: child 0 the waiting marker, child 1 the delivered marker, 2+ effects.
    # Waiting: a yellow pad and beam under a parcel that bobs and spins high above the house
    # path. Served: the pad turns green, a tick pops up and a "+1" rises, with confetti and a
    # chime; the motions and effects run on the real clock, so slow motion does not hold them.
    # (The landing marker the player drags is a cyan reticle: nothing here is cyan.)
    motion = lambda **f: {"type": "MarkerMotion", "fields": f}
    # Particle systems emit along their forward axis: pointed up.
    part = lambda name, pos, comps, kids, rot=None: dict(
        {"name": name, "position": list(pos), "components": comps, "children": kids},
        **({"rotation": list(rot)} if rot else {}))
    burst = lambda colour, speed, size, count, cone, gravity, life: {"type": "ParticleSystem", "fields": {
        "duration": 0.5, "looping": False, "playOnEnable": False, "startLifetime": life, "startSpeed": speed,
        "startSize": size, "startColor": colour, "gravityModifier": gravity, "burstCount": count,
        "emissionRate": 0, "maxParticles": count, "coneAngle": cone, "useUnscaledTime": True}}
    write("Levels/Pieces/DeliveryTarget.json", {"object": {
        "name": "Target",
        "components": [
            {"type": "CapsuleCollider", "fields": {"isTrigger": True, "center": [0, 2, 0], "radius": 1.6,
                                                   "height": 4}},
            {"type": "AudioSource", "fields": {"clip": "Sounds/Delivered", "playOnEnable": False, "volume": 0.9}},
            {"type": "DetectPackage"}],
        "children": [
            {"name": "Waiting", "children": [
                mesh("Pad", "Cylinder", "#FFD23F", (0, 0.04, 0), (2.6, 0.03, 2.6)),
                mesh("PadRim", "Cylinder", "#E4572E", (0, 0.03, 0), (3.0, 0.02, 3.0)),
                mesh("Beam", "Cylinder", "#FFD23F99", (0, 3.0, 0), (0.32, 3.0, 0.32)),
                part("Wants", (0, 6.7, 0), [motion(SpinSpeed=90, BobHeight=0.3, BobPeriod=1.2)], [
                    mesh("Box", "Cube", "#C8965A", (0, 0, 0), (1.1, 0.85, 1.1)),
                    mesh("Band", "Cube", "#8B5A2B", (0, 0, 0), (0.26, 0.87, 1.12)),
                    mesh("Arrow", "Cube", "#E4572E", (0, -0.95, 0), (0.45, 0.45, 0.45), (45, 0, 45))])]},
            {"name": "Delivered", "active": False, "children": [
                mesh("Pad", "Cylinder", "#3BAA5C", (0, 0.04, 0), (2.6, 0.03, 2.6)),
                part("Tick", (0, 3.0, 0), [motion(PopSeconds=0.35, PopOvershoot=1.5, FaceCamera=True)], [
                    mesh("Short", "Cube", "#3BAA5C", (-0.28, -0.22, 0), (0.32, 0.8, 0.3), (0, 0, 45)),
                    mesh("Long", "Cube", "#3BAA5C", (0.49, 0.2, 0), (0.32, 1.7, 0.3), (0, 0, -35))]),
                part("PlusOne", (0, 4.6, 0), [motion(PopSeconds=0.3, PopOvershoot=1.4, RiseHeight=2.6,
                                                      RiseSeconds=1.6, FaceCamera=True)], [
                    mesh("PlusBar", "Cube", "#FFD23F", (-0.6, 0, 0), (0.9, 0.26, 0.2)),
                    mesh("PlusPost", "Cube", "#FFD23F", (-0.6, 0, 0), (0.26, 0.9, 0.2)),
                    mesh("OneStem", "Cube", "#FFD23F", (0.5, 0, 0), (0.28, 1.4, 0.2)),
                    mesh("OneFlag", "Cube", "#FFD23F", (0.32, 0.52, 0), (0.22, 0.5, 0.2), (0, 0, -50)),
                    mesh("OneBase", "Cube", "#FFD23F", (0.5, -0.62, 0), (0.7, 0.2, 0.2))])]},
            part("Confetti", (0, 1.5, 0), [burst("#FFD23F", 7, 0.3, 40, 40, 0.6, 1.2)], [], (-90, 0, 0)),
            part("Sparkle", (0, 3.0, 0), [burst("#3BAA5C", 4, 0.22, 24, 80, 0.2, 0.9)], [], (-90, 0, 0)),
            part("Streamers", (0, 1.0, 0), [burst("#E4572E", 6, 0.2, 24, 60, 0.5, 1.0)], [], (-90, 0, 0)),
        ]}})
    # A receiver: child 2 is shown while waiting, child 3 once the parcel came.
    write("Levels/Pieces/Receiver.json", {"object": {
        "name": "Receiver",
        "components": [{"type": "Animator", "fields": dict(PEOPLE_ANIMATOR, animatorController=RECEIVER_CONTROLLER)}],
        "children": [
            person_model("Receiver", hit=False),
            mesh("Shadow", "Cylinder", "#00000040", (0, 0.02, 0), (0.8, 0.01, 0.8)),
            # The arms wave and cheer in the clips; the bubble and the heart say it from afar.
            {"name": "Waving", "children": [
                mesh("Bubble", "Sphere", "#FFFFFF", (0, 2.6, 0), (0.5, 0.4, 0.1)),
                mesh("BubbleBox", "Cube", "#C8965A", (0, 2.6, 0.06), (0.2, 0.2, 0.02))]},
            {"name": "Cheering", "active": False, "children": [
                mesh("Heart", "Sphere", "#E74C3C", (0, 2.6, 0), (0.35, 0.3, 0.1))]},
        ]}})
    # A house with its roof, door, windows, doorstep, path and mailbox: one mesh.
    for i in range(HOUSE_STYLES):
        write("Levels/Pieces/House%d.json" % i, {"object": {"name": "House", "children": [
            model("Model", "Street", "House%d" % i)]}})
    write("Levels/Pieces/Tree.json", {"object": {"name": "Tree", "children": [model("Model", "Street", "Tree")]}})
    write("Levels/Pieces/Lamp.json", {"object": {"name": "Lamp", "children": [model("Model", "Street", "Lamp")]}})
    write("Levels/LevelSpawner.json", {"object": {"name": "LevelSpawner", "components": [
        {"type": "LevelSpawn", "fields": {"LevelsPrefab": ["Levels/Level%02d" % (i + 1) for i in range(10)]}}]}})


# ---- track geometry ----------------------------------------------------------------------------

class Track:
    """A road made of straight segments; `place(seg, s, lat)` gives the world point at
    distance s along segment seg and lat to the rider's right, with the yaw facing along it."""

    def __init__(self, turn, end_z):
        self.turn = turn
        self.end_z = end_z
        self.cx = TURN_BACK_X * turn

    def place(self, seg, s, lat):
        if seg == "A":
            return (lat, 0, s), 0
        if seg == "C":
            return (self.cx + lat, 0, s), 0
        # segment B: along +x (turn +1) or -x (turn -1); the rider's right is -z or +z.
        return (s * self.turn, 0, TURN_Z - lat * self.turn), 90 * self.turn

    def segments(self):
        if self.turn == 0:
            return [("A", -ANCHOR_ADVANCE, self.end_z)]
        return [("A", -ANCHOR_ADVANCE, TURN_Z + ROAD_HALF), ("B", ROAD_HALF * -1, TURN_BACK_X + ROAD_HALF),
                ("C", TURN_Z - ROAD_HALF, self.end_z)]

    def rect(self, seg, s0, s1, l0, l1):
        """The world box (x0, x1, z0, z1) of the strip s0..s1 along seg, l0..l1 across it."""
        (xa, _, za), _ = self.place(seg, s0, l0)
        (xb, _, zb), _ = self.place(seg, s1, l1)
        return (min(xa, xb), max(xa, xb), min(za, zb), max(za, zb))

    def carriageways(self):
        """Where the rider rides: each segment's asphalt and the squares of the turns."""
        rects = [(seg, self.rect(seg, s0, s1, -ROAD_HALF, ROAD_HALF)) for seg, s0, s1 in self.segments()]
        if self.turn:
            h = CORNER / 2
            rects += [("corner", (x - h, x + h, TURN_Z - h, TURN_Z + h)) for x in (0, self.cx)]
        return rects

    def open_pieces(self, seg, s0, s1, l0, l1):
        """The parts of a strip along seg that stay off every other carriageway, so kerbs,
        pavements and stripes stop where another road crosses."""
        pieces = [(s0, s1)]
        x0, x1, z0, z1 = self.rect(seg, s0, s1, l0, l1)
        for other, (a0, a1, b0, b1) in self.carriageways():
            if other == seg or not (x0 < a1 - 0.01 and a0 + 0.01 < x1 and z0 < b1 - 0.01 and b0 + 0.01 < z1):
                continue
            if seg == "B":  # along x: s = x * turn
                c0, c1 = sorted((a0 * self.turn, a1 * self.turn))
            else:
                c0, c1 = b0, b1
            cut = []
            for p0, p1 in pieces:
                if p0 < c0:
                    cut.append((p0, min(p1, c0)))
                if p1 > c1:
                    cut.append((max(p0, c1), p1))
            pieces = [(p0, p1) for p0, p1 in cut if p1 - p0 > 0.05]
        return pieces

    def clear_of_road(self, p, radius):
        """Whether a footprint reaching `radius` from p (a square, as its bounds are) keeps
        more than 1 unit off every carriageway."""
        for _, (x0, x1, z0, z1) in self.carriageways():
            dx = max(x0 - (p[0] + radius), 0, (p[0] - radius) - x1)
            dz = max(z0 - (p[2] + radius), 0, (p[2] - radius) - z1)
            if (dx * dx + dz * dz) ** 0.5 < 1.1:
                return False
        return True

    def road(self):
        kids = []
        for seg, s0, s1 in self.segments():
            length = s1 - s0
            mid = (s0 + s1) / 2
            (x, y, z), yaw = self.place(seg, mid, 0)
            body = [
                mesh("Ground", "Cube", "#7DBE6A", (0, -0.05, 0), (46, 0.1, length + 10)),
                mesh("Asphalt", "Cube", "#3C3F46", (0, 0.02, 0), (10, 0.04, length)),
            ]
            for name, colour, lat, width, height in [
                    ("KerbLeft", "#C9CED6", -5.3, 0.6, 0.16), ("KerbRight", "#C9CED6", 5.3, 0.6, 0.16),
                    ("PavementLeft", "#B5ADA0", -7.2, 3.4, 0.1), ("PavementRight", "#B5ADA0", 7.2, 3.4, 0.1)]:
                pieces = self.open_pieces(seg, s0, s1, lat - width / 2, lat + width / 2)
                for k, (p0, p1) in enumerate(pieces):
                    body.append(mesh(name + ("" if k == 0 else str(k)), "Cube", colour,
                                     (lat, height / 2, (p0 + p1) / 2 - mid), (width, height, p1 - p0)))
            stripes = int(length // 10)
            for i in range(stripes):
                c = -length / 2 + 5 + i * 10 + mid
                if self.open_pieces(seg, c - 2, c + 2, -0.125, 0.125) == [(c - 2, c + 2)]:
                    # Short, thin dashes: right under the camera a long one read as a plank.
                    body.append(mesh("Stripe%d" % i, "Cube", "#F4F1DE", (0, 0.05, c - mid), (0.18, 0.02, 2.5)))
            kids.append(group("Road" + seg, body, (x, y, z), (0, yaw, 0)))
        if self.turn:
            for name, (x, z) in [("CornerA", (0, TURN_Z)), ("CornerB", (self.cx, TURN_Z))]:
                kids.append(mesh(name, "Cube", "#3C3F46", (x, 0.03, z), (CORNER, 0.04, CORNER)))
        return kids

    def far_ground(self):
        """Grass out past the camera's far clip plane around the whole road, below the road's
        own ground, so no gap shows under the horizon."""
        xs = [v for _, (x0, x1, _, _) in self.carriageways() for v in (x0, x1)]
        zs = [v for _, (_, _, z0, z1) in self.carriageways() for v in (z0, z1)]
        reach = FAR_CLIP + 50
        x0, x1, z0, z1 = min(xs) - reach, max(xs) + reach, min(zs) - reach, max(zs) + reach
        return mesh("FarGround", "Cube", "#7DBE6A", ((x0 + x1) / 2, -0.16, (z0 + z1) / 2), (x1 - x0, 0.1, z1 - z0))

    def end_anchor(self):
        x = self.cx if self.turn else 0
        return (x, 0, self.end_z)


# ---- level content -----------------------------------------------------------------------------

def zone_length(spec):
    """From the zone start to its end: 7 units to the first house, 7 between houses and 6
    past the last, so at the rider's slow-motion pace a zone lasts 4 to 10 real seconds."""
    return 6 + 7 * sum(spec["groups"])


def lifted(p, dy):
    return (p[0], p[1] + dy, p[2])


def stretch(track, index, spec, right_track_tag):
    """A delivery stretch: LevelStart trigger, zone start and end, target groups in front of
    houses on the zone's side, their receivers, and the houses opposite."""
    seg = spec.get("seg", "A")
    side = spec["side"]
    s0 = spec["at"]
    sign = -1 if side == "L" else 1
    length = zone_length(spec)
    name = "Stretch%d" % index
    root_path = "%s/%s" % (spec["level"], name)
    origin, _ = track.place(seg, s0, 0)

    def local(s, lat):
        (x, y, z), _ = track.place(seg, s0 + s, lat)
        return (x - origin[0], y, z - origin[2])

    groups_kids = []
    receivers = []
    houses = []
    t = 0
    for g, count in enumerate(spec["groups"]):
        targets = []
        for k in range(count):
            s = 12 + t * 7
            target_name = "Target%d" % k
            receiver_name = "Receiver%d" % t
            overrides = {"DetectPackage": {"RecevAnimator": "%s/Receivers/%s" % (root_path, receiver_name)}}
            targets.append(inline("Levels/Pieces/DeliveryTarget", target_name, local(s, sign * TARGET_LATERAL),
                                  fields=overrides))
            receivers.append(use("Levels/Pieces/Receiver", receiver_name, local(s + 1.6, sign * (TARGET_LATERAL + 1.2)),
                                 (0, -90 * sign, 0), active=False))
            t += 1
        groups_kids.append(group("Group%d" % g, targets, active=False))
    for h in range(t):
        houses.append(use("Levels/Pieces/House%d" % ((index + h) % HOUSE_STYLES), "House%d" % h,
                          local(12 + h * 7, sign * HOUSE_LATERAL), (0, -90 * sign, 0)))
    # The other side gets a couple of houses too, so the street looks lived in.
    for h in range(2):
        houses.append(use("Levels/Pieces/House%d" % ((index + h + 2) % HOUSE_STYLES), "Opposite%d" % h,
                          local(10 + h * 14, -sign * (HOUSE_LATERAL + 1)), (0, 90 * sign, 0)))

    zone_tag = "StartSlowMoLeft" if side == "L" else "StartSlowMoRight"
    wide = (16, 6, 1)
    kids = [
        trigger("LevelStart", "LevelStart", (0, 1, 0), wide, [{"type": "LevelEasyMediumHandle", "fields": {
            "ObjectTriggersParent": root_path + "/Targets", "ExtraTriggers": root_path + "/ExtraTriggers",
            "EndSlowMoTrigger": root_path + "/ZoneEnd"}}]),
        trigger("ZoneStart", zone_tag, local(5, 0), wide),
        trigger("ZoneEnd", "EndSlowMo", local(5 + length, 0), wide),
        group("Targets", groups_kids),
        {"name": "ExtraTriggers", "active": spec.get("extra", True)},
        group("Receivers", receivers),
        group("Houses", houses),
        # Parcels that miss come to rest on the ground.
        {"name": "Ground", "position": r(local(length / 2 + 5, sign * 8)), "components": [
            {"type": "BoxCollider", "fields": {"center": [0, -0.25, 0], "size": [26, 0.5, length + 20]
                                               if seg != "B" else [length + 20, 0.5, 26]}}]},
        mesh("Sign", "Cube", "#F28C28", lifted(local(2, sign * 6.2), 2.0), (0.1, 1.2, 1.6)),
        mesh("SignPost", "Cylinder", "#56606E", lifted(local(2, sign * 6.2), 1.0), (0.08, 1.0, 0.08)),
    ]
    tag = "rightsidetrack" if right_track_tag else None
    return group(name, kids, origin, tag=tag)


def traffic(track, level, items):
    kids = []
    for i, item in enumerate(items):
        kind = item[0]
        seg = item[1]
        if kind == "cross":  # a pedestrian crossing from one pavement to the other
            _, _, s, first = item
            name = "Walker%d" % i
            path = "%s/Traffic/%sPath" % (level, name)
            a, _ = track.place(seg, s, 7.5 * first)
            b, _ = track.place(seg, s + 2, -7.5 * first)
            c, _ = track.place(seg, s - 2, 7.5 * first)
            kids.append(inline("Levels/Pieces/Walker%d" % (i % 3), name, a,
                               fields={"FollowWaypoint": {"WaypointsHolder": path}}))
            kids.append(group(name + "Path", [{"name": "Wp0", "position": r(a)}, {"name": "Wp1", "position": r(b)},
                                              {"name": "Wp2", "position": r(c)}]))
        elif kind == "stroll":  # a pedestrian walking up and down a pavement
            _, _, s, lat = item
            name = "Walker%d" % i
            path = "%s/Traffic/%sPath" % (level, name)
            pts = [track.place(seg, s + d, lat)[0] for d in (0, 8, 16)]
            kids.append(inline("Levels/Pieces/Walker%d" % (i % 3), name, pts[0],
                               fields={"FollowWaypoint": {"WaypointsHolder": path}}))
            kids.append(group(name + "Path", [{"name": "Wp%d" % k, "position": r(p)} for k, p in enumerate(pts)]))
        elif kind == "dancer":  # a pedestrian dancing where he stands, on the road
            _, _, s, lat = item
            p, yaw = track.place(seg, s, lat)
            kids.append(use("Levels/Pieces/Dancer", "Dancer%d" % i, p, (0, yaw + 180, 0)))
        elif kind == "car":  # a car driving up and down one lane
            _, _, s0, s1, lat, speed = item
            name = "Car%d" % i
            path = "%s/Traffic/%sPath" % (level, name)
            a, yaw = track.place(seg, s1, lat)
            b, _ = track.place(seg, s0, lat)
            kids.append(inline("Levels/Pieces/Car%d" % (i % 3), name, a, (0, yaw + 180, 0),
                               fields={"FollowWaypoint": {"WaypointsHolder": path, "MoveSpeed": speed}}))
            kids.append(group(name + "Path", [{"name": "Wp0", "position": r(a)}, {"name": "Wp1", "position": r(b)}]))
    return group("Traffic", kids)


def scenery(track, busy):
    """Trees and lamps along the road where no delivery houses stand."""
    kids = []
    n = 0
    for seg, s0, s1 in track.segments():
        s = s0 + 4
        while s < s1 - 4:
            free = all(not (b0 - 4 <= s <= b1 + 4) for (bseg, b0, b1) in busy if bseg == seg)
            if free:
                for lat in (-11, 11):
                    p, _ = track.place(seg, s + (0 if lat < 0 else 6), lat)
                    if track.clear_of_road(p, TREE_RADIUS):
                        kids.append(use("Levels/Pieces/Tree", "Tree%d" % n, p))
                    n += 1
            p, yaw = track.place(seg, s + 3, 6.6 if n % 2 else -6.6)
            if track.clear_of_road(p, LAMP_RADIUS):
                kids.append(use("Levels/Pieces/Lamp", "Lamp%d" % n, p))
            n += 1
            s += 18
    return group("Scenery", kids)


def level(number, spec):
    name = "Level%02d" % number
    track = Track(spec.get("turn", 0), spec["end"])
    end_seg = "C" if track.turn else "A"
    anchor = track.end_anchor()
    kids = [group("Track", [{"name": "EndAnchor", "position": r(anchor)}] + track.road() + [track.far_ground()])]
    busy = []
    for i, st in enumerate(spec["stretches"]):
        st = dict(st, level=name)
        seg = st.get("seg", "A")
        right_tag = (track.turn > 0) or (track.turn == 0 and st["side"] == "R")
        kids.append(stretch(track, i, st, right_tag))
        busy.append((seg, st["at"], st["at"] + 5 + zone_length(st)))
    kids.append(traffic(track, name, spec.get("traffic", [])))
    kids.append(scenery(track, busy))
    if track.turn:
        tag = "Rotate90" if track.turn > 0 else "Rotate-90"
        kids.append(trigger("TurnAway", tag, (0, 1, ROTATE_AT_Z), (14, 6, 1)))
        kids.append(trigger("TurnBack", "Rotate0", (ROTATE_BACK_AT_X * track.turn, 1, TURN_Z), (1, 6, 14)))
    (ex, _, ez), _ = track.place(end_seg, spec["end"] - 12, 0)
    kids.append(trigger("LevelEnd", "LevelEnd", (ex, 1, ez), (16, 6, 1)))
    kids.append(group("Finish", [
        # The posts stand a unit clear of the road's edges; the banner hangs above head height.
        mesh("PostLeft", "Cube", "#FFFFFF", (-6.5, 2.5, 0), (0.4, 5, 0.4)),
        mesh("PostRight", "Cube", "#FFFFFF", (6.5, 2.5, 0), (0.4, 5, 0.4)),
        mesh("Banner", "Cube", "#E4572E", (0, 4.6, 0), (13.4, 0.9, 0.2)),
        mesh("Line", "Cube", "#FFFFFF", (0, 0.05, 0), (10, 0.02, 1))], (ex, 0, ez)))
    write("Levels/%s.json" % name, {"object": {"name": name, "children": kids}})


# Difficulty rises: more stretches and targets, fewer spare parcels late, then crossing
# people, dancers on the road, cars in a lane, and turns. check_level() below keeps the
# traffic where the rider can see it coming and has his pad (not in zones, not in turns),
# the first zone past the count-in, and at least two houses in every stretch's first group.
LEVELS = [
    # 1: three stretches on the left, dancers at the road's edge to lean past, people on the pavements.
    {"end": 440, "stretches": [{"side": "L", "at": 68, "groups": [2, 1]}, {"side": "L", "at": 190, "groups": [2, 1]},
                               {"side": "L", "at": 320, "groups": [2, 1]}],
     "traffic": [("stroll", "A", 10, -7.5), ("dancer", "A", 140, 3.5), ("stroll", "A", 120, 7.8),
                 ("dancer", "A", 270, -3.5), ("stroll", "A", 300, -7.5), ("dancer", "A", 385, 3.0)]},
    # 2: a stretch on each side, dancers on the road.
    {"end": 440, "stretches": [{"side": "L", "at": 68, "groups": [2, 1]}, {"side": "R", "at": 215, "groups": [2, 2]}],
     "traffic": [("dancer", "A", 140, 3.0), ("dancer", "A", 180, -3.0), ("dancer", "A", 300, 2.5),
                 ("stroll", "A", 300, -7.5), ("dancer", "A", 355, -3.0), ("dancer", "A", 400, 3.0)]},
    # 3: people crossing the street.
    {"end": 440, "stretches": [{"side": "R", "at": 68, "groups": [2, 1, 1]}, {"side": "L", "at": 225, "groups": [2, 2]}],
     "traffic": [("cross", "A", 20, 1), ("cross", "A", 148, -1), ("dancer", "A", 175, -2.5),
                 ("cross", "A", 320, 1), ("dancer", "A", 370, 2.5)]},
    # 4: a car in the oncoming lane.
    {"end": 450, "stretches": [{"side": "L", "at": 68, "groups": [2, 1, 1]}, {"side": "R", "at": 260, "groups": [2, 1, 1]}],
     "traffic": [("car", "A", 125, 200, -2.5, 0.1), ("cross", "A", 215, 1), ("dancer", "A", 340, 2.5),
                 ("cross", "A", 380, -1)]},
    # 5: the first turn (right); people on the turned street too.
    {"end": 350, "turn": 1,
     "stretches": [{"side": "L", "at": 68, "groups": [2, 1]}, {"side": "R", "seg": "C", "at": 195, "groups": [2, 1, 1]}],
     "traffic": [("dancer", "A", 25, 2.5), ("dancer", "B", 35, 2.5), ("dancer", "B", 75, -2.5), ("dancer", "C", 165, -2.5),
                 ("car", "C", 260, 310, -2.5, 0.1), ("cross", "C", 320, 1)]},
    # 6: a turn to the left, fewer spare parcels from here on.
    {"end": 360, "turn": -1, "extra": False,
     "stretches": [{"side": "R", "at": 68, "groups": [2, 1]}, {"side": "L", "seg": "C", "at": 190, "groups": [2, 1, 2]}],
     "traffic": [("dancer", "A", 25, -2.5), ("dancer", "B", 35, -2.5), ("dancer", "B", 75, 2.5), ("dancer", "C", 165, 2.5),
                 ("car", "C", 255, 310, 2.5, 0.12), ("cross", "C", 325, -1)]},
    # 7: three stretches on a long straight, a busy street.
    {"end": 480, "extra": False,
     "stretches": [{"side": "L", "at": 68, "groups": [2, 2]}, {"side": "R", "at": 190, "groups": [2, 1, 2]},
                   {"side": "L", "at": 350, "groups": [2, 1, 2]}],
     "traffic": [("car", "A", 125, 175, 2.5, 0.12), ("cross", "A", 125, -1), ("dancer", "A", 150, -3),
                 ("car", "A", 255, 330, -2.5, 0.12), ("cross", "A", 290, 1), ("dancer", "A", 420, 2.0),
                 ("cross", "A", 440, -1)]},
    # 8: a right turn with traffic on both sides of it.
    {"end": 420, "turn": 1, "extra": False,
     "stretches": [{"side": "R", "at": 68, "groups": [2, 1]}, {"side": "L", "seg": "C", "at": 170, "groups": [2, 2, 1]},
                   {"side": "R", "seg": "C", "at": 310, "groups": [2, 1]}],
     "traffic": [("cross", "A", 20, 1), ("dancer", "B", 35, -2.5), ("dancer", "B", 75, 2.5),
                 ("car", "C", 235, 290, 2.5, 0.12), ("cross", "C", 265, 1), ("dancer", "C", 365, 3), ("cross", "C", 380, -1)]},
    # 9: a left turn, dense traffic.
    {"end": 430, "turn": -1, "extra": False,
     "stretches": [{"side": "L", "at": 68, "groups": [2, 1]}, {"side": "R", "seg": "C", "at": 170, "groups": [2, 2, 1]},
                   {"side": "L", "seg": "C", "at": 320, "groups": [2, 2]}],
     "traffic": [("cross", "A", 20, -1), ("dancer", "B", 35, 2.5), ("dancer", "B", 75, -2.5),
                 ("car", "C", 235, 295, -2.5, 0.14), ("cross", "C", 250, 1),
                 ("dancer", "C", 280, 2.5), ("car", "C", 377, 405, 2.5, 0.12), ("cross", "C", 390, -1)]},
    # 10: the longest road: a right turn and four stretches.
    {"end": 540, "turn": 1, "extra": False,
     "stretches": [{"side": "L", "at": 68, "groups": [2, 1]}, {"side": "R", "seg": "C", "at": 170, "groups": [2, 2, 1]},
                   {"side": "L", "seg": "C", "at": 290, "groups": [2, 2, 1]},
                   {"side": "R", "seg": "C", "at": 410, "groups": [2, 2, 1]}],
     "traffic": [("cross", "A", 20, 1), ("dancer", "B", 35, 2.5), ("dancer", "B", 75, -2.5),
                 ("car", "C", 235, 265, -2.5, 0.14), ("cross", "C", 250, -1),
                 ("car", "C", 355, 390, 2.5, 0.12), ("cross", "C", 370, 1), ("dancer", "C", 475, -2.5),
                 ("cross", "C", 500, 1)]},
]


def traffic_span(item):
    kind, seg = item[0], item[1]
    if kind == "cross":
        return seg, item[2] - 2, item[2] + 2
    if kind == "dancer":
        return seg, item[2], item[2]
    if kind == "car":
        return seg, item[2] - 2, item[3] + 2
    return None  # strollers keep to the pavement


def check_level(number, spec):
    turn = spec.get("turn", 0)
    problems = []
    zones = [(st.get("seg", "A"), st["at"], st["at"] + 5 + zone_length(st)) for st in spec["stretches"]]
    for item in spec.get("traffic", []):
        span = traffic_span(item)
        if not span:
            continue
        seg, s0, s1 = span
        if s0 < 15 or s1 > spec["end"] - 18:
            problems.append("%s too near the start or the end" % (item,))
        if turn and seg == "A" and s1 > TURN_Z - 25:
            problems.append("%s too near the turn (the pads rest while he turns)" % (item,))
        if turn and seg == "C" and s0 < TURN_Z + 35:
            problems.append("%s too near the turn back" % (item,))
        if seg == "B" and (s0 < 25 or s1 > 95):
            problems.append("%s too near a turn (the pads rest while he turns)" % (item,))
        for zseg, z0, z1 in zones:
            if zseg == seg and s1 >= z0 - 8 and s0 <= z1 + 15:
                problems.append("%s inside or next to the zone %s..%s" % (item, z0, z1))
    # The count-in runs 4 real seconds while he rides off at 10 units a second.
    first = min((z0 for zseg, z0, z1 in zones if zseg == "A"), default=None)
    if first is not None and first + 5 < FIRST_ZONE_START:
        problems.append("the first zone starts at %s, during the count-in" % (first + 5))
    for st in spec["stretches"]:
        if st["groups"][0] < 2:
            problems.append("stretch at %s: its first group (always live) has fewer than two houses" % st["at"])
    for zseg, z0, z1 in zones:
        if turn and zseg == "A" and z1 > TURN_Z - 20:
            problems.append("zone %s..%s runs into the turn" % (z0, z1))
        if z1 > spec["end"] - 14:
            problems.append("zone %s..%s runs past the level end" % (z0, z1))
    # Something to do at least every 6 seconds of riding at 10 units a second: a zone, a
    # hazard on the road, a turn or the finish.
    def along(seg, s):  # distance along the whole road
        return s if not turn or seg == "A" else (TURN_Z + s if seg == "B" else s + TURN_BACK_X)
    events = [(along(seg, z0), along(seg, z1)) for seg, z0, z1 in zones]
    events += [(along(sp[0], sp[1]), along(sp[0], sp[2])) for sp in map(traffic_span, spec.get("traffic", [])) if sp]
    if turn:
        events += [(ROTATE_AT_Z, ROTATE_AT_Z), (TURN_Z + ROTATE_BACK_AT_X, TURN_Z + ROTATE_BACK_AT_X)]
    finish = along("C" if turn else "A", spec["end"] - 12)
    reached = FIRST_ZONE_START - 10  # where the count-in ends
    for a, b in sorted(events) + [(finish, finish)]:
        if a - reached > MOST_EMPTY_ROAD:
            problems.append("%.0f units of road with nothing to do before %.0f" % (a - reached, a))
        reached = max(reached, b)
    if first is not None and not FIRST_ZONE_EARLIEST <= first + 5 <= FIRST_ZONE_LATEST:
        problems.append("the first zone starts at %s, not 3 to 5 s after the count-in" % (first + 5))
    if problems:
        raise SystemExit("level %d: %s" % (number, "; ".join(problems)))


if __name__ == "__main__":
    controllers()
    pieces()
    for i, spec in enumerate(LEVELS):
        check_level(i + 1, spec)
        stretches = [dict(s, extra=s.get("extra", spec.get("extra", True))) for s in spec["stretches"]]
        level(i + 1, dict(spec, stretches=stretches))
