#!/usr/bin/env bash
# Tries the README's commands as a new user would: on a minimal Debian 12 root made with
# debootstrap (from the apt source this machine uses), git installed there and this repository's
# committed HEAD cloned to /srv/kadmar, then the two commands, as root under env -i with only PATH
# and HOME, and with no /etc/hosts entry for the host name. Then installs the packages that ./test.sh made on a second such root: the
# program's alone, without recommendations, must install no other package. Prints how many
# packages each command installed, their size and how long it took.
# Not part of ./test.sh: it takes long and needs the package mirror.
#   tools/fresh_check.sh [--cpus N] [--keep]
#     --cpus N  run both commands on N processors (taskset; nproc inside sees N)
#     --keep    leave the root in place afterwards (its path is printed)
# The minbase root is cached as a tarball in $KADMAR_FRESH_CACHE (default /var/cache/kadmar-fresh).
set -euo pipefail
cpus="" keep=0
while [ $# -gt 0 ]; do
  case $1 in
  --cpus) cpus=$2; shift 2 ;;
  --keep) keep=1; shift ;;
  *) echo "usage: tools/fresh_check.sh [--cpus N] [--keep]" >&2; exit 2 ;;
  esac
done
[ "$(id -u)" = 0 ] || { echo "fresh_check: needs root (it makes a root file system and enters it); run: sudo $0" >&2; exit 1; }
repo=$(cd "$(dirname "$0")/.." && pwd)
cache=${KADMAR_FRESH_CACHE:-/var/cache/kadmar-fresh}
tarball=$cache/bookworm-minbase.tar.gz

# The Debian sources of this machine for bookworm and its update suites, as one-line entries:
# deb822 stanzas of sources.list.d/*.sources and the lines of sources.list and *.list.
host_sources() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && grep -E '^[[:space:]]*deb[[:space:]]' "$f" | sed 's/\[[^]]*\]//' |
      awk '$3 ~ /^bookworm/ { print "deb " $2 " " $3 " main" }'
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && awk '
      function flush() {
        if (types ~ /(^| )deb( |$)/ && uris != "")
          for (i = 1; i <= ns; i++) if (s[i] ~ /^bookworm/) print "deb " u[1] " " s[i] " main"
        types = ""; uris = ""; ns = 0
      }
      /^[[:space:]]*$/ { flush(); next }
      /^#/ { next }
      tolower($1) == "types:" { types = substr($0, index($0, ":") + 1) }
      tolower($1) == "uris:" { uris = $2; split(uris, u, " ") }
      tolower($1) == "suites:" { ns = split(substr($0, index($0, ":") + 1), s, " ") }
      END { flush() }' "$f"
  done
}
sources=$(host_sources | sort -u)
mirror=$(awk '$3 == "bookworm" { print $2; exit }' <<<"$sources")
[ -n "$mirror" ] || { echo "fresh_check: no apt source for bookworm in /etc/apt/sources.list*" >&2; exit 1; }

if ! command -v debootstrap >/dev/null; then
  echo "fresh_check: installing debootstrap"
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq debootstrap >/dev/null
fi

