#!/usr/bin/env python3
"""Writes the splash and game-play scenes and the templates they share.

The scenes are plain data; this script keeps their many widgets consistent (one button
look, one dialog look, anchors that hold in landscape 1280x720 and portrait 720x1280).
Run it after changing a layout and commit its output:  python3 assets/Scenes/make_scenes.py
"""
import json
import math
import os

ASSETS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The canvas is laid out in 1280x720 units and blends width and height evenly, so one unit
# is one pixel in both orientations: landscape sees 1280x720 units, portrait 720x1280.
CANVAS_FIELDS = {"scaleWithScreenSize": True, "referenceResolution": [1280, 720], "matchWidthOrHeight": 0.5}

INK = "#FFFFFF"
DARK = "#1E2430"
ACCENT = "#F28C28"
BLUE = "#2E6FD8"
GREEN = "#3BAA5C"
RED = "#D9534F"
GREY = "#56606E"

# The level spawner the menu builds behind itself and game play rebuilds on next or retry:
# a stand-in straight road until the chunk spawner's template takes its place here.
LEVEL_SPAWNER = "Levels/LevelSpawner"


def write(path, data):
    full = os.path.join(ASSETS, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w") as f:
        json.dump(data, f, indent=1)
        f.write("\n")


# ---- UI helpers --------------------------------------------------------------------------

def rect(anchor=(0.5, 0.5), pos=(0, 0), size=(100, 100), pivot=(0.5, 0.5), anchor_max=None):
    return {"anchorMin": list(anchor), "anchorMax": list(anchor_max or anchor), "pivot": list(pivot),
            "anchoredPosition": list(pos), "sizeDelta": list(size)}


def stretch(inset=0):
    return {"anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0.5, 0.5], "anchoredPosition": [0, 0],
            "sizeDelta": [-2 * inset, -2 * inset]}


def node(name, r=None, components=None, children=None, active=True, **extra):
    n = {"name": name}
    if r is not None:
        n["rect"] = r
    if not active:
        n["active"] = False
    if components:
        n["components"] = components
    if children:
        n["children"] = children
    n.update(extra)
    return n


def text(name, value, r, size=32, color=INK, align="MiddleCenter", active=True):
    return node(name, r, [{"type": "Text", "fields": {"text": value, "fontSize": size, "color": color,
                                                      "alignment": align, "raycastTarget": False}}],
                active=active)


def image(name, r, color, children=None, active=True, sprite=None, extra_components=None, **fields):
    f = {"color": color}
    if sprite:
        f["sprite"] = sprite
    f.update(fields)
    comps = [{"type": "Image", "fields": f}] + (extra_components or [])
    return node(name, r, comps, children, active)


def calls(target, component, method):
    return {"calls": [{"target": target, "component": component, "method": method}]}


def button(name, label, r, on_click=None, color=BLUE, size=30, children=None, active=True):
    btn = {"type": "Button", "fields": {}}
    if on_click:
        btn["fields"]["onClick"] = calls(*on_click)
    kids = [text("Label", label, stretch(), size)] if label is not None else []
    return node(name, r, [{"type": "Image", "fields": {"color": color, "sprite": "Sprites/UI/Rounded.png"}},
                          btn], kids + (children or []), active)


def dim(name, children, active=False, components=None, shade="#000000A8"):
    """A full-screen shade that catches every touch behind a dialog."""
    return node(name, stretch(), [{"type": "Image", "fields": {"color": shade}}] + (components or []),
                children, active)


def panel(name, size, children, color=DARK, pos=(0, 0)):
    return image(name, rect((0.5, 0.5), pos, size), color, children)


def slider(name, r, on_change, path):
    """A volume slider: the fill, a round handle riding its end (placed by the slider) and,
    to its right, the value text the settings panel keeps up to date."""
    return node(name, r, [
        {"type": "Image", "fields": {"color": "#3A4352"}},
        {"type": "Slider", "fields": {"minValue": -40, "maxValue": 0, "value": 0, "fillRect": path + "/Fill",
                                      "handleRect": path + "/Handle", "onValueChanged": calls(*on_change)}}],
        [image("Fill", stretch(), ACCENT, raycastTarget=False),
         image("Handle", rect((1, 0.5), (0, 0), (40, 40)), "#FFFFFF", sprite="Sprites/UI/Circle.png",
               raycastTarget=False),
         # Right-aligned "100%" (about 66 wide) ends 12 inside the panel and keeps clear of the
         # knob (20 past the slider's end) at the top.
         text("Value", "100%", rect((1, 0.5), (66, 0), (76, 40)), 24, "#FFD23F", "MiddleRight")])


def switch(name, r, path):
    """An on/off box: the accent square inside it shows while on."""
    return node(name, r, [
        {"type": "Image", "fields": {"color": "#3A4352"}},
        {"type": "Toggle", "fields": {"isOn": True, "graphic": path + "/Check"}}],
        [image("Check", stretch(10), ACCENT, raycastTarget=False)])


# ---- shared 3D templates -------------------------------------------------------------------

def mesh(name, primitive, color, pos, scale, rot=None, children=None):
    n = {"name": name, "position": list(pos), "scale": list(scale),
         "components": [{"type": "MeshRenderer", "fields": {"primitive": primitive, "color": color}}]}
    if rot:
        n["rotation"] = list(rot)
    if children:
        n["children"] = children
    return n


def model(name, file, mesh_name, pos=(0, 0, 0)):
    """An object drawing a mesh of one of the models assets/Models/make_models.py writes."""
    n = {"name": name, "components": [{"type": "ModelRenderer", "fields": {"model": "Models/" + file,
                                                                           "mesh": mesh_name}}]}
    if any(pos):
        n["position"] = list(pos)
    return n


RIDER_CONTROLLER = "Prefabs/Riders/Rider"


def rider_controller():
    """The rider's states on the clips of Models/Riders: standing, riding, thrown down to a
    side, and up again when revived."""
    fade = lambda to, d, *conds, **extra: dict({"to": to, "duration": d, "conditions": [
        {"parameter": c[0], "mode": c[1]} for c in conds]}, **extra)
    getup = lambda side: {"name": "GetUp" + side, "clip": "getup" + side.lower(), "length": 1, "loop": False,
                          "transitions": [fade("Ride", 0.2, ("ride", "If"), hasExitTime=True, exitTime=1),
                                          fade("Idle", 0.25, hasExitTime=True, exitTime=1)]}
    write(RIDER_CONTROLLER + ".controller.json", {
        "name": "Rider",
        "parameters": [{"name": "ride", "type": "Bool"}, {"name": "deadleft", "type": "Trigger"},
                       {"name": "deadright", "type": "Trigger"}, {"name": "Idle", "type": "Trigger"},
                       {"name": "revive", "type": "Trigger"}, {"name": "throw", "type": "Trigger"}],
        "layers": [{"name": "Base", "defaultState": "Idle", "ikPass": True, "states": [
            {"name": "Idle", "clip": "Idle", "length": 2, "loop": True,
             "transitions": [fade("Ride", 0.25, ("ride", "If"))]},
            {"name": "Ride", "clip": "ride", "length": 0.8, "loop": True,
             "transitions": [fade("Idle", 0.3, ("ride", "IfNot"))]},
            {"name": "DeadLeft", "clip": "deadleft", "length": 1.2, "loop": False,
             "transitions": [fade("GetUpLeft", 0.1, ("revive", "If"))]},
            {"name": "DeadRight", "clip": "deadright", "length": 1.2, "loop": False,
             "transitions": [fade("GetUpRight", 0.1, ("revive", "If"))]},
            getup("Left"), getup("Right")],
            "anyStateTransitions": [fade("DeadLeft", 0.08, ("deadleft", "If")),
                                    fade("DeadRight", 0.08, ("deadright", "If")),
                                    fade("Idle", 0.3, ("Idle", "If"), canTransitionToSelf=True)]},
                   # A release flings the right arm over the ride; the legs pedal on below it.
                   {"name": "Arms", "defaultState": "Empty", "ikPass": False, "states": [
                       {"name": "Empty", "length": 1, "loop": True,
                        "transitions": [fade("Throw", 0.05, ("throw", "If"))]},
                       {"name": "Throw", "clip": "throw", "length": 0.6, "loop": False,
                        "transitions": [fade("Empty", 0.15, hasExitTime=True, exitTime=1)]}]}]})


def templates():
    rider_controller()

    write("Prefabs/Props/House.json", {"object": {"name": "House", "children": [model("Model", "Street", "House0")]}})
    write("Prefabs/Props/Tree.json", {"object": {"name": "Tree", "children": [model("Model", "Street", "Tree")]}})
    write("Prefabs/Props/Pedestrian.json", {"object": {"name": "Pedestrian", "children": [
        model("Model", "People", "Walker0")]}})

    # Models/Parcels draws each at its collider's size, taped.
    for name, size in [("Parcel", (0.5, 0.4, 0.5)), ("PizzaBox", (0.6, 0.14, 0.6)), ("Envelope", (0.5, 0.08, 0.34))]:
        write("Prefabs/Parcels/%s.json" % name, {"object": {
            "name": name, "tag": "Package",
            "components": [
                {"type": "Rigidbody", "fields": {"mass": 1}},
                {"type": "BoxCollider", "fields": {"size": list(size)}},
                {"type": "DstryDlvryObj"}],
            "children": [model("Model", "Parcels", name)]}})

    # The landing marker is an aiming reticle, cyan and white, flat on the ground: no house's
    # marker (yellow pad, beam, a parcel above) shares its colour or shape.
    reticle = []
    for k in range(16):
        a = math.radians(k * 22.5)
        reticle.append(mesh("Ring%d" % k, "Cube", "#1EC8F0", (round(1.45 * math.sin(a), 3), 0.14, round(1.45 * math.cos(a), 3)),
                            (0.6, 0.1, 0.24), (0, k * 22.5 + 90, 0)))
    for k in range(4):
        a = math.radians(k * 90 + 45)
        at = lambda d: (round(d * math.sin(a), 3), round(d * math.cos(a), 3))
        reticle.append(mesh("Post%d" % k, "Cube", "#FFFFFF", (at(1.45)[0], 0.45, at(1.45)[1]), (0.16, 0.7, 0.16)))
        reticle.append(mesh("Tick%d" % k, "Cube", "#FFFFFF", (at(0.75)[0], 0.15, at(0.75)[1]), (0.14, 0.08, 0.6),
                            (0, k * 90 + 45, 0)))
    reticle.append(mesh("Dot", "Cylinder", "#1EC8F0", (0, 0.15, 0), (0.36, 0.04, 0.36)))
    write("Prefabs/Props/LandingMarker.json", {"object": {"name": "Marker", "children": reticle}})

    road()


RIDERS = [
    {"name": "Mara", "shirt": "#2E6FD8", "pants": "#2C3E50", "helmet": "#F28C28", "skin": "#F1C6A0"},
    {"name": "Theo", "shirt": "#3BAA5C", "pants": "#4A3B2A", "helmet": "#FFFFFF", "skin": "#C68642"},
    {"name": "Juno", "shirt": "#D7263D", "pants": "#1B1B1F", "helmet": "#FFD23F", "skin": "#E0AC69"},
]


def rider_model(name, pos):
    """Rider and bike; under them where the sun casts no shadow map (the browser) a blob
    shadow that leans aside with the bike (the model's origin is on the ground between the
    wheels)."""
    m = model("Model", "Riders", name, pos)
    m["components"].append({"type": "BlobShadow", "fields": {"size": [0.8, 2.1], "darkness": 0.5}})
    return m


def rider_node(r):
    """A rider on his bike. His first child (tag PlayerChild) is the body that leans."""
    name = r["name"]
    # The body has a collider of its own: cars and hit bodies touch it, and a lean tilts it
    # out of their way. The rider's volumes are triggers, so the parcels he throws from his
    # hand fly out of them instead of bouncing off him.
    # The body's origin is the saddle, so a lean rolls him about it over the bike. His upper
    # body hangs on "Hips", which takes PlayerIK's hip pose: -40 degrees at rest (undone by
    # "Upper"), bending 30 degrees forward with a forward lean.
    # The body's origin is the saddle, so a lean rolls him about it, bike and all; the model
    # (Models/Riders, rider and bike on one skeleton) stands below it at the rider's root.
    sx, sy, sz = 0, 1.05, -0.2
    at = lambda pos: (pos[0] - sx, round(pos[1] - sy, 3), round(pos[2] - sz, 3))
    body = {"name": "Body", "tag": "PlayerChild", "position": [sx, sy, sz], "components": [
                {"type": "BoxCollider", "fields": {"isTrigger": True, "center": list(at((0, 1.45, 0))),
                                                   "size": [0.55, 1.1, 0.7]}},
                {"type": "Animator", "fields": {"animatorController": RIDER_CONTROLLER, "model": "Models/Riders",
                                                "skin": "Rider"}},
                # Hands on the grips and feet on the pedals where the bike's joints put them, the
                # left foot on its rest point while he stands; the head after the landing marker.
                {"type": "PlayerIK", "fields": {
                    "LeanSpeed": 0.3, "ikActive": True, "HipRotation": [-40, 0, 0],
                    "NewRightHandPosRot": name + "/Body/RightGrip", "NewLeftHandPosRot": name + "/Body/LeftGrip",
                    "NewRightFootPosRot": name + "/Body/RightPedal", "NewLeftFootPosRot": name + "/Body/LeftPedal",
                    "NewLeftFootRestPosRot": name + "/Body/LeftFootRest", "lookTarget": "LandPoint",
                    "lookWeight": 0.8, "bodyWeight": 0.15, "headWeight": 0.9, "eyesWeight": 0, "clampWeight": 0.6}}],
            "children": [rider_model(name, at((0, 0, 0)))] + [
                {"name": joint, "components": [{"type": "JointAnchor", "fields": {"joint": joint}}]}
                for joint in ("LeftGrip", "RightGrip", "LeftPedal", "RightPedal", "LeftFootRest")]}
    return {
        "name": name, "tag": "Player",
        "components": [
            {"type": "BoxCollider", "fields": {"isTrigger": True, "center": [0, 1, 0], "size": [0.9, 2, 1.8]}},
            {"type": "LineRenderer", "enabled": False,
             "fields": {"startWidth": 0.14, "endWidth": 0.08, "startColor": "#7FE3FA", "endColor": "#1EC8F0"}},
            {"type": "PlayerMovement", "fields": {
                "InitPosition": [0, 0, 0], "InitRotation": [0, 0, 0],
                # Speeds are per scaled second: in a zone (time scale 0.05) he rides
                # 110 x 0.05 = 5.5 units a real second, a zone of a few houses in 4 to 10
                # seconds; the acceleration brings him up to that within a second and a half.
                "MaxBikeSpeed": 10, "SpeedMult": 12, "BikeSlowMoSpeed": 110, "Timeslowdown": 0.05,
                "WaitBeforeRotation": 2, "PackgLandPoint": "LandPoint",
                "LandPoints": [name + "/LandPointLeft", name + "/LandPointRight"]}},
            {"type": "PackageLauncher", "fields": {
                "PackageObj": ["Prefabs/Parcels/Parcel", "Prefabs/Parcels/PizzaBox", "Prefabs/Parcels/Envelope"],
                "InitialPoint": name + "/Hand", "PackgLandPoint": "LandPoint", "PrabLine": name,
                # A low lob under strong gravity: 0.17 scaled seconds in the air, so 3.4
                # real seconds in a zone and a blink once it has closed.
                "LineHeight": 3.5, "gravity": -1200}},
        ],
        "children": [
            body,
            {"name": "Hand", "position": [-0.45, 1.6, 0.35]},
            {"name": "LandPointLeft", "position": [-9, 0, 7]},
            {"name": "LandPointRight", "position": [9, 0, 7]},
        ],
    }


def road():
    """A straight stand-in road until the level chunks exist: houses along a delivery zone on
    the left, a finish at 200 units, trees and people for company."""
    kids = [
        mesh("Ground", "Plane", "#7DBE6A", (0, 0, 150), (12, 1, 45)),
        mesh("Road", "Cube", "#3C3F46", (0, 0.02, 150), (10, 0.04, 440)),
        mesh("KerbLeft", "Cube", "#C9CED6", (-5.3, 0.08, 150), (0.6, 0.16, 440)),
        mesh("KerbRight", "Cube", "#C9CED6", (5.3, 0.08, 150), (0.6, 0.16, 440)),
        mesh("PavementLeft", "Cube", "#B5ADA0", (-7, 0.05, 150), (3, 0.1, 440)),
        mesh("PavementRight", "Cube", "#B5ADA0", (7, 0.05, 150), (3, 0.1, 440)),
    ]
    for i in range(0, 44):
        kids.append(mesh("Stripe%d" % i, "Cube", "#F4F1DE", (0, 0.05, -60 + i * 10), (0.25, 0.02, 4)))
    for i, z in enumerate(range(58, 80, 10)):
        kids.append({"template": "Prefabs/Props/House", "name": "ZoneHouse%d" % i, "position": [-13, 0, z],
                     "rotation": [0, 90, 0]})
    for i, z in enumerate([10, 40, 160, 200, 240]):
        kids.append({"template": "Prefabs/Props/House", "name": "House%d" % i, "position": [13, 0, z],
                     "rotation": [0, -90, 0]})
    for i, z in enumerate(range(-20, 300, 24)):
        x = -10 if i % 2 else 10
        if 50 < z < 90 and x < 0:
            continue
        kids.append({"template": "Prefabs/Props/Tree", "name": "Tree%d" % i, "position": [x, 0, z + 6]})
    for i, (x, z) in enumerate([(-7, 25), (7, 55), (7, 150), (-7, 185), (7, 230)]):
        kids.append({"template": "Prefabs/Props/Pedestrian", "name": "Walker%d" % i, "position": [x, 0.1, z],
                     "rotation": [0, 90 if x < 0 else -90, 0]})
    trigger = lambda name, tag, z: {"name": name, "tag": tag, "position": [0, 1, z], "components": [
        {"type": "BoxCollider", "fields": {"isTrigger": True, "size": [12, 4, 1]}}]}
    kids += [
        trigger("ZoneStart", "StartSlowMoLeft", 62),
        trigger("ZoneEnd", "EndSlowMo", 72),
        trigger("LevelEnd", "LevelEnd", 200),
        mesh("FinishPostLeft", "Cube", "#FFFFFF", (-5.6, 2.5, 200), (0.4, 5, 0.4)),
        mesh("FinishPostRight", "Cube", "#FFFFFF", (5.6, 2.5, 200), (0.4, 5, 0.4)),
        mesh("FinishBanner", "Cube", "#E4572E", (0, 4.6, 200), (11.6, 0.9, 0.2)),
        mesh("FinishLine", "Cube", "#FFFFFF", (0, 0.05, 200), (10, 0.02, 1)),
    ]
    write("Prefabs/Level/PlaceholderRoad.json", {"object": {"name": "PlaceholderRoad", "children": kids}})


# ---- the splash scene ----------------------------------------------------------------------

def splash():
    sfx_clip = lambda n: "Sounds/" + n
    objects = [
        {"name": "Main Camera", "tag": "MainCamera", "position": [0, 1, -10],
         "components": [{"type": "Camera", "fields": {"backgroundColor": "#F28C28"}}]},
        node("Canvas", {}, [{"type": "Canvas", "fields": CANVAS_FIELDS}], [
            image("Background", stretch(), "#F28C28"),
            image("Glow", rect((0.5, 0.5), (0, 60), (520, 520)), "#FFFFFF30",
                  sprite="Sprites/UI/Circle.png", raycastTarget=False),
            image("Logo", rect((0.5, 0.5), (0, 120), (192, 192)), "#FFFFFF", sprite="Notifications/Icon.png",
                  preserveAspect=True, raycastTarget=False),
            text("Title", "Zelkora Delivery", rect((0.5, 0.5), (0, -40), (700, 90)), 64),
            text("Tagline", "Ride the town, deliver every parcel!", rect((0.5, 0.5), (0, -105), (700, 50)), 28,
                 "#FFF4E0"),
            text("Maker", "a Marlowood game", rect((0.5, 0), (0, 70), (600, 40)), 24, "#FFF4E0"),
        ]),
        node("SplashScreen", components=[{"type": "Zelk_SplashScreen", "fields": {"WaitTime": 3}}]),
        # While the splash waits: the menu's first road built and the models read, for the
        # next scene.
        node("RoadAhead", components=[{"type": "RoadAhead", "fields": {
            "LevelSpawnerObj": LEVEL_SPAWNER, "Delay": 2,
            "Models": ["Models/" + f[:-4] for f in sorted(os.listdir(os.path.join(ASSETS, "Models"))) if f.endswith(".glb")]}}]),
        # Survive the scene load: the kit services below keep their objects alive.
        node("SoundController", components=[{"type": "Zelk_SFXController", "fields": {
            "SoundFadeDuration": 0.5,
            "SplashScreen": sfx_clip("SplashChime"), "MenusMusic": sfx_clip("MenuMusic"),
            "GamePlayMusic": sfx_clip("GamePlayMusic"), "MenusMusicVolume": 0.6, "GamePlayVolume": 0.6,
            "LevelComplete": sfx_clip("LevelComplete"), "LevelFailed": sfx_clip("LevelFailed"),
            "CountDown": sfx_clip("CountDown"), "ButtonPress": sfx_clip("ButtonPress"),
            "VirtualItemPurchase": sfx_clip("ItemPurchased"),
            "BGAudioSource": "SoundController/Music", "SFXAudioSource": "SoundController/Effects",
            "SoundMixer": "Sounds/SoundMixer"}}],
            children=[
                node("Music", components=[{"type": "AudioSource", "fields": {
                    "loop": True, "playOnEnable": False, "outputAudioMixerGroup": "Sounds/SoundMixer/Music"}}]),
                node("Effects", components=[{"type": "AudioSource", "fields": {
                    "loop": False, "playOnEnable": False, "outputAudioMixerGroup": "Sounds/SoundMixer/SFX"}}]),
            ]),
        # The project sync rides on a persistent object, so a slow back end still completes
        # it after the splash has gone.
        node("Zelkora", components=[
            {"type": "Zelk_Initializer"},
            {"type": "Zelk_NotificationManager", "fields": {
                "TimeValue": 24, "Interval": "Hour", "Title": "Zelkora Delivery",
                "Messages": ["Parcels are piling up at the depot. Ride out!",
                             "The town is waiting for its deliveries.",
                             "Your bike is polished and ready. One more level?",
                             "New houses to deliver to. Can you hit them all?"]}},
        ]),
        node("LeaderboardManager", components=[{"type": "Zelk_LeaderboardManager", "fields": {
            "TimeScope": "AllTime", "MaxResults": 20}}]),
        store(),
    ]
    write("Scenes/Splash.json", {"objects": objects})


# The items are keepsakes: the store grants nothing in play, and the line says so.
STORE_ITEMS = [
    ("Bell", "Keepsake: a brass bell for your handlebar", "bike_bell", 40, "Sprites/Store/Bell.png"),
    ("Saddlebag", "Keepsake: a leather bag for your collection", "saddlebag", 90, "Sprites/Store/Saddlebag.png"),
    ("Gold Paint", "Keepsake: a can of gold paint to show off", "gold_paint", 200, "Sprites/Store/GoldPaint.png"),
]


def store():
    root = "Store/StoreCanvas/StorePanel/Window"
    items, buttons = [], []
    for i, (name, desc, ident, price, icon) in enumerate(STORE_ITEMS):
        items.append({"Name": name, "Description": desc, "Identifier": ident, "Currency": "Coins", "Price": price,
                      "Icon": icon, "ItemButton": "%s/Items/Item%d" % (root, i)})
        buttons.append(button("Item%d" % i, None, rect((0.5, 1), (0, -10 - i * 92), (460, 80), (0.5, 1)), color=GREY,
                              children=[
                                  image("Icon", rect((0, 0.5), (50, 0), (60, 60)), "#FFFFFF", preserveAspect=True,
                                        raycastTarget=False),
                                  text("Name", name, rect((0, 0.5), (210, 14), (240, 36)), 28, align="MiddleLeft"),
                                  text("Description", desc, rect((0, 0.5), (225, -18), (270, 28)), 17, "#D6DEE8",
                                       "MiddleLeft"),
                                  text("Price", str(price), rect((1, 0.5), (-60, 0), (100, 60)), 28, "#FFD23F"),
                              ]))
    return node("Store", components=[{"type": "Zelk_StoreManager", "fields": {
        "VirtualItems": items, "StorePanel": "Store/StoreCanvas/StorePanel",
        "Coins": root + "/Coins"}}], children=[
        node("StoreCanvas", {}, [{"type": "Canvas", "fields": dict(CANVAS_FIELDS, sortingOrder=800)}], [
            dim("StorePanel", [panel("Window", (560, 520), [
                text("Title", "Coin Store", rect((0.5, 1), (0, -40), (500, 60)), 40),
                text("Coins", "0", rect((0.5, 1), (0, -90), (500, 40)), 30, "#FFD23F"),
                node("Items", rect((0.5, 1), (0, -120), (480, 300), (0.5, 1)), children=buttons),
                button("Close", "Close", rect((0.5, 0), (0, 50), (220, 64)), ("Store", "Zelk_StoreManager", "CloseStore"),
                       RED),
            ])]),
        ]),
    ])


# ---- the game-play scene -------------------------------------------------------------------

MENU = "Canvas/MainMenu"
MENU_DIALOGS = "MenuDialogs"
SELECT = "Canvas/PlayerSelection"
PLAY = "Canvas/GamePlay"


def main_menu():
    m = (MENU, "Zelk_MainMenu")
    # The small buttons stand in two rows of four above the banner, a quarter of the width
    # each, so that a 720-wide portrait screen gives every label room; the cross-promotion
    # icon and video (left and right in landscape, left and bottom centre in portrait) stay
    # clear of them.
    row = [("Share", "Share", "ShareGame", GREY), ("RateUs", "Rate", "RateGame", GREY),
           ("MoreGames", "Games", "OpenMoreGames", GREY), ("Store", "Store", "OpenStore", ACCENT),
           ("Facebook", "Facebook", "Facebook", "#3B5998"), ("Youtube", "Youtube", "Youtube", "#C4302B"),
           ("Privacy", "Privacy", "PrivacyDialogue", GREY), ("Reset", "Reset", "OpenResetScreen", "#7A4E4E")]
    small = []
    for i, (name, label, method, color) in enumerate(row):
        owner = (MENU, "Zelk_Demo") if method == "OpenStore" else m
        column, upper = i % 4, i < 4
        r = {"anchorMin": [column / 4, 0], "anchorMax": [(column + 1) / 4, 0], "pivot": [0.5, 0],
             "anchoredPosition": [0, 110 if upper else 58], "sizeDelta": [-10, 46]}
        small.append(button(name, label, r, owner + (method,), color, 20))
    settings_path = MENU_DIALOGS + "/SettingsScreen"
    return node("MainMenu", stretch(), [
        {"type": "Zelk_MainMenu", "fields": {
            "EnableIconAd": True, "EnableVideoAd": True,
            "ShareMessage": "Come ride with me and deliver parcels all over town!",
            "SettingsScreen": settings_path, "ExitScreen": MENU_DIALOGS + "/ExitScreen",
            "ResetScreen": MENU_DIALOGS + "/ResetScreen",
            "LevelText": MENU + "/Progress/Level", "CoinsText": MENU + "/Progress/Coins",
            "StarsText": MENU + "/Stars",
            "LevelSpawnerObj": LEVEL_SPAWNER,
            "Players": [r["name"] for r in RIDERS]}},
        {"type": "Zelk_Demo"},
    ], [
        image("TitleBand", rect((0.5, 1), (0, -16), (640, 120), (0.5, 1)), "#1E2430C0", raycastTarget=False),
        text("Title", "Zelkora <color=#F28C28>Delivery</color>", rect((0.5, 1), (0, -56), (640, 70)), 54),
        text("Subtitle", "Swipe to lean - drag and release to throw", rect((0.5, 1), (0, -106), (640, 36)), 22,
             "#D6DEE8"),
        button("Settings", "Settings", rect((0, 1), (95, -168), (160, 56)), m + ("OpenSettingsScreen",), GREY, 24),
        button("Exit", "Exit", rect((1, 1), (-95, -168), (160, 56)), m + ("OpenExitScreen",), RED, 24),
        # Between Settings and Exit: where the player stands.
        image("Progress", rect((0.5, 1), (0, -168), (300, 56)), "#1E2430C0", sprite="Sprites/UI/Rounded.png",
              raycastTarget=False, children=[
                  text("Level", "Level 1", rect((0, 0.5), (75, 0), (130, 50)), 28),
                  image("Coin", rect((0, 0.5), (170, 0), (34, 34)), "#FFD23F", sprite="Sprites/UI/Circle.png",
                        raycastTarget=False),
                  text("Coins", "0", rect((0, 0.5), (240, 0), (100, 50)), 28, "#FFD23F", "MiddleLeft")]),
        text("Stars", "", rect((0.5, 1), (0, -214), (460, 32)), 22, "#FFD23F"),
        # Placed by screen height: above the portrait video, between the landscape ads.
        button("Play", "PLAY", rect((0.5, 0.45), (0, 0), (300, 96)), m + ("PlayGame",), GREEN, 48),
        button("Riders", "RIDERS", rect((0.5, 0.45), (0, -84), (240, 60)), m + ("PlayerSelection",), BLUE, 28),
    ] + small)


def menu_dialogs():
    """The menu's settings and exit panels on a canvas of their own, above the menu's
    cross-promotion views and below the store and the fader."""
    m = (MENU, "Zelk_MainMenu")
    settings_path = MENU_DIALOGS + "/SettingsScreen"
    s = (settings_path, "Zelk_GameSettings")
    return node("MenuDialogs", {}, [{"type": "Canvas", "fields": dict(CANVAS_FIELDS, sortingOrder=700)}], [
        dim("SettingsScreen", [panel("Window", (560, 500), [
            text("Title", "Settings", rect((0.5, 1), (0, -45), (500, 60)), 40),
            text("MusicLabel", "Music", rect((0, 1), (110, -130), (160, 44)), 28, align="MiddleLeft"),
            slider("MusicSlider", rect((1, 1), (-235, -130), (230, 28)), s + ("SetMusicVolume",),
                   settings_path + "/Window/MusicSlider"),
            text("SoundLabel", "Sound", rect((0, 1), (110, -210), (160, 44)), 28, align="MiddleLeft"),
            slider("SFXSlider", rect((1, 1), (-235, -210), (230, 28)), s + ("SetSFXVolume",),
                   settings_path + "/Window/SFXSlider"),
            text("VibrationLabel", "Vibration", rect((0, 1), (110, -290), (160, 44)), 28, align="MiddleLeft"),
            switch("VibrationToggle", rect((1, 1), (-322, -290), (56, 56)), settings_path + "/Window/VibrationToggle"),
            button("Save", "Save", rect((0.5, 0), (-120, 60), (200, 64)), s + ("SaveSettings",), GREEN),
            button("Discard", "Discard", rect((0.5, 0), (120, 60), (200, 64)), s + ("DiscardSettings",), GREY),
        ])], components=[{"type": "Zelk_GameSettings", "fields": {
            "MusicSlider": settings_path + "/Window/MusicSlider", "SFXSlider": settings_path + "/Window/SFXSlider",
            "MusicValueText": settings_path + "/Window/MusicSlider/Value",
            "SFXValueText": settings_path + "/Window/SFXSlider/Value",
            "VibrationToggle": settings_path + "/Window/VibrationToggle"}}]),
        dim("ExitScreen", [panel("Window", (520, 300), [
            text("Title", "Leave the game?", rect((0.5, 1), (0, -60), (480, 60)), 38),
            text("Body", "Your progress is saved.", rect((0.5, 1), (0, -115), (480, 40)), 26, "#D6DEE8"),
            button("Yes", "Leave", rect((0.5, 0), (-115, 60), (190, 64)), m + ("ExitGame",), RED),
            button("No", "Stay", rect((0.5, 0), (115, 60), (190, 64)), m + ("CloseExitScreen",), GREEN),
        ])]),
        # Cancel is the default: the green button, and Return or Escape close the panel.
        dim("ResetScreen", [panel("Window", (560, 300), [
            text("Title", "Reset all progress?", rect((0.5, 1), (0, -60), (520, 60)), 38),
            text("Body", "Your level, coins and riders start over.", rect((0.5, 1), (0, -115), (520, 40)), 24,
                 "#D6DEE8"),
            button("Reset", "Reset", rect((0.5, 0), (-115, 60), (190, 64)), m + ("ConfirmResetGame",), RED),
            button("Cancel", "Cancel", rect((0.5, 0), (115, 60), (190, 64)), m + ("CloseResetScreen",), GREEN),
        ])]),
    ])


def player_selection():
    p = (SELECT, "Zelk_PlayerSelection")
    return node("PlayerSelection", stretch(), [{"type": "Zelk_PlayerSelection", "fields": {
        "EnablePlayerInfo": True,
        "Players": [
            {"PlayerName": "Mara", "PlayerObject": "Mara", "PlayerInfo": "Mara rides for free.",
             "PurchaseType": "None"},
            {"PlayerName": "Theo", "PlayerObject": "Theo", "PlayerInfo": "Reach level 3 to unlock Theo.",
             "PurchaseType": "LevelBased", "LevelRequired": 3},
            {"PlayerName": "Juno", "PlayerObject": "Juno", "PlayerInfo": "Buy Juno for 150 coins.",
             "PurchaseType": "VirtualItem", "VirtualItemPrice": 150},
        ],
        "PlayerName": SELECT + "/NameBand/PlayerName",
        "PlayerInfoObject": SELECT + "/Info", "PlayerInfoText": SELECT + "/Info/Text",
        "CoinsAmount": SELECT + "/Coins/Amount",
        "PurchaseButton_Virtual": SELECT + "/Buy", "PurchaseAmount_Virtual": SELECT + "/Buy/Price",
        "NextPlayer": SELECT + "/Next", "PreviousPlayer": SELECT + "/Previous",
        "ChoosePlayer": SELECT + "/Choose", "AdCounter": 3}}], [
        image("TitleBand", rect((0.5, 1), (0, -16), (520, 80), (0.5, 1)), "#1E2430C0", raycastTarget=False),
        text("Title", "Choose your rider", rect((0.5, 1), (0, -56), (520, 60)), 42),
        # Below the title band, which spans a portrait screen's width.
        button("Back", "Back", rect((0, 1), (95, -140), (160, 56)), p + ("BackButton",), GREY, 24),
        image("Coins", rect((1, 1), (-105, -140), (180, 56)), "#1E2430C0", sprite="Sprites/UI/Rounded.png",
              children=[image("Coin", rect((0, 0.5), (34, 0), (40, 40)), "#FFD23F",
                              sprite="Sprites/UI/Circle.png", raycastTarget=False),
                        text("Amount", "0", rect((0, 0.5), (132, 0), (110, 50)), 30, "#FFD23F", "MiddleLeft")]),
        button("Previous", "<", rect((0, 0.5), (80, 40), (100, 100)), p + ("SelectPrevious",), BLUE, 54),
        button("Next", ">", rect((1, 0.5), (-80, 40), (100, 100)), p + ("SelectNext",), BLUE, 54),
        image("NameBand", rect((0.5, 0), (0, 262), (360, 64)), "#1E2430C0",
              children=[text("PlayerName", "", stretch(), 40)]),
        image("Info", rect((0.5, 0), (0, 190), (560, 56)), "#00000080",
              children=[text("Text", "", stretch(), 26, "#FFE9C2")]),
        button("Choose", "Ride this one", rect((0.5, 0), (0, 105), (300, 72)), p + ("SelectPlayer",), GREEN, 32),
        button("Buy", None, rect((0.5, 0), (0, 105), (300, 72)), None, ACCENT, 32, active=False, children=[
            text("Label", "Buy", rect((0, 0.5), (90, 0), (140, 56)), 32),
            image("Coin", rect((1, 0.5), (-96, 0), (30, 30)), "#FFD23F", sprite="Sprites/UI/Circle.png",
                  raycastTarget=False),
            text("Price", "0", rect((1, 0.5), (-44, 0), (70, 50)), 28, "#FFD23F", "MiddleLeft")]),
    ])


def touch_pad(name, hint, events, axes, visible):
    fields = {k: calls(PLAY + "/" + name, "ETCTouchPad", v) for k, v in events.items()}
    fields.update(axes)
    return node(name, stretch(), [
        {"type": "Image", "fields": {"color": "#FFFFFF00"}},
        {"type": "CanvasGroup", "fields": {"alpha": 1 if visible else 0, "interactable": visible,
                                           "blocksRaycasts": visible}},
        {"type": "ETCTouchPad", "fields": fields},
    ], [text("Hint", hint, rect((0.5, 0), (0, 40), (700, 40)), 24, "#FFFFFFC0")])


def game_play():
    g = (PLAY, "Zelk_GamePlay")
    # The marker follows the drag on the screen by itself (MoveLandPoint reads these axes):
    # speed 60 moves it pixel for pixel.
    land_axes = {
        "PlayerTouchPad": False,
        "axisX": {"name": "Horizontal", "inputAxis": "Horizontal", "speed": 60, "actionOn": "Press",
                  "directAction": "TranslateLocal", "axisInfluenced": "X"},
        "axisY": {"name": "Vertical", "inputAxis": "Vertical", "speed": 60, "actionOn": "Press",
                  "directAction": "TranslateLocal", "axisInfluenced": "Z"},
    }
    # A swipe of a quarter of a 1280-wide screen shifts the rider about 1.8 of the road's 10.
    control_axes = {
        "PlayerTouchPad": True,
        "axisX": {"name": "Horizontal", "inputAxis": "Horizontal", "speed": 20, "actionOn": "Press",
                  "directAction": "TranslateLocal", "axisInfluenced": "X", "autoLinkTagPlayer": True,
                  "autoLinkTagValue": "Player"},
        "axisY": {"name": "Vertical", "inputAxis": "Vertical", "speed": 0, "actionOn": "Down"},
    }
    result_panel = lambda name, title, color, kids: dim(name, [panel("Window", (560, 440), [
        image("Ribbon", rect((0.5, 1), (0, 0), (560, 100), (0.5, 1)), color, raycastTarget=False)] + kids)])
    return node("GamePlay", stretch(), [{"type": "Zelk_GamePlay", "fields": {
        "DeactivateOnStart": True,
        "Players": [{"PlayerObject": r["name"]} for r in RIDERS],
        "EnableStartCounter": True, "EnableScoring": False, "EnableSublevelSystem": False, "TotalSubLevels": 0,
        "EnableRewardSystem": True, "GameReward": {"BaseAmount": 10, "MultiplierCondition": "Level"},
        "EnableReviveSystem": True, "ReviveCountdown": 5, "ReviveCountIn": 2,
        "RateCounter": 5, "FirstRateDisplayInterval": 2, "AfterRatingDisplayInterval": 10,
        "GameWinDelay": 1.5, "GameLooseDelay": 1.5, "LevelWinCounter": 3, "LevelLooseCounter": 3,
        "LevelSpawnerObj": LEVEL_SPAWNER,
        "ScorePanel": PLAY + "/Score", "ScoreText": PLAY + "/Score/Value",
        "StartCounterObject": PLAY + "/StartCounter", "StartCounterText": PLAY + "/StartCounter",
        "PauseDialogue": PLAY + "/PauseDialogue",
        "RewardPanel": PLAY + "/RewardPanel", "RewardText": PLAY + "/RewardPanel/Coins",
        "GameWinDialogue": PLAY + "/GameWinDialogue",
        "GameWinTitleObject": PLAY + "/GameWinDialogue/Window/LevelTitle",
        "SubLevelWinTitleObject": PLAY + "/GameWinDialogue/Window/StageTitle",
        "GameWinMenuButton": PLAY + "/GameWinDialogue/Window/Menu",
        "GameLooseDialogue": PLAY + "/GameLooseDialogue",
        "ReviveButton": PLAY + "/GameLooseDialogue/Window/Revive",
        "ReviveFill": PLAY + "/GameLooseDialogue/Window/Revive/Fill",
        "TotalPckgs": PLAY + "/Parcels/Total", "DeliveredPackages": PLAY + "/Parcels/Delivered",
        "PackagesPanel": PLAY + "/Parcels",
        "LandPointTouchPad": PLAY + "/LandPointPad", "PlayerControlTouchPad": PLAY + "/PlayerControlPad",
        "AccuracyFillBar": PLAY + "/GameWinDialogue/Window/Accuracy",
        "AccFillBar": PLAY + "/GameWinDialogue/Window/Accuracy/Bar/Fill",
        "FillBarSpeed": 2,
        "PlayerDeliveryTimer": PLAY + "/DeliveryTimer/Fill",
        "GoodRatioImg": PLAY + "/GameWinDialogue/Window/Accuracy/Good",
        "BadRatioImg": PLAY + "/GameWinDialogue/Window/Accuracy/Bad",
        "ServedCountText": PLAY + "/Served/Count",
        "LevelCompleteTitle": "Level Complete!", "NoDeliveriesTitle": "No Parcels Delivered",
        "TwoStarTitle": "Great Delivering!", "ThreeStarTitle": "Perfect Delivery!",
        "StarsText": PLAY + "/GameWinDialogue/Window/Stars", "WinRibbon": PLAY + "/GameWinDialogue/Window/Ribbon"}}], [
        # The pads lie under the HUD so the pause button keeps its touches.
        touch_pad("PlayerControlPad", "Swipe left or right to lean",
                  {"OnDownLeft": "LeanLeft", "OnDownRight": "LeanRight", "OnDownUp": "LeanForward",
                   "OnDownDown": "LeanBack", "onMoveEnd": "MoveEnd", "onTouchUp": "ResetLeans"}, control_axes, True),
        touch_pad("LandPointPad", "Drag to aim - release to throw",
                  {"onTouchStart": "GeneratePackage", "onTouchUp": "LaunchPackage"}, land_axes, False),
        # Shown from a stretch's start until its counter is reset after its zone.
        image("Parcels", rect((0, 1), (20, -20), (230, 70), (0, 1)), "#1E2430C0", active=False,
              raycastTarget=False, children=[
                  image("Box", rect((0, 0.5), (38, 0), (42, 36)), "#C8965A", raycastTarget=False),
                  text("Delivered", "0", rect((0, 0.5), (100, 0), (60, 50)), 34, "#FFD23F", "MiddleRight"),
                  text("Slash", "/", rect((0, 0.5), (140, 0), (20, 50)), 34),
                  text("Total", "0", rect((0, 0.5), (180, 0), (60, 50)), 34, INK, "MiddleLeft")]),
        # In the parcel counter's place at the level end: the houses served in the whole play.
        image("Served", rect((0, 1), (20, -20), (340, 70), (0, 1)), "#1E2430C0", active=False,
              raycastTarget=False, children=[text("Count", "", stretch(6), 26, "#7BD88F")]),
        image("Score", rect((0, 1), (20, -100), (230, 60), (0, 1)), "#1E2430C0", active=False, raycastTarget=False,
              children=[text("Value", "0", stretch(), 32)]),
        button("Pause", "II", rect((1, 1), (-60, -60), (80, 80)), g + ("PauseGame",), GREY, 36),
        # Between the parcel counter (x 20-250) and the pause button (80 from the right), so
        # that a narrow portrait screen keeps all three apart.
        image("DeliveryTimer", rect((0, 1), (75, -40), (-390, 30), anchor_max=(1, 1)), "#1E2430C0", active=False,
              raycastTarget=False,
              children=[image("Fill", stretch(4), "#FFD23F", type="Filled", fillMethod="Horizontal", fillAmount=0,
                              raycastTarget=False),
                        text("Label", "Delivery time", rect((0.5, 0), (0, -22), (300, 30)), 20)]),
        # High on the screen, below the top bar: the rider rides at the middle of both
        # orientations' pictures and the digits stay clear of him.
        text("StartCounter", "3", rect((0.5, 1), (0, -170), (400, 170)), 130, "#FFD23F"),
        dim("PauseDialogue", [panel("Window", (520, 340), [
            text("Title", "Paused", rect((0.5, 1), (0, -60), (480, 70)), 48),
            button("Resume", "Resume", rect((0.5, 0), (0, 150), (300, 70)), g + ("ResumeGame",), GREEN),
            button("Menu", "Main Menu", rect((0.5, 0), (0, 60), (300, 64)), g + ("LoadMainMenu",), GREY),
        ])]),
        result_panel("GameWinDialogue", "Level Complete!", GREEN, [
            text("LevelTitle", "Level Complete!", rect((0.5, 1), (0, -55), (520, 70)), 44),
            text("StageTitle", "Stage Complete!", rect((0.5, 1), (0, -55), (520, 70)), 44),
            text("Stars", "", rect((0.5, 1), (0, -128), (300, 44)), 40, "#FFD23F"),
            node("Accuracy", rect((0.5, 1), (0, -220), (480, 120)), children=[
                text("Label", "Accuracy", rect((0.5, 1), (0, -10), (480, 36)), 26, "#D6DEE8"),
                image("Bar", rect((0.5, 0.5), (0, -4), (420, 30)), "#3A4352", raycastTarget=False, children=[
                    image("Fill", stretch(3), "#3BAA5C", type="Filled", fillMethod="Horizontal", fillAmount=0,
                          raycastTarget=False)]),
                image("Good", rect((0.5, 0), (0, 10), (300, 36)), "#3BAA5C", active=False, raycastTarget=False,
                      sprite="Sprites/UI/Rounded.png",
                      children=[text("Text", "Great aim!", stretch(), 24)]),
                image("Bad", rect((0.5, 0), (0, 10), (300, 36)), "#D9534F", active=False, raycastTarget=False,
                      sprite="Sprites/UI/Rounded.png",
                      children=[text("Text", "Aim closer next time", stretch(), 24)]),
            ]),
            # Next is always offered: with single-stage levels every win moves to the next level.
            button("Next", "Next Level", rect((0.5, 0), (120, 60), (220, 70)), g + ("ReloadGame",), GREEN),
            button("Menu", "Menu", rect((0.5, 0), (-120, 60), (200, 70)), g + ("LoadMainMenu",), GREY),
        ]),
        # The loss card keeps clear of the crash: low in the bottom-right corner over a light
        # shade, so the rider and what hit him stay in view at the screen's middle in either
        # orientation. The revive offer rides above the card, not in it, so when it lapses
        # the card is left whole with no gap.
        dim("GameLooseDialogue", [node("Window", rect((1, 0), (-24, 24), (500, 330), (1, 0)), children=[
            image("Card", rect((0.5, 0), (0, 0), (500, 240), (0.5, 0)), DARK, raycastTarget=False, children=[
                image("Ribbon", rect((0.5, 1), (0, 0), (500, 70), (0.5, 1)), RED, raycastTarget=False)]),
            text("Title", "Crashed!", rect((0.5, 0), (0, 170), (480, 70), (0.5, 0)), 44),
            text("Body", "Lean away from cars and people.", rect((0.5, 0), (0, 114), (480, 40), (0.5, 0)), 26,
                 "#D6DEE8"),
            button("Revive", "Revive", rect((1, 1), (0, 0), (240, 70), (1, 1)), g + ("Revive",), ACCENT, 30,
                   active=False, children=[
                       image("Fill", rect((0, 0.5), (40, 0), (50, 50)), "#FFFFFF", type="Filled",
                             fillMethod="Radial360", fillAmount=1, sprite="Sprites/UI/Circle.png",
                             raycastTarget=False)]),
            button("Retry", "Retry", rect((0.5, 0), (110, 26), (190, 70), (0.5, 0)), g + ("ReloadGame",), GREEN),
            button("Menu", "Menu", rect((0.5, 0), (-110, 26), (190, 70), (0.5, 0)), g + ("LoadMainMenu",), GREY),
        ])], shade="#00000040"),
        image("RewardPanel", rect((0.5, 0.5), (0, 270), (300, 64)), "#1E2430E0", active=False,
              raycastTarget=False, children=[
                  image("Coin", rect((0, 0.5), (40, 0), (40, 40)), "#FFD23F",
                        sprite="Sprites/UI/Circle.png", raycastTarget=False),
                  text("Plus", "+", rect((0, 0.5), (90, 0), (30, 50)), 34, "#FFD23F"),
                  text("Coins", "0", rect((0, 0.5), (165, 0), (120, 50)), 34, "#FFD23F", "MiddleLeft")]),
    ], active=False)


def gameplay_scene():
    objects = [
        {"name": "Main Camera", "tag": "MainCamera", "position": [0, 4, -8], "rotation": [18, 0, 0],
         "components": [
             {"type": "Camera", "fields": {"fieldOfView": 60, "farClipPlane": 400, "backgroundColor": "#9CD3F2"}},
             # The action framing eases in scaled time, so in a zone it needs a fast rate
             # to keep up with the rider: 120 x 0.05 = 6 a real second, a swing into the
             # zone of about 0.3 s. In a zone the camera stands high over the houses' side
             # of the road and looks down the row (the "rot" is where it looks, from the
             # rider), with a narrower lens in landscape: the house pads show large enough
             # to aim at (about 50 to 120 pixels across on a 720-pixel-high screen) and every
             # house that still waits stays in view while the offset slides forward.
             {"type": "CameraHandle", "fields": {
                 "FlwCamLerpSpeed": 5, "RotCamLerpSpeed": 120, "ZLerpSpeed": 1.5, "LerpZValue": True,
                 "NormalStatepos": [0, 4.2, -7.5], "NormalStateRot": [0, 1.2, 0],
                 "LeftActionStatepos": [-5.6, 16.7, -17], "LeftActionStateRot": [-6, 1.2, 4.3],
                 "RightActionStatepos": [5.6, 16.7, -17], "RightActionStateRot": [6, 1.2, 4.3],
                 "ActionFieldOfView": 40,
                 "PortraitLeftActionStatepos": [-6.1, 24, -11.8], "PortraitLeftActionStateRot": [-6.1, -3.6, 15.7],
                 "PortraitRightActionStatepos": [6.1, 24, -11.8], "PortraitRightActionStateRot": [6.1, -3.6, 15.7],
                 "PortraitFieldOfView": 75}}]},
        {"name": "Sun", "rotation": [50, 30, 0], "components": [{"type": "Light", "fields": {"intensity": 1.1}}]},
        {"name": "InterfaceController", "components": [{"type": "Zelk_InterfaceController", "fields": {
            "MainMenu": MENU, "PlayerSelection": SELECT, "GamePlay": PLAY}}]},
    ]
    # The riders stand in the scene itself: they all throw at the scene's one landing marker.
    for r in RIDERS:
        rider = rider_node(r)
        if r is not RIDERS[0]:
            rider["active"] = False
        objects.append(rider)
    # A plain scene object, so the riders and the pad can refer to it; the look is the template.
    objects.append({"name": "LandPoint", "position": [-9, 0, 7], "active": False,
                    "components": [{"type": "MoveLandPoint"}],
                    "children": [{"template": "Prefabs/Props/LandingMarker"}]})
    objects.append(node("Canvas", {}, [{"type": "Canvas", "fields": CANVAS_FIELDS}],
                        [main_menu(), player_selection(), game_play()]))
    objects.append(menu_dialogs())
    write("Scenes/GamePlay.json", {"objects": objects})


if __name__ == "__main__":
    templates()
    splash()
    gameplay_scene()
