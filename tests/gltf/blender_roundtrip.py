# Takes a .glb through Blender as a modder does: imports it, makes the edits
# asked for, and exports it again as .glb with the custom properties (extras).
# Run: blender -b --factory-startup --python-exit-code 1 --python blender_roundtrip.py -- IN.glb OUT.glb [EDIT ...]
# Edits:
#   move:NODE:X,Y,Z        the object's location (glTF axes: +Y up)
#   nudge:NODE:X,Y,Z       the object moved by X, Y, Z from where it stands, in its parent's space
#   colour:LIGHT:R,G,B     a light's colour
#   delete:OBJECT          an object taken out of the scene, with its copies of other levels (OBJECT.001, ...)
#   level:OBJECT:NEWNAME   a copy of a mesh object as NEWNAME (a name ending in _LOD3 adds a level)
#   image:IMAGE:R,G,B      the image's pixels replaced by a gradient over R, G, B (0..1)
#   scratch                (no IN.glb: "-") a scene made from nothing: empties, meshes, a material
#                          with an image, lights
import sys

import bpy
import numpy

if "bool" not in vars(numpy):  # Blender 3.4's glTF importer uses numpy.bool, gone from numpy 1.24
    numpy.bool = bool


def empty_the_file():
    for collection in (bpy.data.objects, bpy.data.meshes, bpy.data.materials, bpy.data.images,
                       bpy.data.lights, bpy.data.cameras):
        for item in list(collection):
            collection.remove(item)


def numbers(text):
    return [float(v) for v in text.split(",")]


def gradient_image(name, width, height, rgb):
    image = bpy.data.images.new(name, width, height, alpha=False)
    pixels = []
    for y in range(height):
        for x in range(width):
            t = (x + y) / float(width + height)
            pixels += [rgb[0] * t, rgb[1] * (1 - t), rgb[2], 1.0]
    image.pixels = pixels
    image.pack()
    return image


def scratch_scene():
    root = bpy.data.objects.new("Root", None)
    bpy.context.scene.collection.objects.link(root)
    hull = bpy.data.objects.new("Hull", None)
    hull.parent = root
    hull.location = (0, 0, 2)
    bpy.context.scene.collection.objects.link(hull)
    material = bpy.data.materials.new("Paint")
    material.use_nodes = True
    texture = material.node_tree.nodes.new("ShaderNodeTexImage")
    texture.image = gradient_image("Paint", 64, 64, (0.8, 0.6, 0.2))
    bsdf = material.node_tree.nodes["Principled BSDF"]
    material.node_tree.links.new(texture.outputs["Color"], bsdf.inputs["Base Color"])
    for name, size in (("Body", 2.0), ("Body_LOD1", 1.0)):
        bpy.ops.mesh.primitive_cube_add(size=size)
        cube = bpy.context.active_object
        cube.name = name
        cube.data.materials.append(material)
        cube.parent = hull
    for name, colour, place in (("nl1", (1, 0, 0), (1, 0, 3)), ("nl2", (0, 1, 0), (-1, 0, 3))):
        light = bpy.data.objects.new(name, bpy.data.lights.new(name, "POINT"))
        light.data.color = colour
        light.parent = hull
        light.location = place
        bpy.context.scene.collection.objects.link(light)


args = sys.argv[sys.argv.index("--") + 1:]
source, target, edits = args[0], args[1], args[2:]
empty_the_file()
if source != "-":
    if bpy.ops.import_scene.gltf(filepath=source) != {"FINISHED"}:
        raise SystemExit("the import of " + source + " failed")
for edit in edits:
    parts = edit.split(":")
    if parts[0] == "scratch":
        scratch_scene()
    elif parts[0] == "move":
        x, y, z = numbers(parts[2])
        bpy.data.objects[parts[1]].location = (x, -z, y)  # glTF's +Y up is Blender's +Z
    elif parts[0] == "nudge":
        x, y, z = numbers(parts[2])
        location = bpy.data.objects[parts[1]].location
        bpy.data.objects[parts[1]].location = (location[0] + x, location[1] - z, location[2] + y)
    elif parts[0] == "colour":
        bpy.data.lights[parts[1]].color = numbers(parts[2])
    elif parts[0] == "delete":
        for o in [o for o in bpy.data.objects if o.name == parts[1] or o.name.rsplit(".", 1)[0] == parts[1]]:
            bpy.data.objects.remove(o)
    elif parts[0] == "level":
        original = bpy.data.objects[parts[1]]
        copy = original.copy()
        copy.data = original.data.copy()
        copy.name = parts[2]
        for collection in original.users_collection:
            collection.objects.link(copy)
    elif parts[0] == "image":
        image = bpy.data.images[parts[1]]
        width, height = image.size
        new = gradient_image(parts[1] + " new", width, height, numbers(parts[2]))
        image.pixels = new.pixels[:]
        image.pack()
    else:
        raise SystemExit("unknown edit " + edit)
# A target ending in .gltf is written as JSON with its buffer and images in files beside it.
form = "GLTF_SEPARATE" if target.endswith(".gltf") else "GLB"
if bpy.ops.export_scene.gltf(filepath=target, export_format=form, export_extras=True, export_lights=True,
                             export_apply=False) != {"FINISHED"}:
    raise SystemExit("the export to " + target + " failed")