work=$(mktemp -d /var/tmp/kadmar-fresh-XXXXXX)
root=$work/root
cleanup() {
  # Processes left behind in the root (a wineserver, an X server) would hold it: end them, by id.
  local p
  for p in /proc/[0-9]*; do
    case $(readlink "$p/root" 2>/dev/null) in "$work"/*) kill -9 "${p#/proc/}" 2>/dev/null ;; esac
  done
  if [ $keep = 1 ]; then echo "fresh_check: the root is kept in $root"; else rm -rf "$work"; fi
}
trap cleanup EXIT

if [ ! -f "$tarball" ]; then
  echo "fresh_check: debootstrap --variant=minbase bookworm from $mirror (cached in $tarball)"
  mkdir -p "$cache"
  debootstrap --variant=minbase bookworm "$root" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    { tail -20 "$work/debootstrap.log" >&2; exit 1; }
  rm -f "$root"/var/cache/apt/archives/*.deb
  tar -C "$root" -czf "$tarball.part" . && mv "$tarball.part" "$tarball"
  rm -rf "$root"
fi

# make_root DIR: the minbase root in DIR, as a machine set up by its installer: this machine's
# sources, a name server, the certificate authorities this machine's network path needs (npm
# reaches its registry through them; the host trusts them system-wide), localhost only in
# /etc/hosts (the host name resolves nowhere).
make_root() {
  mkdir "$1" && tar -C "$1" -xzf "$tarball"
  printf '%s\n' "$sources" >"$1/etc/apt/sources.list"
  cp /etc/resolv.conf "$1/etc/resolv.conf"
  if [ -f /etc/ssl/certs/ca-certificates.crt ]; then
    mkdir -p "$1/etc/ssl" "$1/usr/etc"
    cp /etc/ssl/certs/ca-certificates.crt "$1/etc/ssl/host-ca-certificates.crt"
    printf 'cafile=/etc/ssl/host-ca-certificates.crt\n' | tee "$1/etc/npmrc" >"$1/usr/etc/npmrc"
  fi
  printf '127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' >"$1/etc/hosts"
}
[ -d "$root" ] || make_root "$root"
# The repository as a remote the root's own git clones from.
git clone -q --bare "$repo" "$root/srv/origin.git"
echo "fresh_check: $(git -C "$root/srv/origin.git" log -1 --format='%h %s' | cut -c1-100)"

# inside ROOT COMMAND...: runs COMMAND in ROOT in a private mount namespace, with /proc, /sys,
# /dev and /dev/pts mounted and ROOT a mount point of its own; all unmounted afterwards.
inside() {
  local pin=()
  [ -z "$cpus" ] || pin=(taskset -c "0-$((cpus - 1))")
  unshare --mount --propagation private "${pin[@]}" bash -c '
    root=$1; shift
    set -e
    mount --bind "$root" "$root"
    mount -t proc proc "$root/proc"
    mount -t sysfs sysfs "$root/sys"
    mount --bind /dev "$root/dev"
    mount -t devpts -o newinstance,ptmxmode=0666,mode=620,gid=5 devpts "$root/dev/pts"
    mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
    mount -t tmpfs -o mode=755 tmpfs "$root/run"
    set +e
    chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"
    status=$?
    for m in run dev/shm dev/pts dev sys proc ""; do umount "$root/$m" 2>/dev/null || umount -l "$root/$m"; done
    exit $status' _ "$@"
}
# installed ROOT: the packages installed there, one "NAME SIZE_KIB" a line.
installed() {
  chroot "$1" dpkg-query -W -f='${Status} ${Package} ${Installed-Size}\n' |
    awk '/ ok installed /{print $(NF - 1), $NF}' | sort
}

summary=() LAST_ADDED=""
step() {  # step ROOT NAME COMMAND...: the command's exit status, packages it installed, time
  local target=$1 name=$2 start status=0 added
  shift 2
  installed "$target" >"$work/before"
  start=$(date +%s)
  echo "fresh_check: == $name =="
  inside "$target" "$@" 2>&1 | tee "$work/step.log" || status=$?
  added=$(installed "$target" | comm -13 "$work/before" -)
  summary+=("$(printf '%-58s exit %-3s %4s packages installed (%6.1f MiB)  %3dm%02ds' "$name" "$status" \
    "$(grep -c . <<<"$added")" "$(awk '{ k += $2 } END { printf "%.1f", k / 1024 }' <<<"$added")" \
    $((($(date +%s) - start) / 60)) $((($(date +%s) - start) % 60)))")
  [ "$status" = 0 ] && LAST_ADDED=$(cut -d' ' -f1 <<<"$added" | xargs)
  return "$status"
}
failed=0
echo "fresh_check: minbase root with $(installed "$root" | wc -l) packages in $root"
step "$root" "apt-get install git; git clone" bash -c \
  'apt-get update -qq && apt-get install -y -qq git >/dev/null && git clone -q /srv/origin.git /srv/kadmar' ||
  failed=1
step "$root" "./run.sh --batch --tell" bash -c 'cd /srv/kadmar && ./run.sh --batch --tell' || failed=1
if [ $failed = 0 ] && [ ! -s "$root/srv/kadmar/Informations.txt" ]; then
  echo "fresh_check: ./run.sh --batch --tell wrote no /srv/kadmar/Informations.txt"; failed=1
fi
rm -f "$root/srv/kadmar/Informations.txt"
step "$root" "./test.sh" bash -c 'cd /srv/kadmar && ./test.sh' || failed=1

# The packages that ./test.sh made, on a root as debootstrap left it: the program's alone and
# without recommendations installs nothing else; then the window's, as apt installs it.
debs=("$root"/srv/kadmar/dist/kadmar*_amd64.deb)
if [ -f "${debs[0]}" ]; then
  pristine=$work/pristine
  make_root "$pristine"
  cp "${debs[@]}" "$pristine/tmp/"
  for d in "${debs[@]}"; do
    echo "fresh_check: $(basename "$d"): $(stat -c %s "$d") bytes, Installed-Size $(dpkg-deb -f "$d" Installed-Size) KiB"
  done
  if step "$pristine" "apt install --no-install-recommends ./kadmar_*.deb" bash -c \
    'apt-get update -qq && apt-get install -y -qq --no-install-recommends /tmp/kadmar_*_amd64.deb >/dev/null'; then
    if [ "$LAST_ADDED" != kadmar ]; then
      echo "fresh_check: installing kadmar alone also installed: $LAST_ADDED"; failed=1
    fi
  else
    failed=1
  fi
  step "$pristine" "apt install ./kadmar-window_*.deb (with recommends)" bash -c \
    'apt-get update -qq && apt-get install -y -qq /tmp/kadmar-window_*_amd64.deb >/dev/null' || failed=1
fi
echo "fresh_check: summary (${cpus:-$(nproc)} processors)"
printf '  %s\n' "${summary[@]}"
exit $failed
