#!/usr/bin/env bash
# Installs what building and running need (nothing for the tests), builds a Release build and
# starts the program with the given options, in the folder it was called from (where --batch
# writes its report by default).
#   ./run.sh [options]            the Linux program, build/kadmar
#   ./run.sh --windows [options]  the Windows program, build-win32/kadmar.exe under Wine
set -euo pipefail
here=$PWD
cd "$(dirname "$0")"
tree=$PWD
windows=0
if [ "${1:-}" = --windows ]; then windows=1; shift; fi
if [ $windows = 1 ]; then
  tools/setup.sh windows >&2
  cmake -S . -B build-win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
    -DCMAKE_BUILD_TYPE=Release -DKADMAR_TESTS=OFF >/dev/null
  cmake --build build-win32 --target kadmar >&2
  cd "$here"
  exec "$tree/cmake/wine-run.sh" "$tree/build-win32/kadmar.exe" "$@"
fi
tools/setup.sh run >&2
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKADMAR_TESTS=OFF >/dev/null
cmake --build build --target kadmar >&2
cd "$here"
exec "$tree/build/kadmar" "$@"
