#!/usr/bin/env bash
# The shell completions against the program: bash's offers exactly the options --help lists,
# completes folders after --folder, files after --read, the formats after --format, nothing in
# another option's value, and nothing after "--"; zsh's loads as the completion of kadmar and
# names the same options.
set -uo pipefail
kadmar=$(realpath "$1")
completion=$(realpath "$2")
zsh_completion=$(realpath "$3")
tmp=$(mktemp -d /tmp/kadmar-completion-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/work/reports" "$tmp/work/renamed" && touch "$tmp/work/report.txt"
. "$(dirname "$0")/check.sh"
# The program speaks the locale's language: these checks read its English.
export LC_ALL=C.UTF-8
unset LANGUAGE
complete_line() {  # complete_line WORD...: the last word is the one at the cursor ("@": empty)
  (cd "$tmp/work" && bash --norc --noprofile -c '
    source "$0" || exit 1
    COMP_WORDS=(kadmar "${@/#@/}"); COMP_CWORD=$#
    _kadmar
    printf "%s\n" "${COMPREPLY[@]}" | sort' "$completion" "$@")
}

# Every option word --help names anywhere (the usage line names --batch).
help_options=$("$kadmar" --help | grep -oP '(?<![\w-])(--[a-z-]*|-[a-zA-Z])(?=[\s,\]]|$)' | sort -u)
check "every option of --help, and only those" "$help_options" "$(complete_line '')"

while IFS='|' read -r name words want; do
  # shellcheck disable=SC2086
  check "$name" "$(printf '%b' "$want")" "$(complete_line $words)"
done <<'CASES'
an option by its start|--fo|--folder\n--fonts\n--format
after --batch|--batch --sc|--scan\n--scan-parallel
folders only after --folder|--folder re|renamed\nreports
files and folders after --read|--read re|renamed\nreport.txt\nreports
the formats after --format|--read report.txt --format @|csv\ndrives-csv\nhtml\njsonl\nxlsx
no option inside a value|--name --f|
a value that looks like an end|--name -- --fo|--folder\n--fonts\n--format
nothing after the end of the options|-- --f|
nothing after the end with --batch|--batch -- -|
CASES

if command -v zsh >/dev/null; then
  check "zsh: the file parses" 0 "$(zsh -n "$zsh_completion"; echo $?)"
  mkdir "$tmp/zfunc" && cp "$zsh_completion" "$tmp/zfunc/_kadmar"
  check "zsh: compinit takes it as the completion of kadmar" _kadmar \
    "$(HOME=$tmp zsh -fc 'fpath=("$1" $fpath); autoload -Uz compinit; compinit -u -D; print -r -- $_comps[kadmar]' zsh "$tmp/zfunc")"
  check "zsh: every option of --help, and only those" "$help_options" \
    "$(grep -oP "^    '\\K-[a-zA-Z-]*" "$zsh_completion" | { cat; echo --; } | sort -u)"
else
  echo "SKIP: zsh is not installed"
fi

[ $failures = 0 ] || { echo "$failures failure(s)"; exit 1; }
