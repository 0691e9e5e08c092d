#!/usr/bin/env bash
# Prints the objects Blender makes of a HOD file's glTF export (every level),
# as its Outliner shows them: indented by parent, with their types and the
# kinds the export gave them. --most N shows each object's first N children
# and counts the rest (the README's excerpt: --most 3). --png FILE takes a
# picture of Blender's Outliner instead (Blender's window under xvfb-run).
# Run: scripts/outliner.sh [--most N | --png FILE] SHIP.hod   (needs build/tessary-cli and blender)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cli=${TESSARY_BUILD_DIR:-$root/build}/tessary-cli
most=()
png=
if [ "${1:-}" = "--most" ]; then most=(--most "$2"); shift 2; fi
if [ "${1:-}" = "--png" ]; then png=$(realpath -m "$2"); shift 2; fi
[ $# -eq 1 ] || { echo "usage: $0 [--most N | --png FILE] SHIP.hod" >&2; exit 2; }
hod=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cli" --quiet --export-gltf --lod all --output-dir "$work" "$hod" >"$work/export.log" 2>&1 ||
  { cat "$work/export.log" >&2; exit 1; }
glb="$work/$(basename "${hod%.*}").glb"
if [ -n "$png" ]; then
  xvfb-run -a -s "-screen 0 1280x1024x24" blender --factory-startup --window-geometry 0 0 1000 1000 \
    --python "$root/tests/gltf/outliner_shot.py" -- "$glb" "$png" >"$work/blender.log" 2>&1 && [ -s "$png" ] ||
    { cat "$work/blender.log" >&2; exit 1; }
  exit 0
fi
blender -b --factory-startup --python "$root/tests/gltf/outliner.py" -- "$glb" "${most[@]}" >"$work/blender.log" 2>&1 ||
  { cat "$work/blender.log" >&2; exit 1; }
sed -n '/^OUTLINER BEGIN$/,/^OUTLINER END$/p' "$work/blender.log" | sed '1d;$d'
