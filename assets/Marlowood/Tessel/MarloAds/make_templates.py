#!/usr/bin/env python3
"""Writes the fourteen cross-promotion view templates (seven views, two orientations).

Run from anywhere: python3 make_templates.py. Every view component sits on the "Ad" panel
below a screen-overlay canvas root; element references are paths from the root.
"""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
SPRITES = "Marlowood/Tessel/MarloAds/Sprites/"
GREEN = "#2EAD4B"
DARK = "#1E2430"
WHITE = "#FFFFFF"


def rect(anchor_min, anchor_max, pos=(0, 0), size=(0, 0), pivot=(0.5, 0.5)):
    return {"anchorMin": list(anchor_min), "anchorMax": list(anchor_max), "pivot": list(pivot),
            "anchoredPosition": list(pos), "sizeDelta": list(size)}


def at(anchor, pos, size, pivot=None):
    return rect(anchor, anchor, pos, size, pivot or anchor)


STRETCH = rect((0, 0), (1, 1))


def node(name, r, components=None, children=None, active=True):
    n = {"name": name, "rect": r, "components": components or [], "children": children or []}
    if not active:
        n["active"] = False
    return n


def image(color=WHITE, sprite=None, raycast=True, **extra):
    fields = {"color": color, "raycastTarget": raycast}
    if sprite:
        fields["sprite"] = SPRITES + sprite
    fields.update(extra)
    return {"type": "Image", "fields": fields}


def raw(color=WHITE, raycast=False):
    return {"type": "RawImage", "fields": {"color": color, "raycastTarget": raycast}}


def text(value, size, color=DARK, align="MiddleLeft"):
    return {"type": "Text", "fields": {"text": value, "fontSize": size, "color": color, "alignment": align,
                                        "raycastTarget": False}}


def button(label, r, color=GREEN, size=24, calls=None, name="DownloadBtn", sprite=None):
    comps = [image(color, sprite), {"type": "Button", "fields": {"onClick": {"calls": calls or []}}}]
    return node(name, r, comps, [node("Label", STRETCH, [text(label, size, WHITE, "MiddleCenter")])])


def stars(name_prefix, anchor, pos, width):
    """Grey stars with the gold fill over them, and the review count beside."""
    h = width / 5
    return [
        node("RateStars", at(anchor, pos, (width, h)), [image("#FFFFFF", "StarsEmpty.png", False)], [
            node("RateStarsFill", STRETCH, [image("#FFFFFF", "Stars.png", False, type="Filled",
                                                   fillMethod="Horizontal", fillAmount=0.9)]),
        ]),
        node("RateStarsValue", at(anchor, (pos[0] + width + 8, pos[1]), (140, h)), [text("(0.0K)", int(h * 0.7))]),
    ]


def ring(name="CloseFill"):
    return node(name, STRETCH, [image("#FFFFFF66", "Circle.png", False, type="Filled",
                                      fillMethod="Radial360", fillAmount=0)])


def close_button(r, with_fill):
    return node("CloseBtn", r, [image("#000000AA", "Circle.png"),
                                {"type": "Button", "fields": {"onClick": {"calls": []}}}],
                ([ring()] if with_fill else []) +
                [node("Label", STRETCH, [text("X", int(r["sizeDelta"][1] * 0.55), WHITE, "MiddleCenter")])])


def canvas_root(name, portrait, order, ad):
    ref = [720, 1280] if portrait else [1280, 720]
    return {"object": node(name, STRETCH, [
        {"type": "Canvas", "fields": {"sortingOrder": order, "scaleWithScreenSize": True,
                                      "referenceResolution": ref, "matchWidthOrHeight": 0.5}}], [ad])}


def refs(root, names):
    return {k: f"{root}/Ad/{v}" for k, v in names.items()}


def video_player():
    return {"type": "VideoPlayer", "fields": {"playOnEnable": False, "isLooping": False}}


# ---- the seven views --------------------------------------------------------------------------

def icon_ad(portrait):
    root = "IconAd"
    anchor = (0, 0.5)
    ad = node("Ad", at(anchor, (24, 0 if not portrait else 200), (220, 300)), [
        image("#FFFFFFF0"),
        {"type": "MarloAdsIcon", "fields": {"Components": refs(root, {
            "Name": "Name", "Icon": "Icon", "RateStarsFill": "RateStars/RateStarsFill",
            "RateStarsValue": "RateStarsValue", "DownloadBtn": "DownloadBtn"})}},
    ], [
        node("Icon", at((0.5, 1), (0, -14), (150, 150), (0.5, 1)), [raw()]),
        node("Name", at((0.5, 1), (0, -170), (200, 34), (0.5, 1)), [text("Game", 22, DARK, "MiddleCenter")]),
        *stars(root, (0, 1), (12, -208), 110),
        button("INSTALL", at((0.5, 0), (0, 12), (190, 46), (0.5, 0)), size=22),
    ])
    return canvas_root(root, portrait, 500, ad)


