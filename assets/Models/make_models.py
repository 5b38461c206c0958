#!/usr/bin/env python3
"""Writes the game's models as binary glTF files beside this script: the riders on their bikes,
the people of the street, the cars, the street's houses and furniture, and the parcels.

Every model is built here from a few shapes (tapered hulls, boxes, low spheres, wheels),
flat-shaded and coloured by vertex from one palette, so it reads at a phone's size and the
files are the same on every run. Run it after changing a model and commit its output:
    ./run models        (python3 assets/Models/make_models.py; --out FOLDER writes elsewhere)

Axes are glTF's own: +Y up, the front faces +Z, a model's left is +X.

Files (resource paths "Models/<name>"):
  Riders.glb   skin "Rider": the humanoid joints on a bike's joints; meshes "Mara", "Theo",
               "Juno" (Juno, the rider bought with coins, rides a cargo bike); clips
               RIDER_CLIPS. The model's origin is on the ground under the rider's root.
  People.glb   skin "Person": the humanoid joints; meshes "Walker0".."Walker2", "Dancer",
               "Receiver"; clips PERSON_CLIPS, named as the animator controllers' states.
  Cars.glb     meshes "CarBody0".."CarBody2" and "Wheel"; nodes "Car" with "WheelFL",
               "WheelFR", "WheelRL", "WheelRR" where the wheels turn.
  Street.glb   meshes "House0".."House4" (each with its doorstep, path and mailbox),
               "Tree", "Lamp", "Fence", "Mailbox".
  Parcels.glb  meshes "Parcel", "PizzaBox", "Envelope", taped.
"""
import math
import os
import sys

sys.dont_write_bytecode = True  # nothing left beside the models
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gltf import (QI, Glb, Mesh, add, ball, box, colour, cross, cylinder, dot, length, mat_mul,  # noqa: E402
                  mat_rigid_inverse, mat_trs, mul, norm, qarc, qaxis, qeuler, qinv, qmul, qnorm, qrot,
                  qslerp, rigid, sub, taper, wheel)

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = HERE  # where the files go: beside this script, or the folder given with --out

# ---- the names the game relies on (the C++ side lists the same in HumanoidJoints.h and
# ModelNames.h; the model test checks the files against those lists) ------------------------------

HUMANOID_JOINTS = [
    "Hips", "Spine", "Chest", "Neck", "Head",
    "LeftShoulder", "LeftUpperArm", "LeftLowerArm", "LeftHand",
    "RightShoulder", "RightUpperArm", "RightLowerArm", "RightHand",
    "LeftUpperLeg", "LeftLowerLeg", "LeftFoot", "LeftToes",
    "RightUpperLeg", "RightLowerLeg", "RightFoot", "RightToes",
]
# The bike's joints: the wheels and the crank turn about their X axis, the pedals stay level;
# "LeftPedal"/"RightPedal" are where the ankles go, "LeftGrip"/"RightGrip" where the wrists
# go (their rotation is the hand's on the bar), "LeftFootRest" where the left foot stands when
# the rider does not ride.
BIKE_JOINTS = ["Bike", "RearWheel", "FrontWheel", "Crank", "LeftPedal", "RightPedal", "Handlebar",
               "LeftGrip", "RightGrip", "LeftFootRest"]
RIDER_JOINTS = ["Root"] + BIKE_JOINTS + HUMANOID_JOINTS
PERSON_JOINTS = ["Root"] + HUMANOID_JOINTS

THROW_JOINTS = ("Chest", "RightShoulder", "RightUpperArm", "RightLowerArm", "RightHand")
RIDER_CLIPS = ["ride", "Idle", "deadleft", "deadright", "getupleft", "getupright", "throw"]
PERSON_CLIPS = ["Drunk_Idle", "Walk", "React", "Dead", "Dance", "Waiting", "Happy"]

# The walk clip covers this distance in one cycle (two steps): advance it by the distance
# walked divided by this and the stance foot stays where it was put down.
WALK_CYCLE_DISTANCE = 1.44
WALK_CYCLE_SECONDS = 0.8   # at 0.03 a frame and 60 frames a second
RIDE_CYCLE_SECONDS = 0.8   # one turn of the crank, three of the wheels
WHEEL_TURNS_PER_CRANK = 3
HIP_PITCH = -40.0          # the hips' rest pitch the rider's pose pass holds

MAX_JOINTS = 40
MAX_TRIANGLES = 3000

# ---- palette ----------------------------------------------------------------------------------

SKIN = ["#F1C6A0", "#C68642", "#E0AC69", "#8D5524"]
DARK = "#22262E"
TYRE = "#1B1B1F"
METAL = "#C9CED6"
GLASS = "#9FD3F5"
WOOD = "#6B4226"


# ---- skeletons and poses -----------------------------------------------------------------------

class Skeleton:
    """Joints in bind pose: world positions, no rotations (the inverse bind matrices are plain
    translations). A pose holds a local rotation and translation for every joint."""

    def __init__(self, joints, rest_q=None):
        self.rest_q = rest_q or {}
        self.names = [j[0] for j in joints]
        self.index = {n: i for i, n in enumerate(self.names)}
        self.parent = [self.index[j[1]] if j[1] else -1 for j in joints]
        self.bind = [tuple(j[2]) for j in joints]
        assert all(p < i for i, p in enumerate(self.parent)), "parents come first"
        self.bind_local = [sub(self.bind[i], self.bind[p]) if p >= 0 else self.bind[i]
                           for i, p in enumerate(self.parent)]
        self.tip = {}  # joint -> where its bone points to in bind pose, for the aim rules
        for i, p in enumerate(self.parent):
            if p >= 0 and self.names[p] not in self.tip:
                self.tip[self.names[p]] = self.bind[i]

    def pose(self):
        return Pose(self)


class Pose:
    def __init__(self, sk):
        self.sk = sk
        self.t = list(sk.bind_local)
        self.q = [sk.rest_q.get(n, QI) for n in sk.names]

    def copy(self):
        p = Pose(self.sk)
        p.t, p.q = list(self.t), list(self.q)
        return p

    def i(self, name):
        return self.sk.index[name]

    def fk(self):
        wp, wq = [], []
        for i, p in enumerate(self.sk.parent):
            if p < 0:
                wp.append(self.t[i])
                wq.append(self.q[i])
            else:
                wp.append(add(wp[p], qrot(wq[p], self.t[i])))
                wq.append(qmul(wq[p], self.q[i]))
        return wp, wq

    def rot(self, name, q):
        self.q[self.i(name)] = qnorm(q)
        return self

    def euler(self, name, x=0.0, y=0.0, z=0.0):
        return self.rot(name, qeuler(x, y, z))

    def move(self, name, offset):
        i = self.i(name)
        self.t[i] = add(self.sk.bind_local[i], offset)
        return self

    def world_rot(self, name, q):
        """Sets a joint's rotation so its world rotation is q."""
        i = self.i(name)
        p = self.sk.parent[i]
        pq = self.fk()[1][p] if p >= 0 else QI
        self.q[i] = qnorm(qmul(qinv(pq), q))
        return self

    def world_pos(self, name, pos):
        """Moves a joint (by its local translation) to a world position."""
        i = self.i(name)
        p = self.sk.parent[i]
        wp, wq = self.fk()
        self.t[i] = qrot(qinv(wq[p]), sub(pos, wp[p])) if p >= 0 else pos
        return self

    def aim(self, name, direction, twist=QI):
        """Turns a joint so its bone points along a world direction."""
        rest = sub(self.sk.tip[name], self.sk.bind[self.i(name)])
        return self.world_rot(name, qmul(qarc(rest, direction), twist))

    def reach(self, upper, lower, end, target, pole):
        """Two-bone reach: the end joint to target, the middle joint bent towards pole."""
        wp = self.fk()[0]
        a = wp[self.i(upper)]
        l1 = length(sub(self.sk.bind[self.i(lower)], self.sk.bind[self.i(upper)]))
        l2 = length(sub(self.sk.bind[self.i(end)], self.sk.bind[self.i(lower)]))
        to = sub(target, a)
        d = min(max(length(to), 1e-4), (l1 + l2) * 0.9995)
        axis = norm(to)
        side = sub(pole, mul(axis, dot(pole, axis)))
        side = norm(side) if length(side) > 1e-6 else norm(cross(axis, (1, 0, 0)))
        cos_a = max(-1.0, min(1.0, (l1 * l1 + d * d - l2 * l2) / (2 * l1 * d)))
        sin_a = math.sqrt(max(0.0, 1 - cos_a * cos_a))
        knee = add(a, add(mul(axis, l1 * cos_a), mul(side, l1 * sin_a)))
        self.aim(upper, sub(knee, a))
        self.aim(lower, sub(add(a, mul(axis, d)), knee))
        return self


