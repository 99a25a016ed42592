#!/usr/bin/env bash
# Makes a Wine prefix that Wine scenarios start from a copy of; an existing
# complete one is reused.
#   scripts/wine-template.sh [dir] [win64|win32]
# win64 (default build-win32/wine-template): a 64-bit Windows, where the
# 32-bit agent runs under WoW64. win32 (default build-win32/wine-template-32):
# a 32-bit Windows, for machines with Bits=32.
set -euo pipefail
cd "$(dirname "$0")/.."
arch="${2:-win64}"
case "$arch" in
  win64) default=build-win32/wine-template wine=/usr/lib/wine/wine64 ;;
  win32) default=build-win32/wine-template-32 wine=/usr/lib/wine/wine ;;
  *) echo "wine template: the architecture is win64 or win32, not $arch" >&2; exit 2 ;;
esac
dir="$(realpath -m "${1:-$default}")"
wineserver=/usr/lib/wine/wineserver

# Complete: made to the end for this architecture, and a 64-bit one holds the
# 32-bit side (a prefix made before wine32 was installed has no SysWOW64).
complete() {
  [[ "$(cat "$1/.avdef-template" 2>/dev/null)" == "$arch" ]] || return 1
  [[ "$arch" == win32 || -f "$1/drive_c/windows/syswow64/kernel32.dll" ]]
}
if complete "$dir"; then
  echo "wine template: reusing $dir"
  exit 0
fi

tmp="$dir.new"
rm -rf "$tmp"
mkdir -p "$(dirname "$dir")"
export WINEPREFIX="$tmp" WINEARCH="$arch" WINEDEBUG=-all TZ=UTC
# No display and no network: no Mono or Gecko installer prompts.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
start=$SECONDS
"$wine" wineboot -i
"$wine" winecfg /v win10
# -k rather than -w: -w waits on helpers that may linger; killing the server
# still writes the registry out.
"$wineserver" -k || true
[[ -f "$tmp/system.reg" ]] || { echo "wine template: wineboot made no prefix in $tmp" >&2; exit 1; }
echo "$arch" >"$tmp/.avdef-template"
complete "$tmp" || { echo "wine template: $tmp has no 32-bit side: run scripts/setup.sh --windows" >&2; exit 1; }
rm -rf "$dir"
mv "$tmp" "$dir"
echo "wine template: made $dir in $((SECONDS - start)) s"
