#!/usr/bin/env bash
# Includes point only down the layers, and no folder includes a sibling: a file of one folder
# may include its own folder's headers and those of the folders below it.
#   start/ -> ui/ -> folder/ -> report/ -> facts/ -> sysinfo/ | net/ | inventory/ -> base/
set -u
cd "${1:-$(dirname "$0")/..}" || exit 1
declare -A rank=([base]=0 [sysinfo]=1 [net]=1 [inventory]=1 [facts]=2 [report]=3 [folder]=4 [ui]=5 [start]=6)
bad=0
for dir in "${!rank[@]}"; do
  while IFS= read -r hit; do
    file=${hit%%:*}
    target=${hit#*\"}
    target=${target%%/*}
    [ "$target" = "$dir" ] && continue
    [ -n "${rank[$target]+x}" ] || continue  # not a layer: a generated or system header
    if [ "${rank[$target]}" -ge "${rank[$dir]}" ]; then
      echo "layers: $file includes $target/ (${hit#*#include })" >&2
      bad=1
    fi
  done < <(grep -HoE '^#include "[^"]+"' "$dir"/*.h "$dir"/*.cpp 2>/dev/null)
done
[ $bad = 0 ] && echo "layers: every include points down"
exit $bad
