#!/bin/sh
# make_manual.sh LOCALE INCLUDE PROGRAM OUTPUT.gz: the manual page of PROGRAM in LOCALE's
# language, made by help2man from the program's own --help with the sections of INCLUDE, each
# option's text on a line of its own below the option.
set -eu
locale=$1 include=$2 program=$3 output=$4
raw=$(mktemp "${TMPDIR:-/tmp}/kadmar-manual-XXXXXX")
trap 'rm -f "$raw"' EXIT
env -u LANGUAGE -u LC_MESSAGES help2man --no-info --locale="$locale" --include="$include" \
  --output="$raw" "$program"
# help2man leaves a short option's text on the option's own line.
sed -e '/^\.TP$/{n;/^\\fB\\-/a\' -e '.br' -e '}' "$raw" | gzip -9n >"$output"
