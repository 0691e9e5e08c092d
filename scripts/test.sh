#!/usr/bin/env bash
# Installs what Tessary needs, builds it and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TESSARY_BUILD_DIR:-$root/build}
jobs=$(nproc 2>/dev/null || echo 2)

"$root/scripts/setup.sh"
"$root/scripts/build.sh"

# The window's tests need an X server; xvfb-run gives them a real one.
cd "$build"
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$jobs"
