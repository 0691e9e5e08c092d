# Renders a .glb file as Blender imports it, without a display:
#   blender -b --factory-startup --python-exit-code 1 --python render.py -- \
#       FILE.glb OUT.png [--view three-quarter|front|back|left|right|top|bottom]
#       [--size WxH] [--samples N] [--distance D] [--points] [--helpers]
#       [--view centre --look X,Y,Z --lens MM]
# --points draws a small sphere at every marker, dock path point, engine
# shape and burn point and navigation light (a colour per kind), to check
# where they stand against the hull; --helpers also shows the glow,
# collision and bounded-part meshes, which are hidden otherwise.
# --view centre puts the camera at the origin, looking along --look (Blender's
# axes; default -Y, the model's front), as a background is seen in the game;
# the star fields' points (which Blender does not render) are drawn as small
# squares in their colours facing the camera.
import math
import sys

import bpy
import numpy
from mathutils import Vector

if "bool" not in vars(numpy):  # Blender 3.4's glTF importer uses numpy.bool, gone from numpy 1.24
    numpy.bool = bool

args = sys.argv[sys.argv.index("--") + 1:]
source, target = args[0], args[1]


def option(name, default):
    return args[args.index(name) + 1] if name in args else default


view = option("--view", "three-quarter")
width, height = (int(v) for v in option("--size", "960x720").split("x"))

for ob in list(bpy.data.objects):
    bpy.data.objects.remove(ob, do_unlink=True)
if bpy.ops.import_scene.gltf(filepath=source) != {"FINISHED"}:
    raise SystemExit("import failed")


def kind(ob):
    return ob.get("hod") if isinstance(ob.get("hod"), str) else None


hidden = {"COLD", "BSRM", "GLOW"}
scene = bpy.context.scene
for ob in scene.objects:
    if ob.type == "MESH" and kind(ob) in hidden and "--helpers" not in args:
        ob.hide_render = True

meshes = [ob for ob in scene.objects if ob.type == "MESH" and not ob.hide_render]
corners = [ob.matrix_world @ Vector(c) for ob in meshes for c in ob.bound_box] or [Vector((0, 0, 0))]
if "--points" in args:  # the points in the picture too
    corners += [ob.matrix_world.translation for ob in scene.objects if ob.type in ("EMPTY", "LIGHT")]
low = Vector([min(c[i] for c in corners) for i in range(3)])
high = Vector([max(c[i] for c in corners) for i in range(3)])
centre = (low + high) / 2
size = max((high - low).length, 1e-3)

if "--points" in args:
    colours = {"MRKR": (1, 0.1, 0.1, 1), "DOCK point": (0.1, 0.4, 1, 1), "ETSH": (1, 0.8, 0, 1),
               "BURN": (1, 0.4, 0, 1), "NAVL": (0, 1, 0.2, 1)}
    materials = {}
    for name, colour in colours.items():
        m = bpy.data.materials.new("points " + name)
        m.diffuse_color = colour
        materials[name] = m
    for ob in list(scene.objects):
        parent_kind = kind(ob.parent) if ob.parent else None
        k = kind(ob)
        if ob.type == "LIGHT":
            k = "NAVL"
        elif k is None and parent_kind in ("ETSH", "BURN"):
            k = parent_kind
        if k not in materials:
            continue
        bpy.ops.mesh.primitive_uv_sphere_add(radius=size * 0.008, location=ob.matrix_world.translation)
        bpy.context.active_object.data.materials.append(materials[k])