def humanoid(hip, prefix_root=True, hip_y=0.95, scale=1.0, hip_z=0.0):
    """The humanoid joints, standing, arms hanging a little out; (name, parent, position)."""
    s = scale
    x0, z0 = 0.0, hip_z
    y = lambda v: hip_y + (v - 0.95) * s
    j = [("Hips", hip, (x0, y(0.95), z0)),
         ("Spine", "Hips", (x0, y(1.07), z0)),
         ("Chest", "Spine", (x0, y(1.25), z0)),
         ("Neck", "Chest", (x0, y(1.49), z0)),
         ("Head", "Neck", (x0, y(1.58), z0 + 0.01))]
    for side, sx in (("Left", 1), ("Right", -1)):
        j += [(side + "Shoulder", "Chest", (sx * 0.05 * s, y(1.44), z0)),
              (side + "UpperArm", side + "Shoulder", (sx * 0.19 * s, y(1.44), z0)),
              (side + "LowerArm", side + "UpperArm", (sx * 0.22 * s, y(1.165), z0 - 0.01)),
              (side + "Hand", side + "LowerArm", (sx * 0.24 * s, y(0.915), z0 + 0.01))]
    for side, sx in (("Left", 1), ("Right", -1)):
        j += [(side + "UpperLeg", "Hips", (sx * 0.1 * s, y(0.92), z0)),
              (side + "LowerLeg", side + "UpperLeg", (sx * 0.1 * s, y(0.49), z0 + 0.01)),
              (side + "Foot", side + "LowerLeg", (sx * 0.1 * s, y(0.07), z0 - 0.01)),
              (side + "Toes", side + "Foot", (sx * 0.1 * s, y(0.025), z0 + 0.13))]
    return j


def finish_tips(sk):
    # Bone ends with no child joint to point at.
    for side, sx in (("Left", 1), ("Right", -1)):
        h = sk.bind[sk.index[side + "Hand"]]
        sk.tip[side + "Hand"] = add(h, (sx * 0.01, -0.09, 0.0))
        t = sk.bind[sk.index[side + "Toes"]]
        sk.tip[side + "Toes"] = add(t, (0, 0, 0.06))
    sk.tip["Head"] = add(sk.bind[sk.index["Head"]], (0, 0.25, 0))
    return sk


# The rider's bike, in the model's space (the origin on the ground between the wheels).
WHEEL_R = 0.36
REAR_AXLE = (0.0, WHEEL_R, -0.6)
FRONT_AXLE = (0.0, WHEEL_R, 0.62)
CRANK_AT = (0.0, 0.33, -0.05)
CRANK_ARM = 0.16
PEDAL_X = 0.14
SADDLE = (0.0, 0.95, -0.44)
BAR = (0.0, 1.1, 0.34)
GRIP_X = 0.3


def rider_skeleton():
    joints = [("Root", None, (0, 0, 0)), ("Bike", "Root", (0, 0, 0)),
              ("RearWheel", "Bike", REAR_AXLE), ("FrontWheel", "Bike", FRONT_AXLE),
              ("Crank", "Bike", CRANK_AT),
              ("LeftPedal", "Crank", add(CRANK_AT, (PEDAL_X, CRANK_ARM, 0))),
              ("RightPedal", "Crank", add(CRANK_AT, (-PEDAL_X, -CRANK_ARM, 0))),
              ("Handlebar", "Bike", BAR),
              ("LeftGrip", "Handlebar", add(BAR, (GRIP_X, 0.0, -0.08))),
              ("RightGrip", "Handlebar", add(BAR, (-GRIP_X, 0.0, -0.08))),
              ("LeftFootRest", "Bike", (0.32, 0.095, -0.15))]
    joints += humanoid("Bike", hip_y=0.98, hip_z=-0.34)
    # The grips hold a hand on the bar: pointing forward and down, palm down.
    on_bar = qarc((0, -1, 0), (0, -0.35, 1))
    sk = finish_tips(Skeleton(joints, {"LeftGrip": qmul(on_bar, qaxis((0, 1, 0), -90)),
                                       "RightGrip": qmul(on_bar, qaxis((0, 1, 0), 90))}))
    assert sk.names == RIDER_JOINTS
    return sk


def person_skeleton():
    sk = finish_tips(Skeleton([("Root", None, (0, 0, 0))] + humanoid("Root")))
    assert sk.names == PERSON_JOINTS
    return sk


# ---- rider poses ------------------------------------------------------------------------------

def rider_upper(p, lean=54.0, look=-50.0):
    p.euler("Hips", x=HIP_PITCH)
    p.euler("Spine", x=-HIP_PITCH + lean * 0.6)
    p.euler("Chest", x=lean * 0.4)
    p.euler("Neck", x=look * 0.5)
    p.euler("Head", x=look * 0.5)
    return p


def rider_arms(p, sides=("Left", "Right")):
    wp, _ = p.fk()
    for side in sides:
        sx = 1 if side == "Left" else -1
        p.euler(side + "Shoulder", z=sx * 4)
        p.reach(side + "UpperArm", side + "LowerArm", side + "Hand", wp[p.i(side + "Grip")], (sx * 0.7, -0.5, -0.4))
        p.world_rot(side + "Hand", p.fk()[1][p.i(side + "Grip")])
    return p


def rider_leg(p, side, target, toe=0.0):
    sx = 1 if side == "Left" else -1
    p.reach(side + "UpperLeg", side + "LowerLeg", side + "Foot", target, (sx * 0.15, 0.2, 1.0))
    p.world_rot(side + "Foot", qmul(p.fk()[1][p.i("Bike")], qaxis((1, 0, 0), toe)))
    p.euler(side + "Toes", x=-toe)
    return p


def ride_pose(sk, crank, wheels=None):
    p = sk.pose()
    p.euler("Crank", x=crank)
    p.euler("LeftPedal", x=-crank).euler("RightPedal", x=-crank)
    w = crank * WHEEL_TURNS_PER_CRANK if wheels is None else wheels
    p.euler("RearWheel", x=w).euler("FrontWheel", x=w)
    rider_upper(p, lean=54 + 2 * math.sin(math.radians(2 * crank)))
    p.move("Hips", (0.0, -0.01 * math.cos(math.radians(2 * crank)), 0.0))
    wp, _ = p.fk()
    for side in ("Left", "Right"):
        rider_leg(p, side, wp[p.i(side + "Pedal")])
    return rider_arms(p)


