#!/usr/bin/env bash
# Builds Qt for Windows (qtbase: Core, Gui, Widgets, OpenGL, OpenGLWidgets;
# static, the Windows platform plugin and the styles included) with MinGW-w64,
# from the Debian source of the Qt version this machine's Qt tools are, against
# those tools (moc, rcc, uic run on the host). scripts/windows.sh runs it and
# takes the folder it prints last: the prefix Qt was installed into.
#
# Its source and build are kept outside the work tree, in
#   ${TESSARY_QT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tessary}
# the source in qt6-base-VERSION-src/, the build in a folder named after the
# version and a digest of the options and of the compiler's version, its Qt
# installed in prefix/ there, kept and reused while they stay the same (a
# changed option builds anew beside it). The build takes 9 to 11 minutes on 15
# shared cores, 22 minutes on 2.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache=${TESSARY_QT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tessary}
jobs=${TESSARY_JOBS:-$(nproc 2>/dev/null || echo 2)}
toolchain="$root/cmake/mingw-w64-x86_64.cmake"

# The version of the host's tools: the source taken and the build must match it.
version=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null | sed -E 's/\+.*//; s/^[0-9]+://')
[ -n "$version" ] || { echo "windows-qt: qt6-base-dev is not installed"; exit 1; }

# What the window uses, nothing more: no network, SQL, XML, printing, D-Bus,
# concurrent or test module; the desktop OpenGL (opengl32), not ANGLE. Debian's
# source lacks the Wacom tablet header (tabletevent off); direct2d stays on, the
# platform plugin's DirectWrite font database needs it.
options=(
  -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DINPUT_opengl=desktop -DFEATURE_tabletevent=OFF
  -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_xml=OFF -DFEATURE_printsupport=OFF
  -DFEATURE_dbus=OFF -DFEATURE_concurrent=OFF -DFEATURE_testlib=OFF
  -DFEATURE_sql_sqlite=OFF -DFEATURE_sql_odbc=OFF
)
# The cache's key: the version, these options and the compiler (the toolchain
# file's settings are not in it: a change to them that Qt must see goes with a
# change here).
compiler=$(x86_64-w64-mingw32-g++-posix --version | head -n 1)
key=$(printf '%s\n' "$version" "${options[@]}" "$compiler" | sha256sum | cut -c1-12)
here="$cache/qt-$version-windows-$key"
prefix="$here/prefix"
if [ -f "$here/done" ]; then
  echo "windows-qt: Qt $version for Windows from the cache ($here)"
  echo "$prefix"
  exit 0
fi

# The source, from the machine's own package sources as source-package sources
# (apt-get source, without touching /etc/apt), kept for every build of this version.
# shellcheck source=scripts/apt-source.sh
. "$root/scripts/apt-source.sh"
src="$cache/qt6-base-$version-src"
if [ ! -f "$src/done" ]; then
  echo "windows-qt: fetching the source of qt6-base $version"
  rm -rf "$src" && apt_source "$src" "qt6-base=$(dpkg-query -W -f='${Version}' qt6-base-dev)" || exit 1
  ls -d "$src"/qt6-base-*/ >/dev/null || { echo "windows-qt: no source unpacked"; cat "$src/apt.log"; exit 1; }
  touch "$src/done"
fi
qt_src=$(ls -d "$src"/qt6-base-*/ | head -n 1)

echo "windows-qt: building Qt $version for Windows into $here (the first time only: some 10 minutes on 15 cores, 22 on 2)"
started=$SECONDS
rm -rf "$here" && mkdir -p "$here"
printf '%s\n' "${options[@]}" >"$here/options"
cmake -S "$qt_src" -B "$here/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_INSTALL_PREFIX="$prefix" "${options[@]}" -Wno-dev >"$here/configure.log" 2>&1 ||
  { tail -n 80 "$here/configure.log"; exit 1; }
cmake --build "$here/build" -j "$jobs" >"$here/build.log" 2>&1 ||
  { grep -E "error|Error" -A3 "$here/build.log" | head -n 60; exit 1; }
cmake --install "$here/build" >"$here/install.log" 2>&1 || { tail -n 40 "$here/install.log"; exit 1; }
rm -rf "$here/build"  # some 4 GB of objects: what the programs take is installed in prefix/
touch "$here/done"
echo "windows-qt: built in $((SECONDS - started)) s"
echo "$prefix"