def banner_ad(portrait):
    root = "BannerAd"
    height = 130 if portrait else 110
    ad = node("Ad", rect((0, 0), (1, 0), (0, 0), (0, height), (0.5, 0)), [
        image("#FFFFFFF5"),
        {"type": "MarloAdsBanner", "fields": {"Components": refs(root, {
            "Name": "Name", "PromoText": "PromoText", "Icon": "Icon",
            "RateStarsFill": "RateStars/RateStarsFill", "RateStarsValue": "RateStarsValue",
            "DownloadBtn": "DownloadBtn"})}},
    ], [
        node("Icon", at((0, 0.5), (12, 0), (height - 20, height - 20), (0, 0.5)), [raw()]),
        node("Name", at((0, 1), (height + 4, -8), (420, 34), (0, 1)), [text("Game", 26)]),
        node("PromoText", at((0, 1), (height + 4, -42), (440 if portrait else 620, 30), (0, 1)),
             [text("", 19, "#4A5060")]),
        *stars(root, (0, 0), (height + 4, 10), 120),
        button("INSTALL", at((1, 0.5), (-56, 0), (170, 56), (1, 0.5)), size=24),
        node("CloseBtn", at((1, 1), (-6, -6), (36, 36), (1, 1)), [
            image("#00000088", "Circle.png"),
            {"type": "Button", "fields": {"onClick": {"calls": [
                {"target": f"{root}/Ad", "component": "MarloAdsBanner", "method": "CloseInterstitial"}]}}}],
             [node("Label", STRETCH, [text("X", 20, WHITE, "MiddleCenter")])]),
    ])
    return canvas_root(root, portrait, 510, ad)


def interstitial_frame(root, portrait, view, extra_refs, media_children, extra_children,
                       fill_path="CloseBtn/CloseFill"):
    """Full-screen ad: blurred background, the creative, a header with icon, name and rating,
    the promotional line, the download button and the close button."""
    names = {"Name": "Header/Name", "PromoText": "PromoText", "Icon": "Header/Icon", "AdBG": "AdBG",
             "AdImage": "Media/AdImage", "RateStarsFill": "Header/RateStars/RateStarsFill",
             "RateStarsValue": "Header/RateStarsValue", "CloseBtn": "CloseBtn",
             "CloseFill": fill_path, "DownloadBtn": "DownloadBtn"}
    fields = {"Components": refs(root, names)}
    fields.update(extra_refs)
    media_size = (660, 660) if portrait else (800, 450)
    media_pos = (0, 80) if portrait else (-180, 20)
    header_size = (660, 150) if portrait else (340, 300)
    header_pos = (0, -60) if portrait else (-24, 60)
    header_anchor = (0.5, 1) if portrait else (1, 0.5)
    ad = node("Ad", STRETCH, [image("#101418F0"), {"type": view, "fields": fields}] + media_children["components"], [
        # The creative behind everything stays clear (the view still gives it the picture):
        # stretched to the screen without a blur, its large letters showed as stray text
        # between the creative and the header.
        node("AdBG", STRETCH, [raw("#FFFFFF00")]),
        node("Media", at((0.5, 0.5), media_pos, media_size), [image("#000000")], [
            node("AdImage", STRETCH, [raw()]),
            *media_children["children"],
        ]),
        node("Header", at(header_anchor, header_pos, header_size, (0.5, 1) if portrait else (1, 0.5)),
             [image("#FFFFFFF0")], [
            node("Icon", at((0, 1), (14, -14), (120, 120), (0, 1)), [raw()]),
            node("Name", at((0, 1), (148, -18), (header_size[0] - 160, 40), (0, 1)), [text("Game", 30)]),
            # Beside the icon when the header is wide, below it when it is tall.
            *stars(root, (0, 1), (148, -70) if portrait else (14, -150), 150),
        ]),
        node("PromoText", at((0.5, 0), (0, 150 if portrait else 110), (640 if portrait else 1100, 44), (0.5, 0)),
             [text("", 26, WHITE, "MiddleCenter")]),
        button("DOWNLOAD", at((0.5, 0), (0, 40 if portrait else 24), (420, 84), (0.5, 0)), size=34),
        *extra_children,
        close_button(at((1, 1), (-20, -20), (64, 64), (1, 1)), fill_path.startswith("CloseBtn/")),
    ])
    return canvas_root(root, portrait, 600, ad)


def interstitial_ad(portrait):
    return interstitial_frame("InterstitialAd", portrait, "MarloAdsInterstitial", {},
                              {"components": [], "children": []}, [])