IDLE_CRANK = -135.0


def idle_pose(sk, breathe=0.0):
    p = sk.pose()
    p.euler("Crank", x=IDLE_CRANK)
    p.euler("LeftPedal", x=-IDLE_CRANK).euler("RightPedal", x=-IDLE_CRANK)
    p.euler("Bike", z=-4)
    p.move("Hips", (0.0, -0.08, 0.16))
    rider_upper(p, lean=20 + breathe, look=-14)
    # His back straight up over the leaning bike.
    p.euler("Spine", x=-HIP_PITCH + (20 + breathe) * 0.6, z=3)
    wp, _ = p.fk()
    rider_leg(p, "Right", wp[p.i("RightPedal")])
    rider_leg(p, "Left", wp[p.i("LeftFootRest")], toe=0.0)
    p.world_rot("LeftFoot", qaxis((0, 1, 0), 15))
    return rider_arms(p)


def fallen_pose(sk, t):
    """The rider thrown off to his left (t from 0, riding, to 1, lying still)."""
    riding = ride_pose(sk, 0.0)
    if t <= 0:
        return riding
    p = sk.pose()
    e = 1 - (1 - t) ** 2
    roll = -75 * min(1.0, t * 1.6)
    p.euler("Bike", z=roll, y=18 * e)
    p.move("Bike", (0.25 * e, 0.1 * min(1.0, t * 1.6), 0.7 * e))
    p.euler("Crank", x=30 * e).euler("LeftPedal", x=-30 * e).euler("RightPedal", x=-30 * e)
    p.euler("FrontWheel", x=200 * e).euler("RearWheel", x=260 * e)
    p.euler("Handlebar", y=-25 * e)
    # The rider flies up and out, then lies on his side beyond the bike.
    arc = math.sin(math.pi * min(1.0, t * 1.25)) * 0.45
    at = (1.15 * e, 1.0 + (0.2 - 1.0) * min(1.0, t * 1.25) + arc, -0.36 + 1.3 * e)
    p.t[p.i("Hips")] = riding.t[p.i("Hips")]
    p.world_pos("Hips", at)
    p.world_rot("Hips", qeuler(x=-20 * e, y=35 * e, z=-85 * min(1.0, t * 1.4)))
    p.euler("Spine", x=15 * e, z=10 * e).euler("Chest", x=10 * e)
    p.euler("Neck", z=12 * e).euler("Head", z=10 * e, x=-10 * e)
    p.euler("LeftUpperArm", z=100 * e, x=-30 * e).euler("LeftLowerArm", x=-50 * e)
    p.euler("RightUpperArm", z=-60 * e, x=-70 * e).euler("RightLowerArm", x=-40 * e)
    p.euler("LeftUpperLeg", x=-50 * e, z=8 * e).euler("LeftLowerLeg", x=70 * e)
    p.euler("RightUpperLeg", x=-20 * e, z=-10 * e).euler("RightLowerLeg", x=35 * e)
    p.euler("LeftFoot", x=20 * e).euler("RightFoot", x=10 * e)
    # The limbs let go of the bar and the pedals over the first part of the fall.
    out = blend_pose(riding, p, min(1.0, t * 2.5))
    for name in ("Bike", "Hips", "Crank", "LeftPedal", "RightPedal", "FrontWheel", "RearWheel", "Handlebar"):
        out.q[out.i(name)], out.t[out.i(name)] = p.q[p.i(name)], p.t[p.i(name)]
    return out


# ---- person poses -----------------------------------------------------------------------------

def stand(sk, hips=(0.0, 0.0, 0.0), feet=((0.1, 0.07, 0.0), (-0.1, 0.07, 0.0)), roll=0.0, pitch=0.0,
          yaw=0.0):
    p = sk.pose()
    p.move("Hips", hips)
    p.euler("Hips", x=pitch, y=yaw, z=roll)
    wp, _ = p.fk()
    for side, target in zip(("Left", "Right"), feet):
        sx = 1 if side == "Left" else -1
        p.reach(side + "UpperLeg", side + "LowerLeg", side + "Foot", target, (sx * 0.1, 0.0, 1.0))
        p.world_rot(side + "Foot", qaxis((0, 1, 0), 0))
    return p


def arms(p, left=(0, 0, 0), right=(0, 0, 0), elbows=(0, 0)):
    """Arm swings: (forward, out, twist) degrees for each upper arm; elbow bends."""
    p.euler("LeftUpperArm", x=-left[0], z=left[1], y=left[2])
    p.euler("RightUpperArm", x=-right[0], z=-right[1], y=-right[2])
    p.euler("LeftLowerArm", x=-elbows[0])
    p.euler("RightLowerArm", x=-elbows[1])
    return p


def walk_pose(sk, phase):
    """phase 0..1 of a cycle; the left foot is put down at 0, the right at 0.5."""
    half = WALK_CYCLE_DISTANCE / 4  # the foot's reach before and behind the hips
    feet = []
    for side, offset in (("Left", 0.0), ("Right", 0.5)):
        f = (phase + offset) % 1.0
        sx = 0.1 if side == "Left" else -0.1
        if f < 0.5:  # stance: back along the ground at the walking speed
            z = half - (f / 0.5) * 2 * half
            y = 0.07
        else:        # swing: forward, lifted
            s = (f - 0.5) / 0.5
            z = -half + s * 2 * half
            y = 0.07 + 0.13 * math.sin(math.pi * s)
        feet.append((sx, y, z))
    # The hips sink where the legs are widest apart and rise over the stance foot.
    bob = -0.045 * (0.5 + 0.5 * math.cos(4 * math.pi * phase))
    sway = 0.025 * math.cos(2 * math.pi * phase)
    p = stand(sk, hips=(sway, bob, 0.0), feet=feet, roll=-3 * math.cos(2 * math.pi * phase),
              yaw=6 * math.sin(2 * math.pi * phase))
    p.euler("Spine", x=4, y=-4 * math.sin(2 * math.pi * phase))
    p.euler("Chest", y=-5 * math.sin(2 * math.pi * phase))
    swing = 24 * math.sin(2 * math.pi * phase)
    arms(p, left=(-swing, 6, 0), right=(swing, 6, 0), elbows=(18 - 8 * math.sin(2 * math.pi * phase),
                                                                18 + 8 * math.sin(2 * math.pi * phase)))
    for side in ("Left", "Right"):
        f = (phase + (0.0 if side == "Left" else 0.5)) % 1.0
        if f >= 0.5:
            p.euler(side + "Toes", x=-15 * math.sin(math.pi * (f - 0.5) / 0.5))
    return p


def idle_pose_person(sk, phase):
    a = 2 * math.pi * phase
    p = stand(sk, hips=(0.04 * math.sin(a), -0.015 + 0.01 * math.cos(2 * a), 0.0), roll=5 * math.sin(a),
              pitch=2 * math.cos(a))
    p.euler("Spine", z=-4 * math.sin(a), x=6).euler("Chest", z=-3 * math.sin(a + 0.6), x=4)
    p.euler("Neck", z=-6 * math.sin(a + 1.2)).euler("Head", z=-5 * math.sin(a + 1.6), x=8)
    return arms(p, left=(8 * math.sin(a + 1), 10, 0), right=(-8 * math.sin(a + 1), 10, 0), elbows=(15, 15))


