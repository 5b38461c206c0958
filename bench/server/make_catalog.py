#!/usr/bin/env python3
"""make_catalog.py DEV_CATALOG OUT PROJECTS: the development catalogue plus PROJECTS more
projects (ids from 2000), each with its placements, ad ids, three promoted games and their
lines; the creatives stay the development ones. Writes OUT/requests.txt too: the five posts
of one game start for every project (the start-up mix)."""
import json, os, shutil, sys

dev, out, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
if os.path.exists(out):
    shutil.rmtree(out)
shutil.copytree(dev, out, ignore=shutil.ignore_patterns("*.sh", "*.md"))
load = lambda name: json.load(open(os.path.join(out, name)))
projects, placements, adids = load("projects.json"), load("placements.json"), load("adids.json")
promotions, texts = load("promotions.json"), load("promotexts.json")
template = projects["Projects"][0]
signature = template["Signature"]
first = 2000
for i in range(count):
    pid = first + i
    p = json.loads(json.dumps(template))
    p["ProjectId"], p["Name"] = pid, "Bench Game %d" % pid
    p["StoreLinks"] = {k: v + ".b%d" % pid for k, v in template["StoreLinks"].items()}
    projects["Projects"].append(p)
    placements[str(pid)] = placements["1001"]
    adids[str(pid)] = adids["1001"]
    promotions[str(pid)] = [first + (i + k) % count for k in (1, 2, 3)] + [1002]
    texts.append({"Project": pid, "PromoMessage": "Play Bench Game %d today!" % pid})
for name, doc in (("projects.json", projects), ("placements.json", placements), ("adids.json", adids),
                  ("promotions.json", promotions), ("promotexts.json", texts)):
    json.dump(doc, open(os.path.join(out, name), "w"))
with open(os.path.join(out, "requests.txt"), "w") as f:
    for p in projects["Projects"]:
        pid, sig = p["ProjectId"], p["Signature"]
        promoted = promotions.get(str(pid), [1002, 1003])
        f.write("POST /zelk/fetchproject.php ProjectId=%d&Signature=%s&Version=1.0.0&Platform=Google\n" % (pid, sig))
        f.write("POST /zelk/fetchadplacements.php ProjectId=%d&Signature=%s&Platform=Google\n" % (pid, sig))
        f.write("POST /cw/fetchServerAdIds.php Signature=%s&ProjectId=%d&Platform=Google\n" % (sig, pid))
        f.write("POST /marloads/scripts/fetchcpproject.php ProjectId=%d&Signature=%s&Platform=Google&Brand=Ferngate&Category=Arcade\n" % (pid, sig))
        ids = "&".join("ProjectId%d=%d" % (k + 1, v) for k, v in enumerate(promoted))
        f.write("POST /marloads/scripts/fetchcpadurl.php %s&Signature=%s&Platform=Google&Count=%d\n" % (ids, sig, len(promoted)))
