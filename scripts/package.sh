#!/usr/bin/env bash
# Makes the Debian package of Tessary from the normal build (build/, or
# $TESSARY_BUILD_DIR): build/tessary_VERSION_amd64.deb with tessary,
# tessary-cli, the desktop entry, the icon and the MIME type of .hod files.
# With --check it then installs the package (as root, or through sudo), runs the
# installed programs on a sample, checks that .hod files open with the window,
# and removes the package again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TESSARY_BUILD_DIR:-$root/build}
samples=${TESSARY_HOD_SAMPLES:-$root/../shared/hod-samples}
check=0
[ "${1:-}" = "--check" ] && check=1

[ -f "$build/CMakeCache.txt" ] || "$root/scripts/build.sh"
cmake --build "$build" -j "${TESSARY_JOBS:-$(nproc 2>/dev/null || echo 2)}" -- --no-print-directory >/dev/null
(cd "$build" && cpack -G DEB >"$build/cpack.log" 2>&1) || { cat "$build/cpack.log"; exit 1; }
deb=$(ls -t "$build"/tessary_*_amd64.deb | head -n 1)
echo "package: $deb ($(du -k "$deb" | cut -f1) KB)"

# What it holds and needs.
contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for f in ./usr/bin/tessary ./usr/bin/tessary-cli ./usr/share/applications/tessary.desktop \
         ./usr/share/mime/packages/tessary-hod.xml ./usr/share/icons/hicolor/48x48/apps/tessary.png \
         ./usr/share/icons/hicolor/scalable/apps/tessary.svg; do
  grep -qxF "$f" <<<"$contents" || { echo "package: $f is missing"; exit 1; }
done
echo "  Depends: $(dpkg-deb -f "$deb" Depends)"
[ "$check" -eq 1 ] || exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if ! sudo -n true 2>/dev/null; then echo "package: SKIPPED the install check: it needs root or sudo"; exit 0; fi
  SUDO="sudo"
fi
if dpkg-query -W -f='${Status}' tessary 2>/dev/null | grep -q "install ok installed"; then
  echo "package: SKIPPED the install check: a tessary package is installed already, and stays as it is"
  exit 0
fi
apt_opts=(-y -qq --no-install-recommends -o DPkg::Lock::Timeout=300)
remove() { $SUDO env DEBIAN_FRONTEND=noninteractive apt-get remove --purge "${apt_opts[@]}" tessary >/dev/null 2>&1 || true; }
trap remove EXIT
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install "${apt_opts[@]}" "$deb" >"$build/package-install.log" 2>&1 ||
  { cat "$build/package-install.log"; exit 1; }

# The installed programs.
sample=""
# A small ship with meshes and textures, or else the first sample.
if [ -f "$samples/vgr_smallsmallmissile.hod" ]; then
  sample="$samples/vgr_smallsmallmissile.hod"
elif [ -d "$samples" ]; then
  sample=$(ls "$samples"/*.hod 2>/dev/null | head -n 1)
fi
if [ -n "$sample" ]; then
  work=$(mktemp -d)
  status=0
  /usr/bin/tessary-cli --json --extract-objects --extract-textures --output-dir "$work/out" "$sample" \
    >"$work/report.json" 2>"$work/err.txt" || status=$?
  echo "  installed tessary-cli: $(cat "$work/err.txt") (status $status)"
  [ "$status" -eq 0 ] || exit 1
  # The document against its schema, as installed beside the README.
  python3 - "$work/report.json" /usr/share/doc/tessary/tessary-cli.schema.json <<'PY'
import json, sys
import jsonschema
document, schema = (json.load(open(p)) for p in sys.argv[1:3])
jsonschema.validate(document, schema)
written = len(document["files"][0]["written"])
print(f"  its JSON report follows its schema; {written} files written")
PY
  rm -rf "$work"
else
  /usr/bin/tessary-cli --help >/dev/null
  echo "  installed tessary-cli runs (no samples at $samples)"
fi
QT_QPA_PLATFORM=offscreen /usr/bin/tessary --help >/dev/null 2>&1
echo "  installed tessary starts"

# .hod files are of the window's type, in any case of the extension, and open with it.
grep -q '^50:application/x-homeworld2-hod:\*\.hod$' /usr/share/mime/globs2 ||
  { echo "package: *.hod is not in the MIME database"; exit 1; }
[ -f /usr/share/mime/application/x-homeworld2-hod.xml ] || { echo "package: the MIME type was not installed"; exit 1; }
grep -q '^application/x-homeworld2-hod=.*tessary\.desktop' /usr/share/applications/mimeinfo.cache ||
  { echo "package: .hod files do not open with tessary.desktop"; exit 1; }
echo "  *.hod is application/x-homeworld2-hod, opened by tessary.desktop"

remove
trap - EXIT
if [ -e /usr/bin/tessary-cli ] || grep -q 'x-homeworld2-hod' /usr/share/mime/globs2; then
  echo "package: removing it left files behind"; exit 1
fi
echo "  removed again"
