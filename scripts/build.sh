#!/usr/bin/env bash
# Configures and builds Tessary into build/ (or the folder in $TESSARY_BUILD_DIR);
# $TESSARY_PRESET names the configure preset of CMakePresets.json (default: release;
# also sanitize, tsan, fuzz), $TESSARY_BUILD_TARGETS the targets when not all are
# wanted, $TESSARY_JOBS the parallel jobs (default: one per processor). Further
# arguments go to cmake's configure step as they are (-DNAME=VALUE).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TESSARY_BUILD_DIR:-$root/build}
jobs=${TESSARY_JOBS:-$(nproc 2>/dev/null || echo 2)}
targets=()
for t in ${TESSARY_BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake -S "$root" --preset "${TESSARY_PRESET:-release}" -B "$build" "$@" >/dev/null
cmake --build "$build" -j "$jobs" "${targets[@]}" -- --no-print-directory 2>&1 | grep -v -E '^\[ *[0-9]+%\]|^Consolidate compiler generated dependencies' || true
test "${PIPESTATUS[0]}" -eq 0