def stars_as_squares():
    # A point-only mesh (a POINTS primitive) becomes one square per point, in its colour, glowing.
    for ob in list(scene.objects):
        if ob.type != "MESH" or len(ob.data.polygons) > 0 or len(ob.data.vertices) == 0:
            continue
        colours = ob.data.color_attributes[0].data if len(ob.data.color_attributes) else None
        verts, faces, cols = [], [], []
        for i, v in enumerate(ob.data.vertices):
            p = ob.matrix_world @ v.co
            d = p.normalized()
            u = d.cross(Vector((0, 0, 1)) if abs(d.z) < 0.9 else Vector((1, 0, 0))).normalized()
            w = d.cross(u).normalized()
            h = p.length * 0.004
            base = len(verts)
            verts += [p + h * (a * u + b * w) for a, b in ((-1, -1), (1, -1), (1, 1), (-1, 1))]
            faces.append((base, base + 1, base + 2, base + 3))
            c = colours[i].color if colours else (1, 1, 1, 1)
            cols += [tuple(c)] * 4
        mesh = bpy.data.meshes.new(ob.name + " squares")
        mesh.from_pydata([tuple(v) for v in verts], [], faces)
        attr = mesh.color_attributes.new("stars", "FLOAT_COLOR", "POINT")
        for i, c in enumerate(cols):
            attr.data[i].color = c
        m = bpy.data.materials.new(ob.name + " glow")
        m.use_nodes = True
        nodes = m.node_tree.nodes
        nodes.clear()
        out = nodes.new("ShaderNodeOutputMaterial")
        emit = nodes.new("ShaderNodeEmission")
        attribute = nodes.new("ShaderNodeVertexColor")
        attribute.layer_name = "stars"
        m.node_tree.links.new(attribute.outputs["Color"], emit.inputs["Color"])
        emit.inputs["Strength"].default_value = 1.0
        m.node_tree.links.new(emit.outputs["Emission"], out.inputs["Surface"])
        mesh.materials.append(m)
        squares = bpy.data.objects.new(ob.name + " squares", mesh)
        scene.collection.objects.link(squares)


directions = {
    "three-quarter": Vector((0.9, -1.3, 0.7)), "front": Vector((0, -1, 0)), "back": Vector((0, 1, 0)),
    "left": Vector((1, 0, 0)), "right": Vector((-1, 0, 0)), "top": Vector((0, 0, 1)), "bottom": Vector((0, 0, -1)),
}
# Blender's importer turns glTF's +Y up into +Z up and glTF's +Z forward
# into -Y: "front" looks at the model's front from ahead of it.
camera = bpy.data.objects.new("camera", bpy.data.cameras.new("camera"))
scene.collection.objects.link(camera)
scene.camera = camera
if view == "centre":
    stars_as_squares()
    direction = Vector([float(v) for v in option("--look", "0,-1,0").split(",")]).normalized()
    camera.location = Vector((0, 0, 0))
    camera.rotation_euler = direction.to_track_quat("-Z", "Y" if abs(direction.z) < 0.9 else "X").to_euler()
    camera.data.lens = float(option("--lens", "18"))
    # The colours as the game shows them: no film curve over them.
    scene.view_settings.view_transform = "Standard"
    camera.data.clip_start = size * 0.001
else:
    direction = directions[view].normalized()
    camera.location = centre + direction * size * float(option("--distance", "1.25"))
    camera.rotation_euler = (centre - camera.location).to_track_quat("-Z", "Z" if view in ("top", "bottom") else "Y").to_euler()
    camera.data.lens = 50
camera.data.clip_end = size * 20

if "--points" in args:
    # Flat colours: the points' and the hull's without their textures.
    scene.render.engine = "BLENDER_WORKBENCH"
    scene.display.shading.light = "STUDIO"
    scene.display.shading.color_type = "MATERIAL"
else:
    # The materials as the importer built them (base colour and emission),
    # lit by a sun over the camera's shoulder and a grey sky.
    scene.render.engine = "CYCLES"
    scene.cycles.device = "CPU"
    scene.cycles.samples = int(option("--samples", "48"))
    scene.cycles.use_denoising = False  # Debian's Blender is built without OpenImageDenoise
    sun = bpy.data.objects.new("sun", bpy.data.lights.new("sun", "SUN"))
    sun.data.energy = 4
    scene.collection.objects.link(sun)
    sun.rotation_euler = (direction + Vector((0.3, 0.2, 0.6))).to_track_quat("Z", "Y").to_euler()
    if scene.world is None:
        scene.world = bpy.data.worlds.new("world")
    scene.world.use_nodes = True
    # Seen from inside, nothing stands behind the sky: black, as in the game.
    grey = (0, 0, 0, 1) if view == "centre" else (0.18, 0.19, 0.21, 1)
    scene.world.node_tree.nodes["Background"].inputs["Color"].default_value = grey
    scene.world.node_tree.nodes["Background"].inputs["Strength"].default_value = 1.0
scene.render.resolution_x, scene.render.resolution_y = width, height
scene.render.resolution_percentage = 100
scene.render.image_settings.file_format = "PNG"
scene.render.filepath = target
bpy.ops.render.render(write_still=True)