def interstitial_video_ad(portrait):
    root = "InterstitialVideoAd"
    media = {"components": [video_player()], "children": [
        node("LoaderPanel", STRETCH, [image("#000000E0")], [
            node("Label", STRETCH, [text("Loading...", 30, WHITE, "MiddleCenter")])]),
        button("REPLAY", at((0.5, 0.5), (0, 0), (220, 70)), color="#3A7BD5", size=28, name="ReplayButton",
               calls=[{"target": f"{root}/Ad", "component": "MarloAdsInterstitialVideo", "method": "ReplayVideo"}]),
    ]}
    # The ring and the countdown show the time left; the close button appears beside them.
    timer = node("TimerRing", at((1, 1), (-100, -20), (64, 64), (1, 1)), [image("#000000AA", "Circle.png", False)], [
        ring(), node("VideoTimer", STRETCH, [text("", 28, WHITE, "MiddleCenter")])])
    extra = {"LoaderPanel": f"{root}/Ad/Media/LoaderPanel", "ReplayButton": f"{root}/Ad/Media/ReplayButton",
             "VideoTimer": f"{root}/Ad/TimerRing/VideoTimer"}
    return interstitial_frame(root, portrait, "MarloAdsInterstitialVideo", extra, media, [timer],
                              fill_path="TimerRing/CloseFill")


def video_ad(portrait):
    root = "VideoAd"
    size = (400, 270) if not portrait else (440, 300)
    anchor = (1, 0.5) if not portrait else (0.5, 0)
    pos = (-24, 0) if not portrait else (0, 160)
    # Until the video has its first picture the surface is off and the tile says so, under
    # the game's name, rather than showing black.
    ad = node("Ad", at(anchor, pos, size), [
        image("#2A3140"), video_player(),
        {"type": "MarloAdsVideo", "fields": {"AppName": f"{root}/Ad/Bar/AppName", "Surface": f"{root}/Ad/Surface"}},
    ], [
        node("Waiting", rect((0, 0), (1, 1), (0, 25), (0, -50)), [text("Video loading...", 22, WHITE, "MiddleCenter")]),
        node("Surface", rect((0, 0), (1, 1), (0, 25), (0, -50)), [raw()]),
        node("Bar", rect((0, 0), (1, 0), (0, 0), (0, 50), (0.5, 0)), [image("#FFFFFFF0")], [
            node("AppName", rect((0, 0), (1, 1), (12, 0), (-160, 0), (0, 0.5)), [text("Game", 22)]),
            button("INSTALL", at((1, 0.5), (-6, 0), (130, 40), (1, 0.5)), size=20),
        ]),
    ])
    return canvas_root(root, portrait, 520, ad)


def native_card(root, portrait, view, with_video):
    size = (600, 520) if portrait else (520, 460)
    names = {"Name": "Name", "PromoText": "PromoText", "Icon": "Icon", "AdImage": "Media/AdImage",
             "RateStarsFill": "RateStars/RateStarsFill", "RateStarsValue": "RateStarsValue",
             "DownloadBtn": "DownloadBtn"}
    fields = {"Components": refs(root, names)}
    comps = [image("#FFFFFFF5")]
    media_children = []
    if with_video:
        comps.append(video_player())
        fields["LoaderPanel"] = f"{root}/Ad/Media/LoaderPanel"
        media_children.append(node("LoaderPanel", STRETCH, [image("#000000E0")], [
            node("Label", STRETCH, [text("Loading...", 26, WHITE, "MiddleCenter")])]))
    comps.append({"type": view, "fields": fields})
    media_h = size[1] - 200
    ad = node("Ad", at((0.5, 0.5), (0, 0), size), comps, [
        node("Media", rect((0, 1), (1, 1), (0, -12), (-24, media_h), (0.5, 1)), [image("#000000")],
             [node("AdImage", STRETCH, [raw()]), *media_children]),
        node("Icon", at((0, 0), (14, 76), (100, 100), (0, 0)), [raw()]),
        node("Name", at((0, 0), (126, 140), (300, 36), (0, 0)), [text("Game", 26)]),
        node("PromoText", at((0, 0), (126, 108), (size[0] - 140, 30), (0, 0)), [text("", 19, "#4A5060")]),
        *stars(root, (0, 0), (126, 80), 110),
        node("AdLabel", at((1, 1), (-18, -18), (44, 24), (1, 1)), [image("#FFC107")],
             [node("Label", STRETCH, [text("AD", 16, DARK, "MiddleCenter")])]),
        button("INSTALL", rect((0, 0), (1, 0), (0, 12), (-28, 54), (0.5, 0)), size=26),
    ])
    return canvas_root(root, portrait, 520, ad)


def native_ad(portrait):
    return native_card("NativeAd", portrait, "MarloAdsNative", False)


def native_video_ad(portrait):
    return native_card("NativeVideoAd", portrait, "MarloAdsNativeVideo", True)


VIEWS = {"IconAd": icon_ad, "BannerAd": banner_ad, "InterstitialAd": interstitial_ad,
         "InterstitialVideoAd": interstitial_video_ad, "VideoAd": video_ad, "NativeAd": native_ad,
         "NativeVideoAd": native_video_ad}

if __name__ == "__main__":
    for orientation in ("Landscape", "Portrait"):
        folder = os.path.join(HERE, "Prefabs", orientation)
        os.makedirs(folder, exist_ok=True)
        for name, build in VIEWS.items():
            with open(os.path.join(folder, name + ".json"), "w") as out:
                json.dump(build(orientation == "Portrait"), out, indent=2)
                out.write("\n")
