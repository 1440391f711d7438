#!/bin/sh
# make_manual.sh LOCALE INCLUDE PROGRAM OUTPUT.gz: the manual page of PROGRAM in LOCALE's
# language, made by help2man from the program's own --help with the sections of INCLUDE, each
# option's text on a line of its own below the option, and --help's last block, the exit
# status, as a section of its own.
set -eu
locale=$1 include=$2 output=$4
program=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
work=$(mktemp -d "${TMPDIR:-/tmp}/kadmar-manual-XXXXXX")
trap 'rm -rf "$work"' EXIT
# help2man reads --help through a stand-in of the same name that marks the heading of its last
# block ("Exit status:") as a section ("*Exit status*"), so --help itself stays as it is.
name=$(basename "$program")
cat >"$work/$name" <<WRAP
#!/bin/sh
if [ "\$1" = --help ]; then
  "$program" --help | awk '{ line[NR] = \$0 } /^[^ ].*:\$/ { last = NR }
    END { for (i = 1; i <= NR; i++) print (i == last ? "*" substr(line[i], 1, length(line[i]) - 1) "*" : line[i]) }'
else
  exec "$program" "\$@"
fi
WRAP
chmod +x "$work/$name"
env -u LANGUAGE -u LC_MESSAGES help2man --no-info --locale="$locale" --include="$include" \
  --output="$work/raw" "$work/$name"
# help2man's Russian catalogue leaves COPYRIGHT as it is: the Russian include names the section
# [COPYRIGHT], so that it keeps its place after the examples, and it gets its heading here.
case $locale in
ru*) heading='s/^\.SH COPYRIGHT$/.SH "АВТОРСКИЕ ПРАВА"/' ;;
*) heading= ;;
esac
# help2man leaves a short option's text on the option's own line.
sed -e "$heading" -e '/^\.TP$/{n;/^\\fB\\-/a\' -e '.br' -e '}' "$work/raw" | gzip -9n >"$output"
