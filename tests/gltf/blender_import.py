# Imports .glb files into Blender one after the other, as a user would, and
# prints what each import made, one JSON line per file after "TESSARY-BLENDER ":
#   {"file", "seconds", "objects": [{"name", "type", "parent", "triangles", "hod"}],
#    "images": [{"name", "size"}]}
# Run: blender -b --factory-startup --python-exit-code 1 --python blender_import.py -- A.glb [B.glb ...]
import json
import sys
import time

import bpy
import numpy

if "bool" not in vars(numpy):  # Blender 3.4's glTF importer uses numpy.bool, gone from numpy 1.24
    numpy.bool = bool


def empty_the_file():
    for collection in (bpy.data.objects, bpy.data.meshes, bpy.data.materials, bpy.data.images,
                       bpy.data.lights, bpy.data.cameras):
        for item in list(collection):
            collection.remove(item)


for path in sys.argv[sys.argv.index("--") + 1:]:
    empty_the_file()
    start = time.time()
    if bpy.ops.import_scene.gltf(filepath=path) != {"FINISHED"}:
        raise SystemExit("the import of " + path + " failed")
    seconds = time.time() - start
    objects = []
    for ob in bpy.data.objects:
        entry = {"name": ob.name, "type": ob.type, "parent": ob.parent.name if ob.parent else None,
                 "hod": ob.get("hod") if isinstance(ob.get("hod"), str) else None}
        if ob.type == "MESH":
            ob.data.calc_loop_triangles()
            entry["triangles"] = len(ob.data.loop_triangles)
        objects.append(entry)
    images = [{"name": im.name, "size": list(im.size)} for im in bpy.data.images if im.type == "IMAGE"]
    print("TESSARY-BLENDER " + json.dumps({"file": path, "seconds": round(seconds, 3), "objects": objects,
                                           "images": images}, ensure_ascii=False))
