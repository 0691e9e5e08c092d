#!/usr/bin/env bash
# Builds the core, tessary-cli, the window tessary and the core's tests for
# Windows with MinGW-w64, runs the tests and the window under wine, and makes
# the ZIP and the installer of tessary.exe, tessary-cli.exe and the README:
#   build-win/tessary-VERSION-windows-x86_64.zip   (or $TESSARY_WINDOWS_BUILD_DIR)
#   build-win/tessary-VERSION-setup.exe
# Qt for Windows is built once by scripts/windows-qt.sh and kept outside the
# work tree (${XDG_CACHE_HOME:-~/.cache}/tessary); the window's pictures under
# wine are compared with the Linux window's, built in $TESSARY_BUILD_DIR (build/).
# The libraries Debian has no MinGW package of are made here: libsquish and
# libdeflate from their Debian sources (apt-get source, through this machine's own package
# sources, without touching /etc/apt), nlohmann-json's headers copied as they are.
# Set TESSARY_WINDOWS_TESTS=0 to build and pack without running the tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TESSARY_WINDOWS_BUILD_DIR:-$root/build-win}
jobs=${TESSARY_JOBS:-$(nproc 2>/dev/null || echo 2)}
samples=${TESSARY_HOD_SAMPLES:-$root/../shared/hod-samples}
[ -d "$samples" ] && samples=$(cd "$samples" && pwd)
run_tests=${TESSARY_WINDOWS_TESTS:-1}
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
deps="$build/deps"

# Without the cross compiler or wine (setup.sh could not install them) the
# Windows build is skipped, saying why.
missing=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null || missing+=("g++-mingw-w64-x86-64-posix")
command -v dpkg-source >/dev/null || missing+=("dpkg-dev")
[ -f /usr/include/nlohmann/json.hpp ] || missing+=("nlohmann-json3-dev")
[ -f /usr/include/tiny_gltf.h ] || missing+=("libtinygltf-dev")
[ -f /usr/include/stb/stb_image_write.h ] || missing+=("libstb-dev")
[ -d /usr/src/googletest ] || missing+=("googletest")
command -v makensis >/dev/null || missing+=("nsis")
command -v ninja >/dev/null || missing+=("ninja-build")
[ -x /usr/lib/qt6/libexec/moc ] || missing+=("qt6-base-dev-tools")
if [ "$run_tests" != 0 ]; then
  command -v wine >/dev/null || missing+=("wine")
  command -v xvfb-run >/dev/null || missing+=("xvfb")
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "windows: SKIPPED, not installed: ${missing[*]} (scripts/setup.sh could not install them)"
  exit 0
fi
mkdir -p "$deps"
# shellcheck source=scripts/apt-source.sh
. "$root/scripts/apt-source.sh"

# libsquish and libdeflate, from the Debian sources of the versions this machine has.
src="$deps/src"
if [ ! -f "$deps/lib/libsquish.a" ] || [ ! -f "$deps/lib/libdeflate.a" ]; then
  if ! ls -d "$src"/libsquish-*/ "$src"/libdeflate-*/ >/dev/null 2>&1; then
    rm -rf "$src" && apt_source "$src" libsquish libdeflate || exit 1
  fi
fi
if [ ! -f "$deps/lib/libsquish.a" ]; then
  squish_src=$(ls -d "$src"/libsquish-*/ | head -n 1)
  cmake -S "$squish_src" -B "$deps/squish-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_SQUISH_WITH_OPENMP=OFF -DBUILD_SQUISH_EXTRA=OFF \
    -DCMAKE_CXX_FLAGS="-DSQUISH_USE_SSE=2 -msse2" -DCMAKE_INSTALL_PREFIX="$deps" \
    -Wno-dev >"$deps/squish.log" 2>&1 || { cat "$deps/squish.log"; exit 1; }
  cmake --build "$deps/squish-build" -j "$jobs" >>"$deps/squish.log" 2>&1 || { cat "$deps/squish.log"; exit 1; }
  cmake --install "$deps/squish-build" >>"$deps/squish.log" 2>&1
  # Its CMake files install a shared-library layout under lib/; the static library is what the build takes.
  [ -f "$deps/lib/libsquish.a" ] || { echo "windows: libsquish.a was not built"; cat "$deps/squish.log"; exit 1; }
