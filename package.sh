#!/usr/bin/env bash
# Installs what is missing, builds Release builds and writes both packages to dist/:
#   dist/kadmar_<version>_amd64.deb         the Linux program (--batch, --read)
#   dist/kadmar-window_<version>_amd64.deb  its window, for a desktop
#   dist/kadmar-<version>-win32.zip    kadmar.exe and README.txt for Windows administrators
# The packages are made by CPack from the install rules in cmake/install.cmake.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup.sh package
jobs=$(nproc)

# Debian's own compiler and linker flags (hardening included), as a Debian build would use.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
CXXFLAGS=$CXXFLAGS LDFLAGS=$LDFLAGS cmake -S . -B build-package -G Ninja \
  -DCMAKE_BUILD_TYPE=Release -DKADMAR_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build build-package -j "$jobs"

cmake -S . -B build-package-win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
  -DCMAKE_BUILD_TYPE=Release -DKADMAR_TESTS=OFF >/dev/null
cmake --build build-package-win32 -j "$jobs" --target kadmar

mkdir -p dist
rm -f dist/kadmar*_amd64.deb dist/kadmar-*-win32.zip
for tree in build-package build-package-win32; do
  rm -rf "$tree/cpack"
  (cd "$tree" && cpack -B cpack >/dev/null) || { cat "$tree"/cpack/_CPack_Packages/*/*.log 2>/dev/null >&2; exit 1; }
done
cp build-package/cpack/kadmar*_amd64.deb build-package-win32/cpack/kadmar-*-win32.zip dist/
ls -l dist/kadmar*_amd64.deb dist/kadmar-*-win32.zip
