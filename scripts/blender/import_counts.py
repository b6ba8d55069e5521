# Run by Blender: blender -b --factory-startup --python import_counts.py --
# <file.glb|file.gltf>... Imports each file into an empty scene with the
# glTF add-on and prints one line of counts per file:
#   <file> objects=N empties=N meshes=N materials=N joints=N animations=N
# where joints are the bones of all armatures and animations the actions.
import sys

import numpy as np

# Blender 3.4's glTF add-on still uses numpy.bool, which NumPy 1.24 removed.
if not hasattr(np, "bool"):
    np.bool = bool

import bpy


def counts(path):
    bpy.ops.wm.read_factory_settings(use_empty=True)
    result = bpy.ops.import_scene.gltf(filepath=path)
    if "FINISHED" not in result:
        return None
    objects = list(bpy.data.objects)
    return {
        "objects": len(objects),
        "empties": sum(1 for o in objects if o.type == "EMPTY"),
        "meshes": len(bpy.data.meshes),
        "materials": len(bpy.data.materials),
        "joints": sum(len(a.bones) for a in bpy.data.armatures),
        "animations": len(bpy.data.actions),
        "lights": len(bpy.data.lights),
    }


files = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
failed = 0
for path in files:
    try:
        c = counts(path)
    except Exception as error:  # the add-on's own failure, reported per file
        c = None
        print(f"{path} import failed: {error}")
    if c is None:
        failed += 1
        print(f"BLENDER {path} failed")
        continue
    print("BLENDER " + path + " " + " ".join(f"{k}={v}" for k, v in c.items()))
sys.exit(1 if failed else 0)
