# Sourced by the Windows build's scripts: apt_source DIR PACKAGE... unpacks
# the Debian sources of the packages into DIR, through this machine's own
# package sources taken as source-package sources, without touching /etc/apt.
# Its log is DIR/apt.log, printed when it fails.
apt_source() {
  local dir=$1 f
  shift
  mkdir -p "$dir/apt/lists/partial" "$dir/apt/cache/archives/partial" "$dir/apt/parts"
  : >"$dir/apt/sources.list"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && sed -E 's/^Types:.*/Types: deb-src/' "$f" >"$dir/apt/parts/$(basename "$f")"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && sed -nE 's/^[[:space:]]*deb[[:space:]]+/deb-src /p' "$f" >>"$dir/apt/sources.list"
  done
  local opts=(-o Dir::Etc::SourceList="$dir/apt/sources.list" -o Dir::Etc::SourceParts="$dir/apt/parts"
              -o Dir::State::Lists="$dir/apt/lists" -o Dir::Cache="$dir/apt/cache" -o Debug::NoLocking=1
              -o APT::Sandbox::User="$(id -un)")
  apt-get "${opts[@]}" -qq update >"$dir/apt.log" 2>&1 || { cat "$dir/apt.log"; return 1; }
  (cd "$dir" && apt-get "${opts[@]}" -qq source "$@" >>"$dir/apt.log" 2>&1) || { cat "$dir/apt.log"; return 1; }
}
