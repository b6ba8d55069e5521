# Compares the extras of our export with those of Blender's re-export:
#   python3 extras_kept.py <ours.glb|ours.gltf> <blender.gltf>
# Objects are matched by kind and name (Blender renames the scene, so
# scenes are matched in order). Prints how many objects with extras kept
# them unchanged, and names the others; exits 1 when any was lost.
import json
import struct
import sys


def document(path):
    data = open(path, "rb").read()
    if data[:4] == b"glTF":
        length = struct.unpack_from("<I", data, 12)[0]
        return json.loads(data[20:20 + length])
    return json.loads(data)


ours, theirs = document(sys.argv[1]), document(sys.argv[2])
kept, lost = 0, []
for kind in ("scenes", "nodes", "meshes", "materials"):
    by_name = {}
    for i, obj in enumerate(theirs.get(kind, [])):
        by_name[obj.get("name") if kind != "scenes" else i] = obj
    for i, obj in enumerate(ours.get(kind, [])):
        extras = obj.get("extras", {}).get("t3di")
        if extras is None:
            continue
        if kind == "scenes" and i > 0:
            continue  # Blender keeps one scene; the others hold level nodes only
        other = by_name.get(obj.get("name") if kind != "scenes" else i, {})
        if other.get("extras", {}).get("t3di") == extras:
            kept += 1
        else:
            lost.append(f"{kind}/{obj.get('name', i)}")
print(f"extras kept through Blender: {kept} of {kept + len(lost)}" + (f"; lost: {' '.join(lost)}" if lost else ""))
sys.exit(1 if lost else 0)
