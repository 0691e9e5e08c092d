#!/usr/bin/env bash
# The Windows window's checks, run by scripts/windows.sh under an X server of
# its own (xvfb-run) in its wine prefix:
#   windows-window.sh window    WINDOWS_BUILD LINUX_BUILD SAMPLES
#       tessary.exe --help and --version answer; a HOD file given to it is opened and kept
#       among the recent files in the registry; tessary.exe opens samples and saves
#       pictures of itself (--screenshot): the Preview page of a ship, the Textures
#       page with a texture chosen, the tree with a node's details; each is checked
#       and compared with the Linux window's picture of the same (tessary_screenshot_check).
#   windows-window.sh installer WINDOWS_BUILD LINUX_BUILD SAMPLES
#       the installer run silently (/S): its files, the Start-menu entry and the .hod
#       association checked, the installed programs run on a sample, then uninstalled.
# The pictures are kept in WINDOWS_BUILD/screenshots/.
set -euo pipefail
what=$1 build=$2 linux_build=$3 samples=$4
logs="$build/test-logs"
mkdir -p "$logs"
failed=0
fail() { echo "  FAILED: $*"; failed=1; }
# A Unix path as the Windows programs take it (wine's drive Z: is the root folder), with backslashes.
win() { printf 'Z:%s' "$1" | tr '/' '\\'; }

size=1024x768
# name (the kind of check too) | the window's options | sample
cases=(
  "preview|--page preview|vgr_weaponplatform_lance.hod"
  "textures|--page textures --texture 1|hgn_artillerysentinel.hod"
  "tree|--show-hierarchy --node nl1|hgn_artillerysentinel.hod"
)

# Pictures of one window program: PROGRAM DIR [wine], each case's status line in DIR/NAME.txt.
shots() {
  local program=$1 dir=$2 runner=${3:-}
  mkdir -p "$dir"
  for c in "${cases[@]}"; do
    IFS='|' read -r name options sample <<<"$c"
    local status=0 out="$dir/$name.png" hod="$samples/$sample"
    if [ -n "$runner" ]; then out=$(win "$out"); hod=$(win "$hod"); fi
    # shellcheck disable=SC2086
    QT_QPA_PLATFORMTHEME= LC_ALL=C.UTF-8 timeout 180 $runner "$program" --screenshot "$out" $options \
      --size "$size" "$hod" </dev/null >/dev/null 2>"$dir/$name.err" || status=$?
    grep -v -E '^QStandardPaths|^$' "$dir/$name.err" | tr -d '\r' >"$dir/$name.txt" || true
    [ "$status" -eq 0 ] || { fail "$program --screenshot ($name): status $status"; cat "$dir/$name.err"; }
  done
}

if [ "$what" = window ]; then
  shots_dir="$build/screenshots"
  rm -rf "$shots_dir"
  # --help and --version: the window program answers without opening a window.
  for answer in "--help|^Usage: tessary " "--version|^Tessary [0-9]+\.[0-9]+\.[0-9]+"; do
    option=${answer%%|*}
    status=0
    (cd "$build" && timeout 60 wine ./tessary.exe "$option" </dev/null >"$logs/window$option.txt" 2>&1) || status=$?
    if [ "$status" -ne 0 ] || ! grep -q -E "${answer#*|}" "$logs/window$option.txt"; then
      fail "tessary.exe $option (status $status): $(head -c 300 "$logs/window$option.txt")"
    else
      echo "  tessary.exe $option: $(head -n 1 "$logs/window$option.txt" | tr -d '\r')"
    fi
  done
  if [ ! -d "$samples" ]; then
    echo "  no samples at $samples: the window's screenshots are skipped"
    exit "$failed"
  fi
  # A file given on the command line, as a double click on it gives it: opened, and
  # among the recent files in the registry, where Qt keeps a program's settings on Windows.
  one="$samples/vgr_lc_engine.hod"
  (cd "$build" && exec wine ./tessary.exe "$(win "$one")" </dev/null >"$logs/window-open.txt" 2>&1) &
  window=$!
  recent=""
  for _ in $(seq 1 60); do
    recent=$(wine reg query 'HKEY_CURRENT_USER\Software\Tessary\Tessary\files' /v recent 2>/dev/null | tr -d '\r' |
             sed -n -E 's/.*REG_MULTI_SZ[[:space:]]+//p' || true)
    [ -z "$recent" ] || break
    sleep 1
  done
  # Closed as Windows ends a program (wine leaves a plain signal to it unanswered).
  wine taskkill /F /IM tessary.exe >/dev/null 2>&1 || true
  wait "$window" 2>/dev/null || true
  if [[ "$recent" == "Z:$one"* ]]; then
    echo "  tessary.exe $(win "$one"): opened; HKEY_CURRENT_USER\Software\Tessary\Tessary\files\recent: $recent"
  else
    fail "tessary.exe $(win "$one"): not among the recent files in the registry (\"$recent\")"
  fi

  started=$SECONDS
  shots "$build/tessary.exe" "$shots_dir/windows" wine
  windows_time=$((SECONDS - started))
  shots "$linux_build/ui/tessary" "$shots_dir/linux"
  for c in "${cases[@]}"; do
    IFS='|' read -r name _ sample <<<"$c"
    # The status line the window shows: the sample walked to its end, its path as Windows writes it.
    line=$(cat "$shots_dir/windows/$name.txt")
    expected="$(win "$samples/$sample"): walked "
    if [[ "$line" != "$expected"*", EOF" ]]; then fail "$name: the status line reads \"$line\""; fi
    "$linux_build/tests/gui/tessary_screenshot_check" "$name" "$size" "$shots_dir/windows/$name.png" \
      "$shots_dir/linux/$name.png" || failed=1
  done
  echo "  the window's pictures under wine: ${windows_time} s; kept in $shots_dir"
  exit "$failed"
