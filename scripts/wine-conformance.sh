#!/usr/bin/env bash
# Runs the OS seam's conformance suite (build-win64/avconformance.exe) under
# Wine, in a throw-away copy of the template prefix that the scenarios use.
#   scripts/wine-conformance.sh [gtest options...]
# Needs build-win64 (scripts/build-windows.sh), the template
# (scripts/wine-template.sh) and the transfer tests' host servers
# (build-wine-runner/conformance_servers); scripts/test-wine.sh does all four.
set -euo pipefail
cd "$(dirname "$0")/.."
exe="$(realpath build-win64/avconformance.exe)"
template="$(realpath build-win64/wine-template)"
[[ -f "$template/.avdef-template" ]] || { echo "wine-conformance: no template in $template" >&2; exit 1; }

prefix="$(mktemp -d "${TMPDIR:-/tmp}/avdef-conformance-XXXXXX")"
export WINEPREFIX="$prefix/prefix" WINEDEBUG=-all TZ=UTC WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
servers_pid=""
cleanup() {
  /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
  if [[ -n "$servers_pid" ]]; then kill "$servers_pid" 2>/dev/null || true; wait "$servers_pid" 2>/dev/null || true; fi
  rm -rf "$prefix"
}
trap cleanup EXIT
cp -a "$template" "$WINEPREFIX"

# The signature tests' files (tests/conformance/conformance.h): a copy of the
# suite signed with a throwaway certificate whose CN is the suite's signer
# name ("/" escaped for -subj), and the same copy unsigned.
signed="$WINEPREFIX/drive_c/avdef-signed"
mkdir -p "$signed"
cp "$exe" "$signed/unsigned.exe"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$prefix/key.pem" -out "$prefix/cert.pem" -days 30 \
  -subj '/CN=Avdef Conformance \/ Test, Inc.' -addext extendedKeyUsage=codeSigning 2>"$prefix/openssl.err" ||
  { cat "$prefix/openssl.err" >&2; exit 1; }
osslsigncode sign -certs "$prefix/cert.pem" -key "$prefix/key.pem" -h sha256 \
  -in "$exe" -out "$signed/signed.exe" >"$prefix/sign.out" || { cat "$prefix/sign.out" >&2; exit 1; }
# The job and window tests' program: the stand-in tool. Its windows need a
# graphics driver, and there is no display: Wine's null driver.
mkdir -p "$WINEPREFIX/drive_c/avdef-tool"
cp build-win64/vendortool.exe "$WINEPREFIX/drive_c/avdef-tool/vendortool.exe"
printf '\n[Software\\\\Wine\\\\Drivers]\n"Graphics"="null"\n' >>"$WINEPREFIX/user.reg"

# The service tests' two services (conformance.h), run by the stand-in tool:
# one running, one that never gets past starting. A persistent server keeps
# them up between the commands.
/usr/lib/wine/wineserver -p
for service in "AvdefConformance running" "AvdefConformanceStarting startpend"; do
  name="${service% *}" state="${service#* }"
  /usr/lib/wine/wine64 sc create "$name" binpath= "C:\\avdef-tool\\vendortool.exe --service $name $state" \
    >"$prefix/sc.out" || { cat "$prefix/sc.out" >&2; exit 1; }
  /usr/lib/wine/wine64 sc start "$name" >"$prefix/sc.out" || { cat "$prefix/sc.out" >&2; exit 1; }
done

# The transfer tests' servers run on the host (the exe cannot start them);
# the exe finds them through the environment, which Wine passes through.
servers="$(realpath -e build-wine-runner/conformance_servers 2>/dev/null)" ||
  { echo "wine-conformance: no build-wine-runner/conformance_servers (scripts/test-wine.sh builds it)" >&2; exit 1; }
"$servers" tests/conformance/server >"$prefix/servers.out" 2>"$prefix/servers.err" &
servers_pid=$!
for _ in $(seq 150); do
  [[ "$(grep -c '^\(http\|ftp\)=' "$prefix/servers.out")" == 2 ]] && break
  kill -0 "$servers_pid" 2>/dev/null || break
  sleep 0.1
done
[[ "$(grep -c '^\(http\|ftp\)=' "$prefix/servers.out")" == 2 ]] ||
  { echo "wine-conformance: the transfer servers did not start" >&2; cat "$prefix/servers.err" >&2; exit 1; }
AVDEF_CONFORMANCE_HTTP="$(sed -n 's/^http=//p' "$prefix/servers.out")"
AVDEF_CONFORMANCE_FTP="$(sed -n 's/^ftp=//p' "$prefix/servers.out")"
export AVDEF_CONFORMANCE_HTTP AVDEF_CONFORMANCE_FTP

timeout 600 /usr/lib/wine/wine64 "$exe" "$@"