def react_pose(sk, phase):
    a = 2 * math.pi * phase
    p = stand(sk, hips=(0.0, -0.06 + 0.03 * abs(math.sin(a)), -0.06), pitch=-8)
    p.euler("Spine", x=-6).euler("Chest", x=-4, y=8 * math.sin(a))
    p.euler("Head", x=-10, y=-12 * math.sin(a))
    return arms(p, left=(60 + 20 * math.sin(a), 30, -40), right=(60 - 20 * math.sin(a), 30, -40),
                elbows=(95, 95))


def dead_pose(sk, t):
    e = 1 - (1 - t) ** 3
    p = stand(sk) if t == 0 else sk.pose()
    if t == 0:
        return p
    p.world_pos("Hips", (0.05 * e, 0.95 + (0.16 - 0.95) * e, -0.55 * e))
    p.world_rot("Hips", qeuler(x=-88 * e, z=6 * e))
    p.euler("Spine", x=-6 * e).euler("Chest", x=-4 * e).euler("Head", x=-20 * e, y=25 * e)
    arms(p, left=(20 * e, 70 * e, 0), right=(40 * e, 80 * e, 0), elbows=(30 * e, 60 * e))
    p.euler("LeftUpperLeg", x=-35 * e, z=8 * e).euler("LeftLowerLeg", x=55 * e)
    p.euler("RightUpperLeg", x=-8 * e, z=-6 * e).euler("RightLowerLeg", x=12 * e)
    return p


def dance_pose(sk, phase):
    a = 2 * math.pi * phase
    bounce = -0.06 * abs(math.sin(2 * a))
    p = stand(sk, hips=(0.06 * math.sin(a), bounce, 0.0), feet=((0.16, 0.07, 0.02), (-0.16, 0.07, -0.02)),
              roll=-7 * math.sin(a), yaw=12 * math.sin(a))
    p.euler("Spine", z=9 * math.sin(a)).euler("Chest", z=6 * math.sin(a), y=-10 * math.sin(a))
    p.euler("Head", z=-8 * math.sin(a + 0.5), x=-6 * abs(math.sin(2 * a)))
    up = 0.5 + 0.5 * math.sin(a)
    return arms(p, left=(40 + 110 * up, 20, 0), right=(40 + 110 * (1 - up), 20, 0), elbows=(60 - 40 * up, 20 + 40 * up))


def waiting_pose(sk, phase):
    a = 2 * math.pi * phase
    p = stand(sk, roll=2 * math.sin(a))
    p.euler("Spine", z=-2 * math.sin(a)).euler("Head", x=-6, z=4 * math.sin(a))
    arms(p, left=(5, 8, 0), right=(0, 150, 0), elbows=(10, 0))
    p.euler("RightLowerArm", z=-25 * math.sin(a), x=-15)
    return p


def happy_pose(sk, phase):
    a = 2 * math.pi * phase
    hop = max(0.0, math.sin(a)) * 0.18
    p = stand(sk, hips=(0.0, hop - 0.03, 0.0), feet=((0.12, 0.07 + hop, 0.0), (-0.12, 0.07 + hop, 0.0)))
    p.euler("Spine", x=-5).euler("Head", x=-12)
    wave = 15 * math.sin(2 * a)
    return arms(p, left=(10, 155 + wave, 0), right=(10, 155 - wave, 0), elbows=(10, 10))


# ---- clips ------------------------------------------------------------------------------------

def clip(sk, keys, translate, only=None):
    """keys: (time, pose) pairs. Every joint (or those of `only`) gets a rotation track; the
    named joints a translation track too."""
    times = [t for t, _ in keys]
    tracks = []
    for i, name in enumerate(sk.names):
        if only is not None and name not in only:
            continue
        qs = []
        for _, p in keys:
            q = p.q[i]
            if qs and sum(a * b for a, b in zip(q, qs[-1])) < 0:
                q = tuple(-c for c in q)  # the short way round between keys
            qs.append(q)
        tracks.append((name, "rotation", times, qs))
        if name in translate:
            tracks.append((name, "translation", times, [p.t[i] for _, p in keys]))
    return tracks


def sampled(sk, seconds, fn, steps, translate, loop=True):
    keys = [(seconds * k / steps, fn(k / steps)) for k in range(steps)]
    # The last key is the first, so the cycle closes exactly.
    keys.append((seconds, fn(0.0) if loop else fn(1.0)))
    return clip(sk, keys, translate)


def mirror(sk, pose):
    """The pose mirrored left for right (the skeleton is symmetric about X = 0)."""
    m = sk.pose()
    for i, name in enumerate(sk.names):
        other = name.replace("Left", "#").replace("Right", "Left").replace("#", "Right")
        j = sk.index.get(other, i)
        q = pose.q[j]
        m.q[i] = (q[0], -q[1], -q[2], q[3])
        t = pose.t[j]
        m.t[i] = (-t[0], t[1], t[2])
    return m


def rider_clips(sk):
    out = {}
    T = RIDE_CYCLE_SECONDS
    out["ride"] = sampled(sk, T, lambda f: ride_pose(sk, 360.0 * f), 16, ("Hips",))
    out["Idle"] = sampled(sk, 2.0, lambda f: idle_pose(sk, 3 * math.sin(2 * math.pi * f)), 4,
                          ("Hips", "Bike"))
    fall = [(1.2 * k / 8, fallen_pose(sk, k / 8)) for k in range(9)]
    out["deadleft"] = clip(sk, fall, ("Hips", "Bike"))
    out["deadright"] = clip(sk, [(t, mirror(sk, p)) for t, p in fall], ("Hips", "Bike"))
    # Up again: from lying beside the bike back to standing astride it.
    up = [(0.0, fallen_pose(sk, 1.0)), (0.5, fallen_pose(sk, 0.55)), (1.0, idle_pose(sk))]
    up[1] = (0.5, blend_pose(up[1][1], idle_pose(sk), 0.5))
    out["getupleft"] = clip(sk, up, ("Hips", "Bike"))
    out["getupright"] = clip(sk, [(t, mirror(sk, p)) for t, p in up], ("Hips", "Bike"))
    # The throw moves the chest and the right arm alone, so it plays over the ride on a layer
    # of its own while the legs pedal on.
    out["throw"] = clip(sk, throw_keys(sk), (), only=THROW_JOINTS)
    assert list(out) == RIDER_CLIPS
    return out


def blend_pose(a, b, t):
    p = a.copy()
    p.q = [qnorm(qslerp(x, y, t)) for x, y in zip(a.q, b.q)]
    p.t = [tuple(u + (v - u) * t for u, v in zip(x, y)) for x, y in zip(a.t, b.t)]
    return p


def throw_keys(sk):
    """The right hand leaves the grip, winds back over the shoulder and flings out to the side."""
    keys = []
    base = ride_pose(sk, 0.0)
    wp, _ = base.fk()
    grip = wp[base.i("RightGrip")]
    shoulder = wp[base.i("RightUpperArm")]
    path = [(0.0, grip, 0), (0.15, add(shoulder, (-0.12, 0.3, -0.25)), 8), (0.3, add(shoulder, (-0.5, 0.25, 0.2)), -6),
            (0.45, add(shoulder, (-0.35, -0.05, 0.35)), -4), (0.6, grip, 0)]
    for t, target, twist in path:
        p = ride_pose(sk, 0.0)
        p.euler("Chest", x=18, y=twist)
        p.reach("RightUpperArm", "RightLowerArm", "RightHand", target, (-0.6, -0.6, -0.5))
        if t not in (0.0, 0.6):
            p.aim("RightHand", sub(target, shoulder))
        else:
            p.world_rot("RightHand", p.fk()[1][p.i("RightGrip")])
        keys.append((t, p))
    return keys