fi

if [ "$what" = installer ]; then
  setup=$(ls "$build"/tessary-*-setup.exe)
  dir="C:\\Program Files\\Tessary"
  unix_dir="$WINEPREFIX/drive_c/Program Files/Tessary"
  status=0
  timeout 300 wine "$setup" /S </dev/null >"$logs/setup.txt" 2>&1 || status=$?
  [ "$status" -eq 0 ] || fail "$(basename "$setup") /S: status $status"
  for f in tessary.exe tessary-cli.exe README.md Uninstall.exe; do
    [ -f "$unix_dir/$f" ] || fail "not installed: $dir\\$f"
  done
  link=$(find "$WINEPREFIX/drive_c" -path '*Start Menu*' -iname 'Tessary.lnk' | head -n 1)
  [ -n "$link" ] || fail "no Start-menu entry Tessary.lnk"
  # .hod files: their type, and the window opening them.
  reg() { wine reg query "$1" /ve 2>/dev/null | tr -d '\r' | sed -n -E 's/.*REG_SZ[[:space:]]+//p' || true; }
  type=$(reg 'HKEY_CLASSES_ROOT\.hod')
  command=$(reg 'HKEY_CLASSES_ROOT\Tessary.hod\shell\open\command')
  [ "$type" = Tessary.hod ] || fail ".hod files are of type \"$type\", not Tessary.hod"
  [ "$command" = "\"$dir\\tessary.exe\" \"%1\"" ] || fail ".hod files open with \"$command\""
  echo "  installed: $(cd "$unix_dir" && ls | tr '\n' ' '); Start menu: ${link#"$WINEPREFIX/drive_c/"}; .hod opens with $command"
  # The installed programs on a sample, as the association starts the window.
  one="$samples/hgn_artillerysentinel.hod"
  if [ -f "$one" ]; then
    mkdir -p "$build/screenshots"
    status=0
    timeout 120 wine "$dir\\tessary-cli.exe" --quiet "$(win "$one")" </dev/null >/dev/null 2>"$logs/installed-cli.txt" || status=$?
    if [ "$status" -ne 0 ] || ! grep -q 'EOF' "$logs/installed-cli.txt"; then fail "installed tessary-cli.exe: status $status"; fi
    echo "  installed tessary-cli.exe: $(tr -d '\r' <"$logs/installed-cli.txt")"
    status=0
    QT_QPA_PLATFORMTHEME= timeout 180 wine "$dir\\tessary.exe" --screenshot "$(win "$build/screenshots/installed.png")" \
      "$(win "$one")" </dev/null >/dev/null 2>"$logs/installed-window.txt" || status=$?
    if [ "$status" -ne 0 ] || ! grep -q 'EOF' "$logs/installed-window.txt" || [ ! -s "$build/screenshots/installed.png" ]; then
      fail "installed tessary.exe --screenshot: status $status"
    fi
    echo "  installed tessary.exe: $(grep -v QStandardPaths "$logs/installed-window.txt" | tr -d '\r')"
  fi
  # The uninstaller copies itself away and goes on alone: wait until it is done.
  timeout 120 wine "$dir\\Uninstall.exe" /S </dev/null >"$logs/uninstall.txt" 2>&1 || fail "Uninstall.exe /S"
  for _ in $(seq 1 60); do [ -e "$unix_dir/tessary.exe" ] || break; sleep 1; done
  for _ in $(seq 1 10); do [ -n "$(reg 'HKEY_CLASSES_ROOT\Tessary.hod')" ] || break; sleep 1; done
  [ ! -e "$unix_dir/tessary.exe" ] || fail "tessary.exe is still there after Uninstall.exe /S"
  [ -z "$(find "$WINEPREFIX/drive_c" -path '*Start Menu*' -iname 'Tessary.lnk')" ] || fail "the Start-menu entry is still there"
  [ -z "$(reg 'HKEY_CLASSES_ROOT\.hod')" ] || fail ".hod files still have a type after uninstalling"
  [ "$failed" -ne 0 ] || echo "  uninstalled: no files, Start-menu entry or .hod type left"
  exit "$failed"
fi
echo "windows-window.sh: window or installer, not $what" >&2
exit 2
