#!/usr/bin/env bash
# Installs what is missing on Debian 12, for one purpose; quick when everything is there, safe to
# re-run:
#   tools/setup.sh run       build and run the Linux program (./run.sh)
#   tools/setup.sh windows   also cross-build the Windows program and run it under Wine
#   tools/setup.sh package   build both packages (./package.sh): the cross compiler, no Wine
#   tools/setup.sh test      everything the tests, labs and benchmarks use (./test.sh, CI), with
#                            the locales and the Wine prefix; KADMAR_NO_WINE=1 leaves Wine out
set -euo pipefail

mode=${1:-test}
# Root installs; a user with sudo is asked for a password, a user without it is told what to run.
need_root() {  # need_root WHAT COMMAND...: WHAT names what is missing
  local what=$1
  shift
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null; then
    sudo "$@"
  else
    echo "setup: $what missing; as root run: $(realpath "$0") $mode" >&2
    exit 1
  fi
}
apt_get() { need_root "$what" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 "$@"; }

# Building the Linux program (pkg-config finds libblkid) and what it uses while it runs: Qt's X11
# platform plugin, fonts (an Arial-metric face for the captions) and Qt's own Russian texts for
# the window, the system ping for the scan, xdg-open for the finished report; the database
# clients' headers (--into loads libsqlite3 and libpq when it runs, which these bring along) and
# the spreadsheet library's (--format xlsx loads it).
run_pkgs=(pkg-config build-essential cmake ninja-build qt6-base-dev libxcb1-dev libxcb-randr0-dev
  libcups2-dev libblkid-dev libsqlite3-dev libpq-dev libxlsxwriter-dev qt6-qpa-plugins
  fonts-dejavu-core fonts-liberation
  qt6-translations-l10n iputils-ping xdg-utils)
# The Windows program links SQLite and libxlsxwriter statically, built from Debian's source
# packages (fetched below): dpkg-source unpacks and checks them, tclsh makes SQLite's one-file
# source, and zlib comes built for MinGW. The program holds a table of MAC makers made from the
# IEEE register (ieee-data) when it is built.
cross_pkgs=(g++-mingw-w64-i686-posix mingw-w64-i686-dev libz-mingw-w64-dev dpkg-dev tcl ieee-data)
# Wine gives the program code page 1251 from the Russian locale, which has to be compiled, and
# sees the CUPS printers through the 32-bit CUPS client.
wine_pkgs=(wine wine32:i386 locales libcups2:i386)
# The manual pages are made from --help in English and in Russian (the Russian locale, which has
# to be compiled); CPack's Debian generator reads libraries with dpkg-shlibdeps and tells
# binaries apart with file.
package_pkgs=(help2man locales dpkg-dev file)
# Test framework, X server, window manager and X tools (monitors, resources) for the window
# tests, the labs (a CUPS server with a PDF printer, network namespaces, NTFS and exFAT volumes,
# locales), Python for the scripts, the benchmarks' peers and GNU time (peak memory), FUSE for a
# network drive whose server is gone, the package checks, and a PostgreSQL server for the store
# tests (each test runs a cluster of its own). A minimal Debian has none of procps (sysctl for the
# labs), e2fsprogs, file or man-db. The inventory page is tested in Debian's Chromium driven by
# Node (puppeteer-core, installed below into tests/page/), with a screenshot in Firefox ESR; a
# spreadsheet is read back by LibreOffice. The facts' service unit is checked by systemd-analyze
# (a container's Debian has no systemd), and strace shows what a run without --facts opens.
# The names lab runs a DNS server (dnsmasq) and NetBIOS name servers (Samba's nmbd), and the
# MAC makers come from the IEEE register (ieee-data, which the Windows build also reads).
test_pkgs=(libgtest-dev libgmock-dev googletest xvfb xauth xdotool openbox x11-utils
  x11-xserver-utils locales cups cups-client printer-driver-cups-pdf iproute2 util-linux procps
  chromium firefox-esr nodejs libreoffice-calc-nogui
  fping nmap zmap inxi neofetch python3 time
  e2fsprogs ntfs-3g exfatprogs exfat-fuse libfuse3-dev fuse3
  lintian desktop-file-utils appstream man-db file unzip zsh postgresql systemd strace
  dnsmasq-base samba ieee-data)

case $mode in
run) want=("${run_pkgs[@]}") ;;
windows) want=("${run_pkgs[@]}" "${cross_pkgs[@]}" "${wine_pkgs[@]}") ;;
package) want=("${run_pkgs[@]}" "${cross_pkgs[@]}" "${package_pkgs[@]}") ;;
test)
  want=("${run_pkgs[@]}" "${cross_pkgs[@]}" "${package_pkgs[@]}" "${test_pkgs[@]}")
  [ "${KADMAR_NO_WINE:-}" = 1 ] || want+=("${wine_pkgs[@]}")
  ;;
