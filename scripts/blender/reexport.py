# Run by Blender: blender -b --factory-startup --python reexport.py --
# <in.glb|in.gltf> <out.gltf>... (pairs). Imports each file and exports it
# again as .gltf with custom properties and punctual lights, as a modder
# would after editing it.
import sys

import numpy as np

# Blender 3.4's glTF add-on still uses numpy.bool, which NumPy 1.24 removed.
if not hasattr(np, "bool"):
    np.bool = bool

import bpy

args = sys.argv[sys.argv.index("--") + 1:]
for source, target in zip(args[0::2], args[1::2]):
    bpy.ops.wm.read_factory_settings(use_empty=True)
    bpy.ops.import_scene.gltf(filepath=source)
    bpy.ops.export_scene.gltf(filepath=target, export_format="GLTF_SEPARATE", export_extras=True,
                              export_lights=True)