fi

# libdeflate: its library's sources compiled as they are, into a static library.
if [ ! -f "$deps/lib/libdeflate.a" ]; then
  deflate_src=$(ls -d "$src"/libdeflate-*/ | head -n 1)
  rm -rf "$deps/deflate-build" && mkdir -p "$deps/deflate-build" "$deps/lib" "$deps/include"
  for c in "$deflate_src"/lib/*.c "$deflate_src"/lib/*/*.c; do
    o="$deps/deflate-build/$(basename "$(dirname "$c")")_$(basename "$c" .c).o"
    x86_64-w64-mingw32-gcc-posix -O2 -I"$deflate_src" -c "$c" -o "$o" >>"$deps/deflate.log" 2>&1 ||
      { cat "$deps/deflate.log"; exit 1; }
  done
  x86_64-w64-mingw32-ar rcs "$deps/lib/libdeflate.a" "$deps/deflate-build"/*.o
  cp "$deflate_src/libdeflate.h" "$deps/include/"
fi

# nlohmann-json, tinygltf and stb_image_write: headers only, the same for every target.
if [ ! -f "$deps/include/nlohmann/json.hpp" ]; then
  mkdir -p "$deps/include" "$deps/share/cmake"
  cp -r /usr/include/nlohmann "$deps/include/"
  cp -r /usr/share/cmake/nlohmann_json "$deps/share/cmake/"
fi
if [ ! -f "$deps/include/tiny_gltf.h" ] || [ ! -f "$deps/include/stb/stb_image.h" ]; then
  mkdir -p "$deps/include/stb"
  cp /usr/include/tiny_gltf.h "$deps/include/"
  cp /usr/include/stb/stb_image_write.h /usr/include/stb/stb_image.h "$deps/include/stb/"
fi

# Qt for Windows, static: built the first time, then taken from the cache.
started=$SECONDS
"$root/scripts/windows-qt.sh" | tee "$deps/qt.txt"
qt=$(tail -n 1 "$deps/qt.txt")
echo "windows: Qt for Windows ready in $((SECONDS - started)) s"

echo "windows: build"
# The preset "windows" of CMakePresets.json; the prefixes of the libraries made above and of Qt are this run's.
cmake -S "$root" --preset windows -B "$build" -DTESSARY_WINDOWS_DEPS="$deps;$qt" -Wno-dev >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j "$jobs" -- --no-print-directory >"$build/build.log" 2>&1 ||
  { grep -E "error|Error" -A3 "$build/build.log" | head -n 60; exit 1; }

if [ "$run_tests" != 0 ]; then
  echo "windows: tests under wine"
  # A wine prefix of its own for this run, its server kept up between the
  # programs, and its helper processes started at once with their output on
  # /dev/null (started from inside a test they would hold its output open).
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/tessary-wine.XXXXXX")
  export WINEPREFIX
  stop_wine() { wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"; }
  trap stop_wine EXIT
  (unset DISPLAY; wine wineboot -i </dev/null >/dev/null 2>&1; wineserver -p </dev/null >/dev/null 2>&1;
   wine cmd /c exit </dev/null >/dev/null 2>&1) || true
  if [ -d "$samples" ]; then
    export TESSARY_HOD_SAMPLES="Z:$samples"  # wine's drive Z: is the root folder
  else
    echo "windows: no samples at $samples; their tests are skipped"
    export TESSARY_HOD_SAMPLES="Z:/nonexistent"
  fi
  logs="$build/test-logs"
  rm -rf "$logs" && mkdir -p "$logs"
  failed=0
  for program in "$build"/tests/tessary_tests_*.exe; do
    name=$(basename "$program" .exe)
    status=0
    (unset DISPLAY; cd "$build" && timeout 600 wine "$program" --gtest_brief=1 </dev/null >"$logs/$name.txt" 2>&1) || status=$?
    tr -d '\r' <"$logs/$name.txt" >"$logs/$name.log" && rm "$logs/$name.txt"
    summary=$(grep -E '^\[  (PASSED|FAILED)  \]|tests? from .* ran' "$logs/$name.log" | tr '\n' ' ')
    if [ "$status" -ne 0 ]; then
      failed=1
      echo "  $name: FAILED (status $status)"
      tail -n 40 "$logs/$name.log"
    else
      echo "  $name: $summary"
    fi
  done
  # The program itself on a sample, as a user on Windows runs it.
  if [ -d "$samples" ]; then
    one=$(ls "$samples"/*.hod | head -n 1)
    status=0
    (unset DISPLAY; cd "$build" && timeout 120 wine ./tessary-cli.exe --quiet --json "Z:$one" </dev/null \
      >"$logs/cli.json" 2>"$logs/cli.err") || status=$?
    if [ "$status" -ne 0 ] || ! grep -q '"outcome": "eof"' "$logs/cli.json"; then
      failed=1
      echo "  tessary-cli.exe on $(basename "$one"): FAILED (status $status)"
      cat "$logs/cli.err"
    else
      echo "  tessary-cli.exe on $(basename "$one"): $(tr -d '\r' <"$logs/cli.err")"
    fi
  fi
  # The window under wine, on an X server of its own, its pictures beside the Linux window's.
  echo "windows: the window under wine"
  linux_build=${TESSARY_BUILD_DIR:-$root/build}
  TESSARY_BUILD_DIR="$linux_build" TESSARY_BUILD_TARGETS="tessary tessary_screenshot_check" "$root/scripts/build.sh"
  xvfb-run -a -s "-screen 0 1280x1024x24" "$root/scripts/windows-window.sh" window "$build" "$linux_build" "$samples" ||
    failed=1
  [ "$failed" -eq 0 ] || exit 1
fi

echo "windows: ZIP and installer"
(cd "$build" && cpack -G ZIP >"$build/cpack.log" 2>&1 && cpack -G NSIS >>"$build/cpack.log" 2>&1) ||
  { cat "$build/cpack.log"; exit 1; }
zip=$(ls "$build"/tessary-*-windows-x86_64.zip)
echo "  $zip: $(cmake -E tar tf "$zip" | tr '\n' ' ')"
setup=$(ls "$build"/tessary-*-setup.exe)
echo "  $setup: $(du -k "$setup" | cut -f1) KB"

# Each program, as the ZIP and the installer hold it, needs no DLL beside it:
# it names only DLLs that Windows has.
system_dlls="kernel32 user32 gdi32 msvcrt advapi32 shell32 ole32 oleaut32 comdlg32 imm32 winmm uxtheme dwmapi
  version shlwapi setupapi wtsapi32 userenv netapi32 authz ws2_32 d3d11 d3d9 dxgi d2d1 dwrite opengl32 winspool
  comctl32 mpr rpcrt4 crypt32 bcrypt ntdll shcore"
for program in tessary.exe tessary-cli.exe; do
  dlls=""
  for file in "$build"/_CPack_Packages/*/ZIP/tessary-*/$program "$build"/_CPack_Packages/*/NSIS/tessary-*-setup/$program; do
    dlls=$(x86_64-w64-mingw32-objdump -p "$file" | sed -n -E 's/^[[:space:]]*DLL Name: (.*)\.dll$/\1/Ip' |
           tr 'A-Z' 'a-z' | sort -u | tr '\n' ' ')
    for dll in $dlls; do
      [[ " $(echo $system_dlls) " == *" $dll "* || $dll == api-ms-win-* ]] ||
        { echo "windows: $file needs $dll.dll, no DLL of Windows"; exit 1; }
    done
    [ "$program" != tessary.exe ] || [[ " $dlls " == *" opengl32 "* ]] ||
      { echo "windows: $file does not draw through opengl32.dll"; exit 1; }
  done
  echo "  $program, in the ZIP and in the installer, needs only Windows' own DLLs: $dlls"
done
if [ "$run_tests" != 0 ]; then
  echo "windows: the installer under wine"
  xvfb-run -a -s "-screen 0 1280x1024x24" "$root/scripts/windows-window.sh" installer "$build" "${TESSARY_BUILD_DIR:-$root/build}" \
    "$samples" || exit 1
fi
