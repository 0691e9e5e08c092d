# Prints the object hierarchy Blender makes of a .glb, as its Outliner shows
# it: each object indented below its parent, children in the order of their
# names, with its type and the kind the export gave it (the custom property
# "hod"). With --most N, each object shows its first N children and counts the rest.
# Run: blender -b --factory-startup --python outliner.py -- IN.glb [--most N]
import re
import sys

import bpy
import numpy

if "bool" not in vars(numpy):  # Blender 3.4's glTF importer uses numpy.bool, gone from numpy 1.24
    numpy.bool = bool

args = sys.argv[sys.argv.index("--") + 1:]
source = args[0]
most = int(args[args.index("--most") + 1]) if "--most" in args else None

for collection in (bpy.data.objects, bpy.data.meshes, bpy.data.lights, bpy.data.cameras):
    for item in list(collection):
        collection.remove(item)
if bpy.ops.import_scene.gltf(filepath=source) != {"FINISHED"}:
    raise SystemExit("the import of " + source + " failed")

lines = []


def natural(obj):
    # As the Outliner orders names: numbers by their value ("point 2" before "point 10").
    return [int(part) if part.isdigit() else part.lower() for part in re.split(r"(\d+)", obj.name)]


def show(obj, depth):
    kind = obj.get("hod")
    text = "  " * depth + obj.name + "  (" + obj.type.lower()
    if isinstance(kind, str):
        text += ", " + kind
    if obj.type == "MESH":
        text += ", " + str(len(obj.data.polygons)) + " faces"
    lines.append(text + ")")
    children = sorted(obj.children, key=natural)
    for child in children[:most] if most is not None else children:
        show(child, depth + 1)
    if most is not None and len(children) > most:
        lines.append("  " * (depth + 1) + "... " + str(len(children) - most) + " more")


for root in sorted((o for o in bpy.data.objects if o.parent is None), key=natural):
    show(root, 0)
print("OUTLINER BEGIN")
print("\n".join(lines))
print("OUTLINER END")
