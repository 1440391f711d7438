#!/usr/bin/env bash
# End to end under Wine: kadmar.exe run from a folder someone could write to (a share), with a
# DLL planted beside it under the name of each system DLL it uses that is not one of Windows'
# KnownDLLs, and Windows' order of looking for such DLLs (the program's folder first; Wine's
# native-then-builtin order). The run is whole and none of them is loaded.
#   planted_dll_test.sh KADMAR.EXE PLANTED.DLL WINE_RUN
set -uo pipefail
exe=$(realpath "$1")
planted=$(realpath "$2")
wine_run=$(realpath "$3")
tmp=$(mktemp -d /tmp/kadmar-planted-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/check.sh"

mkdir "$tmp/app" "$tmp/out"
cp "$exe" "$tmp/app/kadmar.exe"
for name in mpr.dll iphlpapi.dll winspool.drv comctl32.dll; do cp "$planted" "$tmp/app/$name"; done
# --fonts binds WINSPOOL; the drives bind MPR for a network drive and the local address IPHLPAPI
# where the host name gives loopback only; the window's controls are COMCTL32's.
(cd "$tmp" && KADMAR_PLANTED_MARK="Z:$tmp/mark.txt" \
  WINEDLLOVERRIDES="mscoree,mshtml=;mpr,iphlpapi,winspool,comctl32=n,b" \
  "$wine_run" "$tmp/app/kadmar.exe" --batch --folder "Z:$tmp/out" --fonts >"$tmp/stdout" 2>"$tmp/stderr")
check "exit status" 0 $?
check "the report is whole" 1 "$(grep -c '^ =\{65\} ' "$tmp/out/Informations.txt" 2>/dev/null)"
check "no planted DLL loaded" "" "$(cat "$tmp/mark.txt" 2>/dev/null)"
[ $failures = 0 ] || { echo "$failures failure(s)"; exit 1; }
