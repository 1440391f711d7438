#!/usr/bin/env bash
# Drives that udev never saw: loop-mounted NTFS and exFAT images (served through FUSE, "fuseblk")
# and an ext4 image, in a private mount namespace, read by the real program. Each drive line
# shows the file system on the device, its label and its serial, all set here when the images
# are made; the facts tests compare every drive with findmnt and blkid there too. Needs root;
# exits 77 (skipped) with the reason otherwise.
set -uo pipefail
kadmar=$(realpath "$1")
facts_tests=$(realpath "$2")
skip() {
  echo "SKIP: $*"
  exit 77
}
[ "$(id -u)" = 0 ] || skip "needs root to attach loop devices and mount"
for tool in unshare losetup iconv mkfs.ext4 mkfs.ntfs ntfslabel ntfs-3g mkfs.exfat tune.exfat \
  mount.exfat-fuse; do
  command -v $tool >/dev/null || skip "$tool is not installed"
done
[ -c /dev/fuse ] || skip "no /dev/fuse"
unshare -m --propagation private true 2>/dev/null || skip "no mount namespace can be made here (a chroot, whose root is no mount point)"

tmp=$(mktemp -d /tmp/kadmar-volumes-XXXXXX)
loops=()
cleanup() {
  for l in "${loops[@]}"; do losetup -d "$l" 2>/dev/null; done
  rm -rf "$tmp"
}
trap cleanup EXIT

export LC_ALL=C.UTF-8  # labels given to the tools in UTF-8
for fs in ntfs exfat ext4; do truncate -s 16M "$tmp/$fs.img" && mkdir "$tmp/$fs"; done
mkfs.ntfs -q -F -f -L "Мой NTFS" "$tmp/ntfs.img" >/dev/null 2>&1 &&
  ntfslabel --new-serial=11223344DEADBEEF "$tmp/ntfs.img" >/dev/null &&
  mkfs.exfat -L "Обмен" "$tmp/exfat.img" >/dev/null &&
  tune.exfat -I 0x1234ABCD "$tmp/exfat.img" >/dev/null &&
  mkfs.ext4 -q -L "Архив 1" -U 8badf00d-0000-4000-8000-000000000001 "$tmp/ext4.img" ||
  { echo "FAIL making the images"; exit 1; }
for fs in ntfs exfat ext4; do
  loop=$(losetup -f --show "$tmp/$fs.img") || { echo "FAIL attaching $fs.img"; exit 1; }
  loops+=("$loop")
  declare "loop_$fs=$loop"
done

# The mounts live and die with the namespace; the FUSE servers end when they are unmounted.
mkdir "$tmp/out"
unshare -m --propagation private bash -c '
  tmp=$1
  trap "umount \"$tmp/ntfs\" \"$tmp/exfat\" \"$tmp/ext4\" 2>/dev/null" EXIT
  ntfs-3g "$2" "$tmp/ntfs" && mount.exfat-fuse "$3" "$tmp/exfat" >/dev/null &&
    mount "$4" "$tmp/ext4" || exit 1
  grep -F "$tmp" /proc/self/mountinfo | sed "s/^/mounted: /"
  "$5" --batch --folder "$tmp/out" || exit 1
  "$6" --gtest_filter=LinuxDrives.MatchFindmntAndDf --gtest_brief=1
' lab "$tmp" "$loop_ntfs" "$loop_exfat" "$loop_ext4" "$kadmar" "$facts_tests" ||
  { echo "FAIL mounting, running or comparing with findmnt"; exit 1; }

report=$(iconv -f CP1251 -t UTF-8 "$tmp/out/Informations.txt" | tr -d '\r')
failures=0
check() {  # check MOUNT FS LABEL SERIAL
  local line
  line=$(grep -F " Диск: $tmp/$1"$'\t' <<<"$report")
  echo "line: $(printf %q "$line")"
  local want_start=" Диск: $tmp/$1"$'\t'" Тип: 2"$'\t'" Ф.С.: $2"$'\t'"Своб.: "
  local want_end=" Кб. Имя :    $3"$'\t'" SN: $4"
  if [[ "$line" == "$want_start"[0-9]*"$want_end" ]]; then
    echo "ok   $1"
  else
    echo "FAIL $1: expected $(printf %q "$want_start")<free>$(printf %q "$want_end")"
    failures=$((failures + 1))
  fi
}
check ntfs ntfs "Мой NTFS" -559038737  # the low half of the 64-bit serial, 0xDEADBEEF
check exfat exfat "Обмен" 305441741     # 0x1234ABCD
check ext4 ext4 "Архив 1" -1951535091   # the UUID's first 32 bits, 0x8BADF00D
[ $failures = 0 ] || { echo "$failures failure(s)"; exit 1; }
