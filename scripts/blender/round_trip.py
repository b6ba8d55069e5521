# Run by Blender: blender -b --factory-startup --python round_trip.py --
# <in.glb> <out.glb> [<in.glb> <out.glb>]... Imports each file into an
# empty scene with the glTF add-on and exports it again with custom
# properties and punctual lights on, as a modder's edit would. Prints
# "ROUNDTRIP <in> ok" or "ROUNDTRIP <in> failed" per file.
import sys

import numpy as np

# Blender 3.4's glTF add-on still uses numpy.bool, which NumPy 1.24 removed.
if not hasattr(np, "bool"):
    np.bool = bool

import bpy


def round_trip(source, target):
    bpy.ops.wm.read_factory_settings(use_empty=True)
    if "FINISHED" not in bpy.ops.import_scene.gltf(filepath=source):
        return False
    result = bpy.ops.export_scene.gltf(filepath=target, export_extras=True, export_lights=True)
    return "FINISHED" in result


args = sys.argv[sys.argv.index("--") + 1:]
for source, target in zip(args[0::2], args[1::2]):
    try:
        ok = round_trip(source, target)
    except Exception as error:  # the add-on raises on files it cannot take
        print("ROUNDTRIP", source, "error:", error)
        ok = False
    print("ROUNDTRIP", source, "ok" if ok else "failed")
