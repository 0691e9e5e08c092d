#!/usr/bin/env bash
# Installs what Tessary needs, builds it and runs every test:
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
# Set TESSARY_FUZZ_SECONDS to change the fuzz run's length, all targets together (0 skips
# it), TESSARY_JOBS to build and test with fewer jobs than cores.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TESSARY_BUILD_DIR:-$root/build}
jobs=${TESSARY_JOBS:-$(nproc 2>/dev/null || echo 2)}
export TESSARY_JOBS=$jobs
fuzz_seconds=${TESSARY_FUZZ_SECONDS:-90}
samples=${TESSARY_HOD_SAMPLES:-$root/../shared/hod-samples}

"$root/scripts/setup.sh"

echo "== build"
"$root/scripts/build.sh"
fixtures="$build/fuzz-seeds"
rm -rf "$fixtures" && mkdir -p "$fixtures"

echo "== tests"
(cd "$build" && TESSARY_SAVE_FIXTURES="$fixtures" \
  xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$jobs")

echo "== sanitized tests"
TESSARY_BUILD_DIR="$root/build-asan" "$root/scripts/build.sh" \
  -DTESSARY_SANITIZE=ON -DTESSARY_GUI=OFF -DTESSARY_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
(cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs")

echo "== the window's tests under ThreadSanitizer"
window_tests=$(cd "$root/tests/gui" && ls test_ui_*.cpp test_preview_window.cpp | sed 's/\.cpp$//' | tr '\n' ' ')
TESSARY_BUILD_DIR="$root/build-tsan" TESSARY_BUILD_TARGETS="$window_tests" "$root/scripts/build.sh" \
  -DTESSARY_TSAN=ON -DTESSARY_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd "$root/build-tsan" && xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --output-on-failure -j "$jobs" -R "^($(echo $window_tests | tr ' ' '|'))\$")

if [ "$fuzz_seconds" -gt 0 ]; then
  echo "== fuzz ($fuzz_seconds s)"
  CC=clang CXX=clang++ TESSARY_BUILD_DIR="$root/build-fuzz" "$root/scripts/build.sh" \
    -DTESSARY_FUZZ=ON -DTESSARY_SANITIZE=ON -DTESSARY_GUI=OFF -DTESSARY_TESTS=OFF -DTESSARY_BENCH=OFF
  seeds=("$fixtures" "$root/fuzz/findings")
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
echo "== windows"
started=$SECONDS
"$root/scripts/windows.sh"
echo "windows: $((SECONDS - started)) s"

echo "== package"
started=$SECONDS
"$root/scripts/package.sh" --check
echo "package: $((SECONDS - started)) s"

# A check whose tool the setup script could not install was skipped: the run
# is not whole, and says so.
if [ -s "$root/tests/gltf/.missing" ]; then
  echo "== the tests ran, but these checks did not (scripts/setup.sh could not install their tools): $(tr '\n' ' ' <"$root/tests/gltf/.missing")"
  exit 1
fi
echo "== all tests passed"
