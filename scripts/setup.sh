#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Tessary need.
# Quiet and quick when everything is already there.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev libgl1-mesa-dri
  libsquish-dev
  libtinygltf-dev nlohmann-json3-dev libstb-dev zlib1g-dev libdeflate-dev
  xvfb xauth
  imagemagick assimp-utils
  clang libclang-rt-14-dev
  nlohmann-json3-dev googletest
  dpkg-dev file python3-jsonschema shared-mime-info desktop-file-utils hicolor-icon-theme qt6-qpa-plugins
)
# The Windows build (scripts/windows.sh): a missing one skips it, saying so.
windows_packages=(g++-mingw-w64-x86-64-posix wine wine64 nsis ninja-build)

missing_of() {
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      echo "$p"
    fi
  done
}
mapfile -t missing < <(missing_of "${packages[@]}")
mapfile -t missing_windows < <(missing_of "${windows_packages[@]}")

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ] || [ ${#missing_windows[@]} -gt 0 ]; then
  $SUDO apt-get update -qq >/dev/null
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
if [ ${#missing_windows[@]} -gt 0 ]; then
  echo "setup: installing ${missing_windows[*]}"
  $SUDO apt-get install -y -qq --no-install-recommends "${missing_windows[@]}" >/dev/null ||
    echo "setup: could not install ${missing_windows[*]}: the Windows build will be skipped"
fi

# The tools the glTF checks run: Blender (its glTF importer needs numpy, its
# renderers Mesa's EGL) and node with npm for the Khronos validator, installed
# from tests/gltf/package.json. A tool that cannot be installed is named in
# tests/gltf/.missing, and its check is skipped; otherwise a missing tool fails it.
root=$(cd "$(dirname "$0")/.." && pwd)
checks="$root/tests/gltf"
rm -f "$checks/.missing"
tools=()
for p in blender python3-numpy libegl1 libegl-mesa0 libgl1-mesa-dri; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then tools+=("$p"); fi
done
command -v node >/dev/null 2>&1 || tools+=(nodejs)
command -v npm >/dev/null 2>&1 || tools+=(npm)
if [ ${#tools[@]} -gt 0 ]; then
  echo "setup: installing ${tools[*]}"
  { $SUDO apt-get update -qq && $SUDO apt-get install -y -qq --no-install-recommends "${tools[@]}"; } >/dev/null 2>&1 ||
    echo "setup: could not install ${tools[*]}"
fi
if command -v npm >/dev/null 2>&1 && [ ! -d "$checks/node_modules/gltf-validator" ]; then
  echo "setup: installing the glTF validator"
  (cd "$checks" && npm ci --no-audit --no-fund --loglevel=error >/dev/null 2>&1) ||
    echo "setup: could not install the glTF validator"
fi
command -v blender >/dev/null 2>&1 || echo blender >>"$checks/.missing"
{ command -v node >/dev/null 2>&1 && [ -d "$checks/node_modules/gltf-validator" ]; } || echo gltf-validator >>"$checks/.missing"
if [ -f "$checks/.missing" ]; then echo "setup: these checks will be skipped: $(tr '\n' ' ' <"$checks/.missing")"; fi