def person_clips(sk):
    out = {}
    out["Drunk_Idle"] = sampled(sk, 1.2, lambda f: idle_pose_person(sk, f), 8, ("Hips",))
    out["Walk"] = sampled(sk, WALK_CYCLE_SECONDS, lambda f: walk_pose(sk, f), 16, ("Hips",))
    out["React"] = sampled(sk, 1.0, lambda f: react_pose(sk, f), 8, ("Hips",))
    out["Dead"] = clip(sk, [(0.7 * k / 7, dead_pose(sk, k / 7)) for k in range(8)] + [(1.0, dead_pose(sk, 1.0))],
                       ("Hips",))
    out["Dance"] = sampled(sk, 1.0, lambda f: dance_pose(sk, f), 12, ("Hips",))
    out["Waiting"] = sampled(sk, 1.0, lambda f: waiting_pose(sk, f), 8, ("Hips",))
    out["Happy"] = sampled(sk, 1.0, lambda f: happy_pose(sk, f), 8, ("Hips",))
    assert list(out) == PERSON_CLIPS
    return out


# ---- bodies -----------------------------------------------------------------------------------

def between(j0, j1, a, b):
    """Weights shading from joint j0 at point a to j1 at point b."""
    ab = sub(b, a)
    ll = dot(ab, ab)

    def w(p):
        t = max(0.0, min(1.0, dot(sub(p, a), ab) / ll))
        t = t * t * (3 - 2 * t)
        if t < 0.02:
            return ((j0, 1.0),)
        if t > 0.98:
            return ((j1, 1.0),)
        return ((j0, 1.0 - t), (j1, t))
    return w


def body(m, sk, look):
    """A person's body on the humanoid joints in bind pose. look: colours and extras."""
    J = lambda n: sk.bind[sk.index[n]]
    shirt, pants, skin, shoes, hair = look["shirt"], look["pants"], look["skin"], look["shoes"], look["hair"]
    # Hips and belly, shading into the chest so the waist bends smoothly.
    taper(m, add(J("Hips"), (0, -0.1, 0)), add(J("Hips"), (0, 0.08, 0)), (0.34, 0.22), (0.32, 0.2), colour(pants),
          rigid("Hips"), sides=6)
    taper(m, add(J("Hips"), (0, 0.06, 0)), add(J("Chest"), (0, 0.02, 0)), (0.31, 0.2), (0.33, 0.21), colour(shirt),
          between("Hips", "Chest", J("Hips"), J("Chest")), sides=6, mid=(0.5, 0.31, 0.2))
    taper(m, add(J("Chest"), (0, 0.0, 0)), add(J("Neck"), (0, -0.01, 0)), (0.35, 0.23), (0.4, 0.21), colour(shirt),
          rigid("Chest"), sides=6, mid=(0.7, 0.42, 0.24))
    cylinder(m, add(J("Neck"), (0, 0.03, 0)), (0, 1, 0), 0.055, 0.06, colour(skin), rigid("Neck"), 6)
    # Heads a little large, as the genre draws them, so faces and helmets read on a phone.
    head = add(J("Head"), (0, 0.13, 0.01))
    ball(m, head, (0.135, 0.155, 0.145), colour(skin), rigid("Head"), 8, 5)
    box(m, add(head, (0, -0.015, 0.145)), (0.04, 0.06, 0.05), colour(skin), rigid("Head"))
    for sx in (1, -1):
        box(m, add(head, (sx * 0.05, 0.03, 0.128)), (0.03, 0.035, 0.02), colour(DARK), rigid("Head"))
    if look.get("helmet"):
        ball(m, add(head, (0, 0.06, -0.005)), (0.162, 0.13, 0.178), colour(look["helmet"]), rigid("Head"), 8, 4)
        box(m, add(head, (0, 0.06, 0.168)), (0.24, 0.05, 0.06), colour(look.get("visor", DARK)), rigid("Head"))
        box(m, add(head, (0, 0.145, 0.0)), (0.04, 0.05, 0.3), colour(look.get("stripe", "#FFFFFF")), rigid("Head"))
    elif hair:
        ball(m, add(head, (0, 0.05, -0.02)), (0.145, 0.13, 0.15), colour(hair), rigid("Head"), 8, 4)
    if look.get("hat"):
        cylinder(m, add(head, (0, 0.12, 0)), (0, 1, 0), 0.24, 0.014, colour(look["hat"]), rigid("Head"), 10)
        cylinder(m, add(head, (0, 0.19, 0)), (0, 1, 0), 0.12, 0.07, colour(look["hat"]), rigid("Head"), 8)
    for side in ("Left", "Right"):
        sh, el, wr = J(side + "UpperArm"), J(side + "LowerArm"), J(side + "Hand")
        sleeve = look.get("sleeves", shirt)
        ball(m, sh, (0.075, 0.075, 0.075), colour(shirt), rigid(side + "UpperArm"), 6, 3)
        taper(m, sh, el, (0.1, 0.1), (0.08, 0.08), colour(sleeve), rigid(side + "UpperArm"), sides=5)
        taper(m, el, wr, (0.075, 0.075), (0.06, 0.06), colour(look.get("forearm", skin)), rigid(side + "LowerArm"),
              sides=5)
        box(m, add(wr, (0, -0.045, 0)), (0.05, 0.1, 0.075), colour(look.get("gloves", skin)), rigid(side + "Hand"))
        hip, knee, ank, toe = J(side + "UpperLeg"), J(side + "LowerLeg"), J(side + "Foot"), J(side + "Toes")
        taper(m, add(hip, (0, 0.05, 0)), knee, (0.16, 0.16), (0.11, 0.11), colour(pants), rigid(side + "UpperLeg"),
              sides=6)
        taper(m, knee, add(ank, (0, 0.02, 0)), (0.105, 0.105), (0.08, 0.08), colour(look.get("socks", pants)),
              rigid(side + "LowerLeg"), sides=6)
        box(m, add(ank, (0, -0.035, 0.04)), (0.1, 0.075, 0.18), colour(shoes), rigid(side + "Foot"))
        box(m, add(toe, (0, -0.0, 0.03)), (0.095, 0.06, 0.07), colour(shoes), rigid(side + "Toes"))
    if look.get("bag"):
        c = add(J("Chest"), (0, 0.1, -0.16))
        box(m, c, (0.3, 0.32, 0.14), colour(look["bag"]), rigid("Chest"))
        box(m, add(c, (0, 0.17, 0.0)), (0.31, 0.04, 0.15), colour(look.get("bagflap", DARK)), rigid("Chest"))
    if look.get("radio"):
        box(m, add(J("RightHand"), (-0.02, -0.1, 0.06)), (0.08, 0.16, 0.26), colour(DARK), rigid("RightHand"))
        for dz in (-0.06, 0.06):
            cylinder(m, add(J("RightHand"), (-0.065, -0.1, 0.06 + dz)), (1, 0, 0), 0.04, 0.01, colour(METAL),
                     rigid("RightHand"), 6)


