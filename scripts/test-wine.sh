#!/usr/bin/env bash
# The Wine stage: builds the Windows programs, runs the OS seam's conformance
# suite (avconformance.exe) and every scenario that can run under Wine with
# the 32-bit agent, checked as on the sim backend: under WoW64 in a 64-bit
# prefix, or in a 32-bit prefix for a machine with Bits=32.
#   scripts/test-wine.sh [scenario name...]
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh --windows
start=$SECONDS

JOBS=2 ./scripts/build-windows.sh
cmake -S . -B build-wine-runner -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-wine-runner --target wine_scenarios conformance_servers scenarioclock-x86_64 scenarioclock-i386 -j2

./scripts/wine-template.sh build-win32/wine-template win64
./scripts/wine-template.sh build-win32/wine-template-32 win32
./scripts/wine-conformance.sh --gtest_brief=1
./build-wine-runner/wine_scenarios -j 4 build-win32/avdefupdate.exe build-win32/wine-template \
  build-win32/wine-template-32 tests/scenarios "$@"
echo "wine stage took $((SECONDS - start)) s"
