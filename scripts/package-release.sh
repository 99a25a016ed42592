#!/usr/bin/env bash
# Builds the release package: <out>/avdefupdate-<version>-win32.zip with the
# 32-bit agent (stripped; signed when a certificate is given), SHA256SUMS and
# DEPLOY.txt for administrators.
#   scripts/package-release.sh [out dir, default build-win32/package]
# Signing (osslsigncode): AVDEF_SIGN_CERT and AVDEF_SIGN_KEY name a PEM
# code-signing certificate and its key; AVDEF_SIGN_CAFILE, the certificates
# the signature is verified against (default: AVDEF_SIGN_CERT itself, right
# for a self-signed one); AVDEF_SIGN_TIMESTAMP, a time-stamping URL (none by
# default). Without a certificate the exe ships unsigned.
set -euo pipefail
cd "$(dirname "$0")/.."
out="$(realpath -m "${1:-build-win32/package}")"

# The tree scripts/build-windows.sh makes: configured as it is (with or
# without the test programs), so that nothing is built twice.
tests="$(sed -n 's/^AVDEF_TESTS:BOOL=//p' build-win32/CMakeCache.txt 2>/dev/null)"
cmake --preset windows-x86 -B build-win32 -DAVDEF_TESTS="${tests:-OFF}" --no-warn-unused-cli >/dev/null
cmake --build build-win32 --target avdefupdate -j"${JOBS:-$(nproc)}"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-win32/CMakeCache.txt)"
file_version="$version.0"
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "package: no project version in build-win32" >&2; exit 1; }

stage="$(mktemp -d "${TMPDIR:-/tmp}/avdef-package-XXXXXX")"
trap 'rm -rf "$stage"' EXIT
exe="$stage/avdefupdate.exe"
i686-w64-mingw32-strip -o "$exe" build-win32/avdefupdate.exe
# The version resource must carry the project's version (UTF-16 in the exe).
strings -el "$exe" | grep -qx "$file_version" ||
  { echo "package: the exe's version resource does not say $file_version" >&2; exit 1; }

if [[ -n "${AVDEF_SIGN_CERT:-}${AVDEF_SIGN_KEY:-}" ]]; then
  [[ -f "${AVDEF_SIGN_CERT:-}" && -f "${AVDEF_SIGN_KEY:-}" ]] ||
    { echo "package: AVDEF_SIGN_CERT and AVDEF_SIGN_KEY must both name files" >&2; exit 1; }
  timestamp=()
  [[ -n "${AVDEF_SIGN_TIMESTAMP:-}" ]] && timestamp=(-ts "$AVDEF_SIGN_TIMESTAMP")
  osslsigncode sign -certs "$AVDEF_SIGN_CERT" -key "$AVDEF_SIGN_KEY" -h sha256 -n avdefupdate \
    "${timestamp[@]}" -in "$exe" -out "$exe.signed" >"$stage/sign.out" ||
    { cat "$stage/sign.out" >&2; exit 1; }
  osslsigncode verify -CAfile "${AVDEF_SIGN_CAFILE:-$AVDEF_SIGN_CERT}" -in "$exe.signed" >"$stage/verify.out" 2>&1 ||
    { cat "$stage/verify.out" >&2; echo "package: the signature does not verify" >&2; exit 1; }
  mv "$exe.signed" "$exe"
  echo "package: signed and verified"
fi

sed -e "s/@AVDEF_VERSION@/$version/g" -e "s/@AVDEF_FILE_VERSION@/$file_version/g" \
  cmake/win32/DEPLOY.txt.in | sed 's/$/\r/' >"$stage/DEPLOY.txt"
(cd "$stage" && sha256sum avdefupdate.exe DEPLOY.txt >SHA256SUMS)

zip_name="avdefupdate-$version-win32.zip"
mkdir -p "$out"
rm -f "$out/$zip_name"
(cd "$stage" && zip -q -X "$out/$zip_name" avdefupdate.exe DEPLOY.txt SHA256SUMS)
echo "package: $out/$zip_name"
