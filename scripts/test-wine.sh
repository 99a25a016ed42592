#!/usr/bin/env bash
# The Wine stage: builds the Windows programs, runs the OS seam's conformance
# suite (avconformance.exe) on a 64-bit and on a 32-bit Windows, and every
# scenario that can run under Wine with the 32-bit agent, checked as on the
# sim backend: under WoW64 in a 64-bit prefix, or in a 32-bit prefix for a
# machine with Bits=32. Then the release package, built and signed with a
# throwaway certificate, runs one gateway update with the exe from its zip.
#   scripts/test-wine.sh [scenario name...]   (names: those scenarios only)
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh --windows
start=$SECONDS

JOBS=2 ./scripts/build-windows.sh
cmake -S . -B build-wine-runner -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-wine-runner --target wine_scenarios conformance_servers scenarioclock-x86_64 scenarioclock-i386 -j2

./scripts/wine-template.sh build-win32/wine-template win64
./scripts/wine-template.sh build-win32/wine-template-32 win32
if (($# == 0)); then
  ./scripts/wine-conformance.sh --gtest_brief=1
  ./scripts/wine-conformance.sh --win32 --gtest_brief=1
fi
./build-wine-runner/wine_scenarios -j 4 build-win32/avdefupdate.exe build-win32/wine-template \
  build-win32/wine-template-32 tests/scenarios "$@"

if (($# == 0)); then
  package="$(mktemp -d "${TMPDIR:-/tmp}/avdef-package-test-XXXXXX")"
  trap 'rm -rf "$package"' EXIT
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$package/key.pem" -out "$package/cert.pem" -days 2 \
    -subj '/CN=Avdef Release Test' -addext extendedKeyUsage=codeSigning 2>"$package/openssl.err" ||
    { cat "$package/openssl.err" >&2; exit 1; }
  AVDEF_SIGN_CERT="$package/cert.pem" AVDEF_SIGN_KEY="$package/key.pem" ./scripts/package-release.sh "$package/out"
  mkdir "$package/unzipped"
  unzip -q "$package"/out/avdefupdate-*-win32.zip -d "$package/unzipped"
  (cd "$package/unzipped" && sha256sum --quiet -c SHA256SUMS)
  # The scenario's tools lie beside the agent, as the runner expects.
  cp build-win32/vendortool.exe build-win32/transfer_probe.exe build-win32/launcher_probe.exe "$package/unzipped/"
  ./build-wine-runner/wine_scenarios -j 1 "$package/unzipped/avdefupdate.exe" build-win32/wine-template \
    build-win32/wine-template-32 tests/scenarios gateway-norton-package
fi
echo "wine stage took $((SECONDS - start)) s"
