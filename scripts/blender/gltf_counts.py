# Counts of a glTF export and of the source it came from (read from the
# exact values in extras), for comparing with what Blender imports:
#   python3 gltf_counts.py <file.glb|file.gltf>...
# prints per file:
#   GLTF <file> nodes=N meshes=N materials=N joints=N animations=N lights=N
#   SOURCE <file> <what the model or clip set holds>
import json
import struct
import sys


def document(path):
    data = open(path, "rb").read()
    if data[:4] == b"glTF":
        length = struct.unpack_from("<I", data, 12)[0]
        return json.loads(data[20:20 + length])
    return json.loads(data)


def t3di(obj):
    return obj.get("extras", {}).get("t3di", {})


for path in sys.argv[1:]:
    g = document(path)
    joints = sum(len(s["joints"]) for s in g.get("skins", []))
    lights = len(g.get("extensions", {}).get("KHR_lights_punctual", {}).get("lights", []))
    print(f"GLTF {path} nodes={len(g.get('nodes', []))} meshes={len(g.get('meshes', []))} "
          f"materials={len(g.get('materials', []))} joints={joints} "
          f"animations={len(g.get('animations', []))} lights={lights}")
    scene = t3di(g["scenes"][0])
    if "model" in scene:
        m = scene["model"]
        parts = sum(t3di(n)["part_count"] for n in g["nodes"] if "level" in t3di(n))
        print(f"SOURCE {path} levels={m['lod_count']} parts={parts} materials={m['material_count']} "
              f"lights={m['light_count']} user_points={m['user_point_count']} "
              f"occluders={m['occ_record_count']} skinned={m['mesh_type'] == 2}")
    else:
        clips = scene.get("clips", [])
        rows = scene.get("table", {}).get("rows", [])
        variants = sum(len(r["variants"]) for r in rows) if rows else len(clips)
        bones = len(clips[0]["bones"]["names"]) if clips else 0
        print(f"SOURCE {path} clips={len(clips)} table_variants={variants} skeleton_bones={bones}")
