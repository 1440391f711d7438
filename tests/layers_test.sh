#!/usr/bin/env bash
# Includes point only down the layers, and no folder includes a sibling: a file of one folder
# may include its own folder's headers and those of the folders below it. Two stacks over base/,
# the report written and the report read back, meet in start/:
#   start/ -> ui/ -> folder/ -> report/ -> sysinfo/ | net/ -> base/
#   start/ -> read/ -> view/ -> store/ -> inventory/ -> base/
#   start/ -> facts/ -> inventory/ -> base/ (the facts beyond the report, beside it)
set -u
cd "${1:-$(dirname "$0")/..}" || exit 1
declare -A below=(
  [base]=""
  [sysinfo]="base" [net]="base"
  [report]="sysinfo net base"
  [folder]="report sysinfo net base"
  [ui]="folder report sysinfo net base"
  [inventory]="base"
  [facts]="inventory base"
  [store]="inventory base"
  [view]="store inventory base"
  [read]="view store inventory base"
  [start]="ui folder report sysinfo net read view store facts inventory base"
)
bad=0
for dir in "${!below[@]}"; do
  while IFS= read -r hit; do
    file=${hit%%:*}
    target=${hit#*\"}
    target=${target%%/*}
    [ "$target" = "$dir" ] && continue
    [ -n "${below[$target]+x}" ] || continue  # not a layer: a generated or system header
    case " ${below[$dir]} " in
      *" $target "*) ;;
      *) echo "layers: $file includes $target/ (${hit#*#include })" >&2
         bad=1 ;;
    esac
  done < <(grep -HoE '^#include "[^"]+"' "$dir"/*.h "$dir"/*.cpp "$dir"/*.in 2>/dev/null)
done
[ $bad = 0 ] && echo "layers: every include points down"
exit $bad
