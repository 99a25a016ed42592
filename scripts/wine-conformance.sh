#!/usr/bin/env bash
# Runs the OS seam's conformance suite (build-win32/avconformance.exe, the
# 32-bit program the agent is) under Wine, in a throw-away copy of the 64-bit
# template prefix that the scenarios use, where it runs under WoW64.
#   scripts/wine-conformance.sh [--win32] [gtest options...]
# --win32: in a copy of the 32-bit template instead (a 32-bit Windows).
# Needs build-win32 (scripts/build-windows.sh), the template
# (scripts/wine-template.sh) and the transfer tests' host servers
# (build-wine-runner/conformance_servers); scripts/test-wine.sh does all four.
set -euo pipefail
cd "$(dirname "$0")/.."
exe="$(realpath build-win32/avconformance.exe)"
template="$(realpath build-win32/wine-template)" wine=/usr/lib/wine/wine64
if [[ "${1:-}" == --win32 ]]; then
  template="$(realpath build-win32/wine-template-32)" wine=/usr/lib/wine/wine
  shift
fi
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
cp build-win32/vendortool.exe "$WINEPREFIX/drive_c/avdef-tool/vendortool.exe"
printf '\n[Software\\\\Wine\\\\Drivers]\n"Graphics"="null"\n' >>"$WINEPREFIX/user.reg"

# The service tests' two services (conformance.h), run by the stand-in tool:
# one running, one that never gets past starting. A persistent server keeps
# them up between the commands.
/usr/lib/wine/wineserver -p
# Wine's service manager now and then fails a step under load (exit 1, no
# message) that succeeds when tried again: up to five tries, 1, 2, 4, 8 s
# apart, as in the scenario runner; a step that a failed try did after all
# (sc answers 1 for an existing service and a running one too) is done.
sc_step() {  # sc_step create|start <name> [sc arguments...]
  local step="$1" name="$2" try
  shift 2
  for try in 1 2 3 4 5; do
    ((try == 1)) || sleep $((1 << (try - 2)))
    if "$wine" sc "$step" "$name" "$@" >"$prefix/sc.out"; then
      ((try == 1)) || echo "wine-conformance: sc $step $name took $try tries"
      return 0
    fi
    if "$wine" sc query "$name" >"$prefix/query.out" &&
      { [[ "$step" == create ]] || grep -q 'RUNNING\|START_PENDING' "$prefix/query.out"; }; then
      echo "wine-conformance: sc $step $name took $try tries"
      return 0
    fi
  done
  echo "wine-conformance: sc $step $name failed 5 times" >&2
  cat "$prefix/sc.out" >&2
  return 1
}
for service in "AvdefConformance running" "AvdefConformanceStarting startpend"; do
  name="${service% *}" state="${service#* }"
  sc_step create "$name" binpath= "C:\\avdef-tool\\vendortool.exe --service $name $state"
  sc_step start "$name"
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

timeout 600 "$wine" "$exe" "$@"
