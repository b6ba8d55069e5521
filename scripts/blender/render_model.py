# Run by Blender: blender -b --factory-startup --python render_model.py --
# <in.glb> <out.png>. Imports a model export and renders what a viewer
# shows by default, level of detail 0 (collision, occluders and the other
# levels hidden), with Cycles on the CPU, denoising off.
import sys

import numpy as np

# Blender 3.4's glTF add-on still uses numpy.bool, which NumPy 1.24 removed.
if not hasattr(np, "bool"):
    np.bool = bool

import bpy
from mathutils import Vector

source, target = sys.argv[sys.argv.index("--") + 1:][:2]
bpy.ops.wm.read_factory_settings(use_empty=True)
bpy.ops.import_scene.gltf(filepath=source)
scene = bpy.context.scene

shown = []
for obj in scene.objects:
    if obj.type == "MESH":
        visible = obj.name.startswith("lod0_")
        obj.hide_render = not visible
        if visible:
            shown.append(obj)
    elif obj.type == "LIGHT":
        obj.hide_render = True

# Frame the shown meshes from the front left, a little above.
corners = [obj.matrix_world @ Vector(c) for obj in shown for c in obj.bound_box]
low = Vector((min(c.x for c in corners), min(c.y for c in corners), min(c.z for c in corners)))
high = Vector((max(c.x for c in corners), max(c.y for c in corners), max(c.z for c in corners)))
centre = (low + high) / 2
size = max((high - low).length, 0.1)

camera_data = bpy.data.cameras.new("camera")
camera_data.lens = 50
camera = bpy.data.objects.new("camera", camera_data)
scene.collection.objects.link(camera)
camera.location = centre + Vector((-1.0, -1.6, 0.8)).normalized() * size * 1.9
camera.rotation_euler = (centre - camera.location).to_track_quat("-Z", "Y").to_euler()
scene.camera = camera

sun_data = bpy.data.lights.new("sun", "SUN")
sun_data.energy = 3.5
sun = bpy.data.objects.new("sun", sun_data)
sun.rotation_euler = (0.7, 0.2, -0.6)
scene.collection.objects.link(sun)

floor = bpy.data.meshes.new("floor")
floor.from_pydata([(-1, -1, 0), (1, -1, 0), (1, 1, 0), (-1, 1, 0)], [], [(0, 1, 2, 3)])
floor_object = bpy.data.objects.new("floor", floor)
floor_object.scale = (size * 3, size * 3, 1)
floor_object.location = (centre.x, centre.y, low.z)
scene.collection.objects.link(floor_object)

world = bpy.data.worlds.new("world")
world.use_nodes = True
world.node_tree.nodes["Background"].inputs[0].default_value = (0.55, 0.6, 0.68, 1)
world.node_tree.nodes["Background"].inputs[1].default_value = 0.6
scene.world = world

scene.render.engine = "CYCLES"
scene.cycles.device = "CPU"
scene.cycles.samples = 128
scene.cycles.use_denoising = False
scene.render.resolution_x = 400
scene.render.resolution_y = 300
scene.render.film_transparent = False
scene.render.image_settings.file_format = "PNG"
scene.render.image_settings.compression = 100
scene.render.filepath = target
bpy.ops.render.render(write_still=True)