*) echo "usage: tools/setup.sh run|windows|package|test" >&2; exit 2 ;;
esac

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  what="packages ${missing[*]}"
  [ "$(id -u)" -eq 0 ] || command -v sudo >/dev/null || need_root "$what"
  echo "setup: installing ${missing[*]}"
  if printf '%s\n' "${missing[@]}" | grep -q ':i386$' && ! dpkg --print-foreign-architectures | grep -qx i386; then
    need_root "$what" dpkg --add-architecture i386
  fi
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The Debian source packages of the libraries the Windows program links, at the versions the
# Linux build's -dev packages have, into a cache shared by every checkout (KADMAR_SOURCES, by
# default ~/.cache/kadmar/debian-sources): <cache>/<source package>/ is the unpacked tree, its
# .kadmar-version the Debian version, the .dsc and tarballs beside it. apt-get reads a source
# list of its own (deb-src of the archive and suites the machine's list names), so the machine's
# own sources and package lists are left as they are.
fetch_sources() {
  local cache=${KADMAR_SOURCES:-${XDG_CACHE_HOME:-$HOME/.cache}/kadmar/debian-sources}
  local wanted=() dev src version
  for dev in libsqlite3-dev libxlsxwriter-dev; do
    src=$(dpkg-query -W -f='${source:Package}' "$dev")
    version=$(dpkg-query -W -f='${source:Version}' "$dev")
    [ "$(cat "$cache/$src/.kadmar-version" 2>/dev/null)" = "$version" ] || wanted+=("$src=$version")
  done
  [ ${#wanted[@]} -gt 0 ] || return 0
  mkdir -p "$cache"
  exec 9>"$cache/.lock"
  flock -w 900 9
  local work
  work=$(mktemp -d "$cache/.fetch.XXXXXX")
  # deb-src lines for each deb line of the machine's sources (one-line and deb822 forms).
  local line uri suites components key
  {
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null || true
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      awk -v RS= -F '\n' '{
        types=""; uri=""; suites=""; comps=""; key=""
        for (i = 1; i <= NF; i++) {
          if ($i ~ /^#/) continue
          v = $i; sub(/^[^:]*: */, "", v)
          if ($i ~ /^Types:/) types = v
          else if ($i ~ /^URIs:/) uri = v
          else if ($i ~ /^Suites:/) suites = v
          else if ($i ~ /^Components:/) comps = v
          else if ($i ~ /^Signed-By:/) key = v
        }
        if (types !~ /(^| )deb( |$)/ || uri == "") next
        n = split(suites, s, " ")
        for (j = 1; j <= n; j++)
          print "deb-src" (key != "" ? " [signed-by=" key "]" : "") " " uri " " s[j] " " comps
      }' "$f"
    done
  } >"$work/sources.list"
  mkdir -p "$work/lists/partial" "$work/get"
  local apt=(-o Dir::Etc::SourceList="$work/sources.list" -o Dir::Etc::SourceParts=/dev/null
    -o Dir::State::Lists="$work/lists" -o Debug::NoDropPrivs=1 -o APT::Sandbox::User=root)
  echo "setup: fetching the Debian sources ${wanted[*]} into $cache"
  apt-get "${apt[@]}" -qq update
  (cd "$work/get" && apt-get "${apt[@]}" -qq source --download-only "${wanted[@]}" >/dev/null)
  local want dsc
  for want in "${wanted[@]}"; do
    src=${want%%=*} version=${want#*=}
    dsc=$(ls "$work/get/${src}_${version#*:}.dsc")
    # apt checked the .dsc against the archive's signed index; unpacking checks every file
    # against the .dsc's checksums and applies Debian's patches. (The maintainer's own signature
    # of the .dsc is not checked: the archive's key vouches for it.)
    dpkg-source -x "$dsc" "$work/$src" >"$work/unpack.log" 2>&1 || { cat "$work/unpack.log" >&2; exit 1; }
    echo "$version" >"$work/$src/.kadmar-version"
    rm -rf "$cache/$src.old"
    [ ! -d "$cache/$src" ] || mv "$cache/$src" "$cache/$src.old"
    mv "$work/$src" "$cache/$src"
    rm -rf "$cache/$src.old"
  done
  mv -f "$work"/get/* "$cache"/ 2>/dev/null || true
  rm -rf "$work"
  exec 9>&-
}
if [ "$mode" != run ]; then
  fetch_sources
fi

# npm comes with some builds of Node and as a package of its own with Debian's.
if [ "$mode" = test ]; then
  if ! command -v npm >/dev/null; then
    what="npm"
    apt_get install -y -qq --no-install-recommends npm >/dev/null
  fi
  # puppeteer-core drives the system's Chromium and downloads no browser.
  page_tests="$(cd "$(dirname "$0")/.." && pwd)/tests/page"
  if [ ! -d "$page_tests/node_modules/puppeteer-core" ]; then
    (cd "$page_tests" && npm install --no-audit --no-fund --ignore-scripts >/dev/null)
  fi
fi

# The tests read Russian, American and Indian regional data, Wine the Russian code page, the
# Russian manual page its locale. Installing the i386 Wine stack can wipe compiled locales, so
# check them after it.
if [ "$mode" = test ] || [ "$mode" = windows ] || [ "$mode" = package ]; then
  for l in ru_RU en_US en_IN; do
    if ! locale -a 2>/dev/null | grep -qix "$l.utf8"; then
      need_root "the locale $l.UTF-8" localedef -i "$l" -c -f UTF-8 "$l.UTF-8"
    fi
  done
  # Arguments and paths in a locale that is not UTF-8 (the tests of native strings).
  if ! locale -a 2>/dev/null | grep -qix 'ru_RU.koi8r'; then
    need_root "the locale ru_RU.KOI8-R" localedef -i ru_RU -c -f KOI8-R ru_RU.KOI8-R
  fi
fi

if [ "$mode" = windows ] || { [ "$mode" = test ] && [ "${KADMAR_NO_WINE:-}" != 1 ]; }; then
  export WINEPREFIX="${WINEPREFIX:-$HOME/.wine-kadmar}" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "setup: creating Wine prefix $WINEPREFIX"
    wineboot -i >/dev/null 2>&1 </dev/null || true
    wineserver -w || true
  fi
fi