def bike(m, look):
    """The bike on its joints: a frame, wheels that turn, a crank and level pedals."""
    frame, tyre = colour(look["frame"]), colour(look.get("tyre", TYRE))
    W = rigid("Bike")
    tube = lambda a, b, w=0.055: taper(m, a, b, (w, w), (w, w), frame, W, sides=4)
    seat_top = add(SADDLE, (0, -0.05, 0.03))
    head_top, head_bottom = (0.0, 0.92, 0.44), (0.0, 0.68, 0.5)
    if look.get("cargo"):
        tube(CRANK_AT, (0, 0.45, 0.45), 0.09)
        tube((0, 0.45, 0.45), head_top, 0.08)
        tube(CRANK_AT, seat_top, 0.07)
        tube(REAR_AXLE, CRANK_AT, 0.05)
        tube(REAR_AXLE, seat_top, 0.045)
        # A basket over the front wheel.
        basket = colour(look["basket"])
        box(m, (0, 0.86, 0.74), (0.42, 0.26, 0.34), basket, W)
        box(m, (0, 1.0, 0.74), (0.44, 0.03, 0.36), colour(look["frame"]), W)
        tube((0, 0.7, 0.62), (0, 0.75, 0.7), 0.03)
    else:
        tube(CRANK_AT, seat_top)
        tube(seat_top, head_top)
        tube(CRANK_AT, head_bottom)
        tube(REAR_AXLE, CRANK_AT, 0.04)
        tube(REAR_AXLE, seat_top, 0.035)
        # A crate on a rack over the rear wheel.
        crate = colour(look["crate"])
        tube(add(REAR_AXLE, (0, 0.0, 0)), (0, 0.78, -0.62), 0.03)
        box(m, (0, 0.9, -0.74), (0.44, 0.3, 0.36), crate, W)
        box(m, (0, 1.06, -0.74), (0.46, 0.03, 0.38), colour(look["crate_lid"]), W)
    taper(m, head_bottom, head_top, (0.07, 0.07), (0.07, 0.07), frame, W, sides=6)
    for sx in (1, -1):
        taper(m, add(head_bottom, (sx * 0.05, 0, 0)), add(FRONT_AXLE, (sx * 0.05, 0, 0)), (0.035, 0.035),
              (0.03, 0.03), colour(METAL), W, sides=4)
    tube((0, 0.85, -0.47), seat_top, 0.035)
    taper(m, add(SADDLE, (0, -0.03, -0.1)), add(SADDLE, (0, -0.03, 0.14)), (0.2, 0.06), (0.07, 0.05),
          colour(look.get("saddle", DARK)), W, sides=4)
    box(m, (0, 0.86, 0.6), (0.12, 0.08, 0.06), colour("#FFE27A"), W)  # the lamp
    H = rigid("Handlebar")
    taper(m, head_top, BAR, (0.04, 0.04), (0.04, 0.04), colour(METAL), H, sides=4)
    taper(m, add(BAR, (-GRIP_X - 0.02, 0, -0.04)), add(BAR, (GRIP_X + 0.02, 0, -0.04)), (0.03, 0.03), (0.03, 0.03),
          colour(METAL), H, sides=4)
    for sx in (1, -1):
        taper(m, add(BAR, (sx * (GRIP_X - 0.07), 0, -0.04)), add(BAR, (sx * (GRIP_X + 0.05), 0, -0.04)),
              (0.045, 0.045), (0.045, 0.045), colour(DARK), H, sides=6)
    for name, at in (("RearWheel", REAR_AXLE), ("FrontWheel", FRONT_AXLE)):
        wheel(m, at, WHEEL_R, look.get("tyre_depth", 0.05), look.get("tyre_width", 0.06), tyre,
              colour(look.get("rim", METAL)), rigid(name))
    C = rigid("Crank")
    cylinder(m, CRANK_AT, (1, 0, 0), 0.08, 0.015, colour(METAL), C, 10)
    for sx, dy in ((1, 1), (-1, -1)):
        end = add(CRANK_AT, (sx * PEDAL_X, dy * CRANK_ARM, 0))
        taper(m, add(CRANK_AT, (sx * PEDAL_X, 0, 0)), end, (0.03, 0.03), (0.03, 0.03), colour(METAL), C, sides=4)
    for name, sx, dy in (("LeftPedal", 1, 1), ("RightPedal", -1, -1)):
        at = add(CRANK_AT, (sx * PEDAL_X, dy * CRANK_ARM - 0.075, 0.02))
        box(m, at, (0.1, 0.025, 0.12), colour(DARK), rigid(name))


RIDERS = {
    "Mara": {"shirt": "#2E6FD8", "pants": "#2C3E50", "skin": SKIN[0], "helmet": "#F28C28", "shoes": "#F4F1DE",
             "hair": None, "gloves": DARK, "bag": "#F4F1DE", "bagflap": "#2E6FD8", "stripe": "#FFFFFF",
             "bike": {"frame": "#D7263D", "crate": "#8B5A2B", "crate_lid": "#C8965A"}},
    "Theo": {"shirt": "#3BAA5C", "pants": "#4A3B2A", "skin": SKIN[1], "helmet": "#FFFFFF", "shoes": "#22262E",
             "hair": None, "sleeves": "#2E8B57", "bag": "#FFD23F", "stripe": "#3BAA5C", "visor": "#2E6FD8",
             "bike": {"frame": "#2E6FD8", "crate": "#F2C14E", "crate_lid": "#FFFFFF"}},
    "Juno": {"shirt": "#D7263D", "pants": "#1B1B1F", "skin": SKIN[2], "helmet": "#FFD23F", "shoes": "#FFD23F",
             "hair": None, "gloves": "#FFFFFF", "bag": "#1B1B1F", "bagflap": "#FFD23F", "stripe": "#D7263D",
             "socks": "#FFFFFF",
             "bike": {"frame": "#FFD23F", "cargo": True, "basket": "#8B5A2B", "tyre_depth": 0.07,
                      "tyre_width": 0.1, "rim": "#1B1B1F", "saddle": "#D7263D"}},
}

PEOPLE = {
    "Walker0": {"shirt": "#8E44AD", "pants": "#34495E", "skin": SKIN[0], "hair": "#3B2A1E", "shoes": "#22262E"},
    "Walker1": {"shirt": "#27AE60", "pants": "#5D4E37", "skin": SKIN[3], "hair": "#111111", "shoes": "#F4F1DE",
                "sleeves": "#1E8449"},
    "Walker2": {"shirt": "#E67E22", "pants": "#2C3E50", "skin": SKIN[2], "hair": "#C0392B", "shoes": "#7F3A1E"},
    "Dancer": {"shirt": "#F4D03F", "pants": "#6C3483", "skin": SKIN[1], "hair": "#111111", "shoes": "#FFFFFF",
               "hat": "#D7263D", "radio": True},
    "Receiver": {"shirt": "#5DADE2", "pants": "#34495E", "skin": SKIN[0], "hair": "#7B4A2A", "shoes": "#22262E"},
}


def skinned_file(path, skin_name, sk, meshes, clips, rest):
    """A file with one skin, its meshes (each on its own node) and its clips. rest: the pose
    the joints' nodes hold when nothing plays."""
    g = Glb()
    first = len(g.doc["nodes"])
    # Joint nodes first, in skeleton order, so each joint's node index is first + joint index.
    for i, name in enumerate(sk.names):
        g.node(name, rest.t[i], rest.q[i])
    for i, p in enumerate(sk.parent):
        if p >= 0:
            g.doc["nodes"][first + p].setdefault("children", []).append(first + i)
        else:
            g.doc["scenes"][0]["nodes"].append(first + i)
    ibm = [mat_rigid_inverse(mat_trs(sk.bind[i])) for i in range(len(sk.names))]
    s = g.skin(skin_name, [first + i for i in range(len(sk.names))], ibm)
    index = {n: i for i, n in enumerate(sk.names)}
    for m in meshes:
        assert m.triangle_count() <= MAX_TRIANGLES, (m.name, m.triangle_count())
        g.node(m.name, mesh=g.mesh(m, index), skin=s, root=True)
    for name, tracks in clips.items():
        g.animation(name, [(first + index[j], path, times, values) for j, path, times, values in tracks])
    g.write(path)
    return g


