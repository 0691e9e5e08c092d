# Takes a picture of Blender's Outliner holding a .glb: the window's largest
# area turned into an Outliner, its tree opened five levels deep, nothing
# selected. Blender needs its window (an X server: xvfb-run), not -b.
# Run: blender --factory-startup --python outliner_shot.py -- IN.glb OUT.png
import sys

import bpy
import numpy

if "bool" not in vars(numpy):  # Blender 3.4's glTF importer uses numpy.bool, gone from numpy 1.24
    numpy.bool = bool

bpy.context.preferences.view.show_splash = False
bpy.context.preferences.view.show_tooltips = False
args = sys.argv[sys.argv.index("--") + 1:]
source, picture = args[0], args[1]

for collection in (bpy.data.objects, bpy.data.meshes, bpy.data.lights, bpy.data.cameras):
    for item in list(collection):
        collection.remove(item)
if bpy.ops.import_scene.gltf(filepath=source) != {"FINISHED"}:
    raise SystemExit("the import of " + source + " failed")
for obj in bpy.data.objects:
    obj.select_set(False)


def largest():
    window = bpy.context.window_manager.windows[0]
    return window, max(window.screen.areas, key=lambda a: a.width * a.height)


# One step per timer: the Outliner builds its tree when it is first drawn.
def to_outliner():
    largest()[1].type = "OUTLINER"


def open_levels():
    window, area = largest()
    region = next(r for r in area.regions if r.type == "WINDOW")
    with bpy.context.temp_override(window=window, area=area, region=region):
        for _ in range(5):
            bpy.ops.outliner.show_one_level()


def take():
    window, area = largest()
    with bpy.context.temp_override(window=window, area=area):
        bpy.ops.screen.screenshot_area(filepath=picture)
    bpy.ops.wm.quit_blender()


bpy.app.timers.register(to_outliner, first_interval=1.5)
bpy.app.timers.register(open_levels, first_interval=3.0)
bpy.app.timers.register(take, first_interval=6.0)
