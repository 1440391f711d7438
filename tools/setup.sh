#!/usr/bin/env bash
# Installs what building and testing need on Debian 12: packages, locales, the Wine prefix.
# Quick when everything is already there; safe to re-run.
set -euo pipefail

need_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

linux_pkgs=(build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-qpa-plugins libgl-dev libxcb1-dev libcups2-dev libblkid-dev
  libgtest-dev googletest
  xvfb xauth xdotool openbox x11-utils imagemagick fonts-dejavu-core fonts-liberation
  qt6-translations-l10n
  locales cups cups-client cups-bsd printer-driver-cups-pdf
  iproute2 iputils-ping fping nmap inxi neofetch util-linux xdg-utils python3 time
  ntfs-3g exfatprogs exfat-fuse)
win_pkgs=(g++-mingw-w64-i686-posix mingw-w64-i686-dev wine wine32:i386)

want=("${linux_pkgs[@]}")
[ "${KADMAR_NO_WINE:-}" = 1 ] || want+=("${win_pkgs[@]}")

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  if printf '%s\n' "${missing[@]}" | grep -q ':i386$' && ! dpkg --print-foreign-architectures | grep -qx i386; then
    need_root dpkg --add-architecture i386
  fi
  export DEBIAN_FRONTEND=noninteractive
  need_root apt-get update -qq
  need_root apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Installing the i386 Wine stack can wipe compiled locales, so check them after it.
for l in ru_RU en_US en_IN; do
  if ! locale -a 2>/dev/null | grep -qix "$l.utf8"; then
    need_root localedef -i "$l" -c -f UTF-8 "$l.UTF-8"
  fi
done

if [ "${KADMAR_NO_WINE:-}" != 1 ]; then
  export WINEPREFIX="${WINEPREFIX:-$HOME/.wine-kadmar}" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "setup: creating Wine prefix $WINEPREFIX"
    wineboot -i >/dev/null 2>&1 </dev/null || true
    wineserver -w || true
  fi
fi
