#!/usr/bin/env bash
# Cross-compiles the Windows programs (preset windows-x86, build-win32/): the
# agent avdefupdate.exe, a 32-bit program as deployed, which runs natively on
# 32-bit Windows and under WoW64 on 64-bit Windows; the stand-in vendor tool,
# the probes and the OS seam's conformance suite (avconformance.exe), which
# the Wine stage runs beside it.  scripts/build-windows.sh [cmake options...]
# Needs g++-mingw-w64-i686-posix, libz-mingw-w64-dev and googletest
# (scripts/setup.sh --windows).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${JOBS:-$(nproc)}"
# ccache (scripts/setup.sh --windows) when nothing else is asked for: paths
# taken relative to the checkout, so that a fresh clone on the same machine
# finds what an earlier one compiled (the cache lives under $HOME).
if [[ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ]] && command -v ccache >/dev/null; then
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
fi
cmake --preset windows-x86 -B build-win32 -DAVDEF_TESTS=ON --no-warn-unused-cli "$@" >/dev/null
cmake --build build-win32 -j"$jobs"
echo "built build-win32/avdefupdate.exe"
