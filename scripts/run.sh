#!/usr/bin/env bash
# Installs what Tessary needs, builds it and starts the window.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
exec "${TESSARY_BUILD_DIR:-$root/build}/ui/tessary" "$@"