def riders():
    sk = rider_skeleton()
    rest = ride_pose(sk, 0.0)
    meshes = []
    for name, look in RIDERS.items():
        m = Mesh(name)
        body(m, sk, look)
        bike(m, look["bike"])
        meshes.append(m)
    clips = rider_clips(sk)
    return skinned_file(os.path.join(OUT, "Riders.glb"), "Rider", sk, meshes, clips, rest), meshes


def people():
    sk = person_skeleton()
    meshes = []
    for name, look in PEOPLE.items():
        m = Mesh(name)
        body(m, sk, look)
        meshes.append(m)
    rest = idle_pose_person(sk, 0.0)
    return skinned_file(os.path.join(OUT, "People.glb"), "Person", sk, meshes, person_clips(sk), rest), meshes


# ---- cars -------------------------------------------------------------------------------------

CAR_COLOURS = ["#D7263D", "#2E6FD8", "#F2C14E"]
CAR_WHEELS = {"WheelFL": (0.86, 0.35, 1.25), "WheelFR": (-0.86, 0.35, 1.25),
              "WheelRL": (0.86, 0.35, -1.25), "WheelRR": (-0.86, 0.35, -1.25)}


def car_body(name, paint):
    m = Mesh(name)
    W = lambda p: ()
    c = colour(paint)
    dark = colour("#2B2F38")
    taper(m, (0, 0.62, -1.95), (0, 0.62, 1.95), (1.76, 0.62), (1.7, 0.56), c, W, sides=4)
    box(m, (0, 0.3, 0), (1.6, 0.12, 3.6), dark, W)
    # The cabin narrows towards its roof; dark glass all round it.
    top, bottom = 1.5, 0.93
    cab = [[(-0.8, bottom, -1.3), (0.8, bottom, -1.3), (0.8, bottom, 0.8), (-0.8, bottom, 0.8)],
           [(-0.66, top, -1.05), (0.66, top, -1.05), (0.66, top, 0.25), (-0.66, top, 0.25)]]
    m.add_rings(cab, c, W)
    glass = colour("#3B5A78")
    m.quad((-0.62, 0.98, 0.82), (0.62, 0.98, 0.82), (0.54, 1.44, 0.3), (-0.54, 1.44, 0.3), glass, W, (0, 1.2, -0.3))
    m.quad((-0.62, 0.98, -1.32), (0.62, 0.98, -1.32), (0.54, 1.44, -1.08), (-0.54, 1.44, -1.08), glass, W,
           (0, 1.2, 0))
    for sx in (1, -1):
        x0, x1 = sx * 0.81, sx * 0.675
        m.quad((x0, 0.99, -1.15), (x0, 0.99, 0.66), (x1, 1.44, 0.2), (x1, 1.44, -0.98), glass, W, (0, 1.2, -0.2))
    box(m, (0, 0.93, -0.25), (1.62, 0.02, 2.14), c, W)
    for sx in (1, -1):
        box(m, (sx * 0.6, 0.7, 1.96), (0.36, 0.16, 0.04), colour("#FFF6C2"), W)
        box(m, (sx * 0.62, 0.72, -1.96), (0.3, 0.12, 0.04), colour("#C0392B"), W)
        box(m, (sx * 0.9, 0.95, 0.72), (0.1, 0.08, 0.14), c, W)  # mirrors
    box(m, (0, 0.42, 2.0), (1.74, 0.16, 0.12), dark, W)
    box(m, (0, 0.42, -2.0), (1.74, 0.16, 0.12), dark, W)
    box(m, (0, 0.56, 2.0), (0.5, 0.12, 0.03), colour("#F4F1DE"), W)
    return m


def cars():
    g = Glb()
    bodies = [car_body("CarBody%d" % i, c) for i, c in enumerate(CAR_COLOURS)]
    wheel_mesh = Mesh("Wheel")
    wheel(wheel_mesh, (0, 0, 0), 0.35, 0.12, 0.24, colour(TYRE), colour(METAL), lambda p: (), segments=12, spokes=2)
    ids = [g.mesh(b) for b in bodies]
    w = g.mesh(wheel_mesh)
    kids = [g.node(n, at, mesh=w) for n, at in CAR_WHEELS.items()]
    g.node("Car", mesh=ids[0], children=kids, root=True)
    g.write(os.path.join(OUT, "Cars.glb"))
    return g, bodies + [wheel_mesh]


# ---- the street -------------------------------------------------------------------------------

HOUSE_STYLES = [("#E8C9A0", "#A63D32", "#6B4226"), ("#BFD7EA", "#34495E", "#C0392B"),
                ("#F5E6CC", "#3E8E41", "#2E6FD8"), ("#E3B5A4", "#5B4A42", "#3BAA5C"),
                ("#FFF1C1", "#C0392B", "#34495E")]
NONE = lambda p: ()


def mailbox(m, at, flag="#D7263D", body_colour="#2E6FD8"):
    box(m, add(at, (0, 0.5, 0)), (0.08, 1.0, 0.08), colour(WOOD), NONE)
    taper(m, add(at, (0, 1.12, -0.22)), add(at, (0, 1.12, 0.22)), (0.3, 0.26), (0.3, 0.26), colour(body_colour), NONE,
          sides=6, phase=0.0)
    box(m, add(at, (0.17, 1.26, -0.05)), (0.02, 0.2, 0.05), colour(flag), NONE)
    box(m, add(at, (0.17, 1.33, 0.03)), (0.02, 0.07, 0.14), colour(flag), NONE)


