#!/usr/bin/env bash
# The drive readers against findmnt and df with more drives than the root to tell apart: two RAM
# disks of different sizes, one part filled, mounted for the test in a private mount namespace.
# Root only; exits 77 (skipped) with the reason otherwise. Usage: drives_lab.sh KADMAR_FACTS_TESTS
set -uo pipefail
facts=$1
skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" = 0 ] || skip "needs root to mount"
command -v unshare >/dev/null || skip "unshare is missing"
unshare -m --propagation private true 2>/dev/null || skip "no mount namespace can be made here (a chroot, whose root is no mount point)"
tmp=$(mktemp -d /tmp/kadmar-drives-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/small" "$tmp/large"
# shellcheck disable=SC2016  # expanded by the inner shell
unshare -m --propagation private bash -c '
  mount -t tmpfs -o size=16m kadmar-small "$1/small" &&
    mount -t tmpfs -o size=48m kadmar-large "$1/large" || exit 1
  head -c 5000000 /dev/zero >"$1/small/fill"
  KADMAR_LAB_DRIVES="$1/small:$1/large" exec "$2" --gtest_filter="LinuxDrives.*" --gtest_brief=1
' _ "$tmp" "$facts"
