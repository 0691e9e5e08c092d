#!/usr/bin/env bash
# Installs what Tessary needs, builds it and runs every test, in these stages:
#   1. the normal build with all tests, the window's under a real X server (xvfb-run);
#   2. the core's tests again, built with AddressSanitizer and UndefinedBehaviorSanitizer;
#   3. the window's tests again, built with ThreadSanitizer (the load runs on a thread of its own);
#   4. a bounded fuzz run (libFuzzer) of the walk alone, of the whole load with every
#      export and of the writer's byte-for-byte round trip, sharing the time, seeded with
#      the real samples and the tests' fixtures;
#   5. the Windows build (MinGW-w64, Qt for Windows built once and cached): the core's tests,
#      the window's pictures and the installer under wine, the ZIP and the installer;
#   6. the Debian package: built, installed, its programs run on a sample, removed.
# The glTF tests check the .glb files with the Khronos validator and with
# Blender's importer (both installed by scripts/setup.sh).
#
# With no argument it runs them all (what CI runs). Named stages run alone, in the
# order above whatever the order of the names:
#   scripts/test.sh [unit] [gui] [sanitize] [fuzz] [windows] [package]
#   unit      the normal build and its tests, without the window's (ctest -LE gui)
#   gui       the normal build and the window's tests (tests/gui/, ctest -L gui) under
#             xvfb-run, then the window's tests built with ThreadSanitizer (3)
#   sanitize  the core's tests with AddressSanitizer and UndefinedBehaviorSanitizer (2)
#   fuzz      the fuzz run (4), seeded with the fixtures of the last unit run if there are any
#   windows   the Windows build and its checks (5)
#   package   the Debian package (6)
# "unit gui" together run the normal build's tests in one ctest, as the whole run does.
# The builds are the configure presets of CMakePresets.json (release, sanitize, tsan,
# fuzz, windows).
# Set TESSARY_FUZZ_SECONDS to change the fuzz run's length, all targets together (0 skips
# it), TESSARY_JOBS to build and test with fewer jobs than cores.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TESSARY_BUILD_DIR:-$root/build}
jobs=${TESSARY_JOBS:-$(nproc 2>/dev/null || echo 2)}
export TESSARY_JOBS=$jobs
fuzz_seconds=${TESSARY_FUZZ_SECONDS:-90}
samples=${TESSARY_HOD_SAMPLES:-$root/../shared/hod-samples}

stages=(unit gui sanitize fuzz windows package)
usage() {
  echo "usage: scripts/test.sh [STAGE...]   (no stage: all of them)" >&2
  echo "  stages: ${stages[*]}" >&2
}
declare -A run=()
if [ $# -eq 0 ]; then
  for stage in "${stages[@]}"; do run[$stage]=1; done
else
  for stage in "$@"; do
    case $stage in
      unit|gui|sanitize|fuzz|windows|package) run[$stage]=1 ;;
      -h|--help) usage; exit 0 ;;
      *) echo "scripts/test.sh: no stage '$stage'" >&2; usage; exit 2 ;;
    esac
  done
fi
wants() { [ -n "${run[$1]:-}" ]; }

"$root/scripts/setup.sh"

fixtures="$build/fuzz-seeds"
xvfb=(xvfb-run -a -s "-screen 0 1280x1024x24")
if wants unit || wants gui; then
  echo "== build"
  "$root/scripts/build.sh"
  if wants unit && wants gui; then
    echo "== tests"
    selection=()
  elif wants unit; then
    echo "== tests (unit: all but the window's)"
    selection=(-LE gui)
  else
    echo "== tests (gui: the window's)"
    selection=(-L gui)
  fi
  if wants unit; then
    rm -rf "$fixtures" && mkdir -p "$fixtures"
    (cd "$build" && TESSARY_SAVE_FIXTURES="$fixtures" \
      "${xvfb[@]}" ctest --output-on-failure -j "$jobs" "${selection[@]}")
  else
    (cd "$build" && "${xvfb[@]}" ctest --output-on-failure -j "$jobs" "${selection[@]}")
  fi
fi

if wants sanitize; then
  echo "== sanitized tests"
  TESSARY_PRESET=sanitize TESSARY_BUILD_DIR="$root/build-asan" "$root/scripts/build.sh"
  (cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --output-on-failure -j "$jobs")
fi

if wants gui; then
  echo "== the window's tests under ThreadSanitizer"
  window_tests=$(cd "$root/tests/gui" && ls test_ui_*.cpp test_preview_window.cpp | sed 's/\.cpp$//' | tr '\n' ' ')
  TESSARY_PRESET=tsan TESSARY_BUILD_DIR="$root/build-tsan" TESSARY_BUILD_TARGETS="$window_tests" "$root/scripts/build.sh"
  (cd "$root/build-tsan" && "${xvfb[@]}" \
    ctest --output-on-failure -j "$jobs" -R "^($(echo $window_tests | tr ' ' '|'))\$")
fi

if wants fuzz && [ "$fuzz_seconds" -gt 0 ]; then
  echo "== fuzz ($fuzz_seconds s)"
  TESSARY_PRESET=fuzz TESSARY_BUILD_DIR="$root/build-fuzz" "$root/scripts/build.sh"
  seeds=()
  [ -d "$fixtures" ] && seeds+=("$fixtures")
  seeds+=("$root/fuzz/findings")
  [ -d "$samples" ] && seeds+=("$samples")
  # The targets share the time: the walk alone, the load with every export, the round trip.
  for target in fuzz_walk fuzz_load fuzz_roundtrip; do
    corpus="$root/build-fuzz/corpus-$target"
    mkdir -p "$corpus"
    status=0
    (cd "$root/build-fuzz" && ./fuzz/$target -max_total_time=$(( (fuzz_seconds + 2) / 3 )) -max_len=4194304 \
      -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 -artifact_prefix="$root/build-fuzz/$target-" \
      "$corpus" "${seeds[@]}" >"$root/build-fuzz/$target.log" 2>&1) || status=$?
    echo "$target:"
    grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::peak_rss_mb|==[0-9]+==ERROR|SUMMARY)' \
      "$root/build-fuzz/$target.log" || true
    if [ "$status" -ne 0 ]; then tail -n 60 "$root/build-fuzz/$target.log"; exit 1; fi
  done
  if ls "$root"/build-fuzz/*crash-* "$root"/build-fuzz/*timeout-* "$root"/build-fuzz/*oom-* >/dev/null 2>&1; then
    echo "fuzz: findings in build-fuzz/"; exit 1
  fi
fi
if wants windows; then
  echo "== windows"
  started=$SECONDS
  "$root/scripts/windows.sh"
  echo "windows: $((SECONDS - started)) s"
fi

if wants package; then
  echo "== package"
  started=$SECONDS
  "$root/scripts/package.sh" --check
  echo "package: $((SECONDS - started)) s"
fi

# A check whose tool the setup script could not install was skipped: the run
# is not whole, and says so.
if wants unit && [ -s "$root/tests/gltf/.missing" ]; then
  echo "== the tests ran, but these checks did not (scripts/setup.sh could not install their tools): $(tr '\n' ' ' <"$root/tests/gltf/.missing")"
  exit 1
fi
if [ $# -eq 0 ]; then
  echo "== all tests passed"
else
  passed=()
  for stage in "${stages[@]}"; do if wants "$stage"; then passed+=("$stage"); fi; done
  echo "== passed: ${passed[*]}"
fi