def house(name, walls, roof, door):
    m = Mesh(name)
    w, r, d = colour(walls), colour(roof), colour(door)
    white, glass = colour("#FFFFFF"), colour(GLASS)
    box(m, (0, 1.6, 0), (5, 3.2, 5), w, NONE)
    box(m, (0, 0.08, 0), (5.2, 0.16, 5.2), colour("#B5ADA0"), NONE)  # the footing
    # A gable roof along X with overhangs, and gable walls under it.
    eave, ridge, over = 3.2, 4.9, 0.35
    hx, hz = 2.5 + over, 2.5 + over
    t = 0.18
    for sz in (1, -1):
        a = (-hx, eave - 0.1, sz * hz)
        b = (hx, eave - 0.1, sz * hz)
        c = (hx, ridge, 0)
        dd = (-hx, ridge, 0)
        # Each slope is a slab of thickness t.
        lo = [a, b, c, dd]
        hi = [add(p, (0, t, 0)) for p in lo]
        m.add_rings([lo, hi], r, NONE)
    for sx in (1, -1):
        m.triangle((sx * 2.5, eave, 2.5), (sx * 2.5, eave, -2.5), (sx * 2.5, ridge - 0.05, 0), w, NONE, (0, eave, 0))
    box(m, (1.3, 4.6, -1.0), (0.5, 1.3, 0.5), colour("#7F8C8D"), NONE)
    box(m, (1.3, 5.28, -1.0), (0.6, 0.1, 0.6), colour("#5D6D7E"), NONE)
    # The front: a door in a frame, a step, two windows with frames and sills, a porch light.
    box(m, (0, 1.0, 2.52), (1.2, 2.1, 0.06), white, NONE)
    box(m, (0, 0.95, 2.56), (0.95, 1.9, 0.06), d, NONE)
    box(m, (0.3, 0.95, 2.6), (0.08, 0.08, 0.04), colour("#F2C14E"), NONE)
    box(m, (0, 0.2, 2.85), (1.5, 0.2, 0.7), colour("#D8CBB0"), NONE)   # the doorstep
    box(m, (0, 0.09, 3.3), (1.0, 0.06, 0.5), colour("#C0392B"), NONE)  # its mat
    for sx in (1, -1):
        box(m, (sx * 1.55, 2.0, 2.52), (1.1, 1.0, 0.05), white, NONE)
        box(m, (sx * 1.55, 2.0, 2.55), (0.9, 0.8, 0.04), glass, NONE)
        box(m, (sx * 1.55, 2.0, 2.58), (0.06, 0.8, 0.02), white, NONE)
        box(m, (sx * 1.55, 1.45, 2.6), (1.2, 0.08, 0.16), white, NONE)
        box(m, (sx * 1.55, 2.0, -2.53), (0.9, 0.8, 0.05), glass, NONE)
        box(m, (sx * 2.53, 2.0, 0), (0.05, 0.8, 0.9), glass, NONE)
    box(m, (-0.8, 2.3, 2.58), (0.14, 0.2, 0.1), colour("#FFE27A"), NONE)
    # Front yard: lawn, path to the kerb, a mailbox beside the path's end, two bushes.
    box(m, (0, 0.02, 3.6), (6, 0.03, 3.4), colour("#6DB35A"), NONE)
    box(m, (0, 0.04, 4.1), (1.2, 0.04, 2.6), colour("#D8CBB0"), NONE)
    mailbox(m, (1.0, 0.0, 4.9), body_colour=door)
    for sx in (1, -1):
        ball(m, (sx * 2.2, 0.35, 2.95), (0.45, 0.4, 0.35), colour("#3E8E41"), NONE, 6, 3)
    return m


def tree():
    m = Mesh("Tree")
    taper(m, (0, 0, 0), (0, 1.6, 0), (0.4, 0.4), (0.26, 0.26), colour("#7A5230"), NONE, sides=6)
    ball(m, (0, 2.3, 0), (1.35, 1.1, 1.35), colour("#3E8E41"), NONE, 7, 4)
    ball(m, (0.35, 3.05, 0.15), (0.9, 0.8, 0.9), colour("#4FA653"), NONE, 6, 3)
    ball(m, (-0.55, 2.7, -0.3), (0.7, 0.6, 0.7), colour("#37803A"), NONE, 6, 3)
    return m


def lamp():
    m = Mesh("Lamp")
    taper(m, (0, 0, 0), (0, 3.6, 0), (0.18, 0.18), (0.1, 0.1), colour("#56606E"), NONE, sides=6)
    box(m, (0, 0.1, 0), (0.3, 0.2, 0.3), colour("#3F4752"), NONE)
    # The lantern sits on the post, clear of the road whichever way the street runs.
    taper(m, (0, 3.95, 0), (0, 3.6, 0), (0.12, 0.12), (0.34, 0.34), colour("#3F4752"), NONE, sides=6)
    ball(m, (0, 3.5, 0), (0.15, 0.12, 0.15), colour("#FFE27A"), NONE, 6, 3)
    return m


def fence():
    """A 2-unit stretch of white picket fence along X, centred on the origin."""
    m = Mesh("Fence")
    white = colour("#F4F1DE")
    for k in range(5):
        x = -0.8 + 0.4 * k
        box(m, (x, 0.45, 0), (0.1, 0.9, 0.05), white, NONE)
        m.triangle((x - 0.05, 0.9, 0.026), (x + 0.05, 0.9, 0.026), (x, 1.0, 0.026), white, NONE, (x, 0.9, 0))
        m.triangle((x - 0.05, 0.9, -0.026), (x + 0.05, 0.9, -0.026), (x, 1.0, -0.026), white, NONE, (x, 0.9, 0))
    for y in (0.3, 0.7):
        box(m, (0, y, -0.04), (2.0, 0.08, 0.04), white, NONE)
    return m


def street():
    g = Glb()
    meshes = [house("House%d" % i, *s) for i, s in enumerate(HOUSE_STYLES)]
    meshes += [tree(), lamp(), fence()]
    mb = Mesh("Mailbox")
    mailbox(mb, (0, 0, 0))
    meshes.append(mb)
    for m in meshes:
        g.node(m.name, mesh=g.mesh(m), root=True)
    g.write(os.path.join(OUT, "Street.glb"))
    return g, meshes


def parcels():
    """Sized as the parcels' colliders: the box (0.5, 0.4, 0.5), the pizza box (0.6, 0.14,
    0.6), the envelope (0.5, 0.08, 0.34)."""
    g = Glb()
    out = []
    m = Mesh("Parcel")
    box(m, (0, 0, 0), (0.5, 0.4, 0.5), colour("#C8965A"), NONE)
    tape = colour("#E9D8A6")
    box(m, (0, 0, 0), (0.1, 0.41, 0.51), tape, NONE)
    box(m, (0, 0.2, 0), (0.51, 0.012, 0.1), tape, NONE)
    box(m, (0.14, 0.203, 0.13), (0.14, 0.01, 0.1), colour("#FFFFFF"), NONE)
    box(m, (0.14, 0.206, 0.13), (0.1, 0.008, 0.02), colour("#D7263D"), NONE)
    out.append(m)
    m = Mesh("PizzaBox")
    box(m, (0, 0, 0), (0.6, 0.14, 0.6), colour("#F4E1C1"), NONE)
    cylinder(m, (0, 0.07, 0), (0, 1, 0), 0.16, 0.006, colour("#D7263D"), NONE, 10)
    box(m, (0, 0.078, 0), (0.16, 0.006, 0.04), colour("#FFFFFF"), NONE)
    box(m, (0, 0, 0.3), (0.61, 0.04, 0.01), colour("#D7263D"), NONE)
    out.append(m)
    m = Mesh("Envelope")
    box(m, (0, 0, 0), (0.5, 0.08, 0.34), colour("#FFFFFF"), NONE)
    blue = colour("#2E6FD8")
    m.triangle((-0.25, 0.041, 0.17), (0.25, 0.041, 0.17), (0, 0.041, 0.0), blue, NONE, (0, 0, 0))
    box(m, (0.16, 0.042, -0.1), (0.08, 0.004, 0.08), colour("#D7263D"), NONE)
    box(m, (0, 0, 0), (0.51, 0.081, 0.06), colour("#F2C14E"), NONE)
    out.append(m)
    for x in out:
        g.node(x.name, mesh=g.mesh(x), root=True)
    g.write(os.path.join(OUT, "Parcels.glb"))
    return g, out


def main():
    global OUT
    if len(sys.argv) == 3 and sys.argv[1] == "--out":
        OUT = sys.argv[2]
    elif len(sys.argv) != 1:
        sys.exit("usage: make_models.py [--out FOLDER]")
    made = [riders(), people(), cars(), street(), parcels()]
    for g, meshes in made:
        print("%-8s %s" % (g.doc["skins"][0]["name"] if "skins" in g.doc else "static",
                           ", ".join("%s %d" % (m.name, m.triangle_count()) for m in meshes)))


if __name__ == "__main__":
    main()
