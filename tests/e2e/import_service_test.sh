#!/usr/bin/env bash
# The scheduled import as the package ships it: the service and its timer pass systemd-analyze
# verify, and the service's two commands, run here by hand on fixture files, import the files the
# configuration names, write the page and the digest, and mail the digest through a stand-in
# sendmail only when there is something in it; a configuration others could read, or a value
# that looks like shell or an option, changes nothing.
#   import_service_test.sh KADMAR PACKAGING
set -uo pipefail
export LC_ALL=C.UTF-8
unset LANGUAGE
kadmar=$(realpath "$1")
packaging=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d /tmp/kadmar-import-XXXXXX)
chmod 755 "$tmp"
. "$here/check.sh"
. "$here/../support/postgres.sh"
trap 'pg_stop; rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1

if command -v systemd-analyze >/dev/null; then
  sed "s|/usr/libexec/kadmar/kadmar-import|$packaging/kadmar-import|" \
    "$packaging/kadmar-import.service" >kadmar-import.service
  cp "$packaging/kadmar-import.timer" .
  check "the service and the timer pass systemd-analyze verify" "" \
    "$(systemd-analyze verify --man=no kadmar-import.service kadmar-import.timer 2>&1)"
  check "the timer is daily and off until enabled" "OnCalendar=daily WantedBy=timers.target" \
    "$(grep -o '^OnCalendar=.*' kadmar-import.timer) $(grep -o '^WantedBy=.*' kadmar-import.timer)"
else
  echo "SKIP: the units' check: no systemd-analyze (tools/setup.sh test installs it)"
fi

# The service's command as the package installs it, with this build's program.
sed "s|^kadmar=/usr/bin/kadmar$|kadmar=$kadmar|" "$packaging/kadmar-import" >kadmar-import
chmod 755 kadmar-import
mkdir bin state
cat >bin/sendmail <<'SH'
#!/bin/sh
printf '%s\n' "$*" >>"$MAIL_LOG.args"
cat >>"$MAIL_LOG"
SH
chmod 755 bin/sendmail
export PATH=$tmp/bin:$PATH MAIL_LOG=$tmp/mail STATE_DIRECTORY=$tmp/state

# Two shares, one under a name a shell would read as a command.
mkdir -p 'share/$(touch pwned) x' share/b
"$kadmar" --batch --folder "share/\$(touch pwned) x" --name 'ООО «Ромашка»' >/dev/null 2>&1
"$kadmar" --batch --folder share/b --name Second >/dev/null 2>&1
cat >import.conf <<CONF
# The files of both offices
report = $tmp/share/\$(touch pwned) x/Informations.txt
  report=$tmp/share/b/Informations.txt
mail = admin@example.org
mail = it@example.org
CONF
chmod 600 import.conf
run() { ./kadmar-import --config import.conf "$@" >out 2>err; }
run
check "import: exit status" 0 $?
check "import: both files stored" 2 "$(grep -c ' 1 run stored, 0 already stored' err)"
check "import: no shell read the values" no "$( [ -e pwned ] || [ -e "share/pwned" ] && echo yes || echo no)"
check "import: the page in the state folder" "<!DOCTYPE html>" "$(head -n 1 state/inventory.html)"
check "import: the digest beside it, one new machine" 1 "$(grep -c 'new machine (ООО «Ромашка»)' state/digest.txt)"
run --mail
check "mail: exit status" 0 $?
check "mail: to each address, no option in the way" "-i -- admin@example.org it@example.org" "$(cat mail.args)"
check "mail: the headers" "To: admin@example.org, it@example.org|Content-Type: text/plain; charset=UTF-8" \
  "$(grep -E '^(To|Content-Type):' mail | paste -sd '|')"
check "mail: the digest as its body" "$(cat state/digest.txt)" "$(sed '1,/^$/d' mail)"

# Nothing appended: an empty digest, and no mail.
rm -f mail mail.args
run && run --mail
check "nothing new: exit status" 0 $?
check "nothing new: the digest empty" 0 "$(stat -c %s state/digest.txt)"
check "nothing new: no mail" no "$( [ -e mail.args ] && echo yes || echo no)"
# No sendmail installed: the digest stays, said once, not a failure.
cat "$here/../data/report.golden" >>"share/\$(touch pwned) x/Informations.txt"  # OFFICE-7
run
PATH=/usr/bin:/bin ./kadmar-import --config import.conf --mail 2>err
check "no sendmail: exit status" 0 $?
check "no sendmail: said" "kadmar-import: no sendmail: the digest stays in $tmp/state/digest.txt" "$(cat err)"

# What is refused before anything is read: exit 2, one line, the store as it was.
stored=$(sha256sum <state/inventory.db)
refused() {  # refused NAME EXPECTED-PART [CONFIG-TEXT]
  [ $# -lt 3 ] || { printf '%s\n' "$3" >bad.conf; chmod 600 bad.conf; }
  ./kadmar-import --config bad.conf >out 2>err
  check "$1: exit status" 2 $?
  check "$1: says why" yes "$(grep -qF -- "$2" err && echo yes || echo no)"
  check "$1: the store untouched" "$stored" "$(sha256sum <state/inventory.db)"
}
refused "an option for an address" "not a mail address: -oQ/tmp/q" \
  "report = $tmp/share/b/Informations.txt
mail = -oQ/tmp/q@x"
refused "a key mistyped" "line 1: unknown key: reports" "reports = $tmp/share/b/Informations.txt"
refused "no report" "no \"report = FILE\" line" "mail = admin@example.org"
refused "a line that is no setting" "line 2: not \"key = value\"" "report = $tmp/share/b/Informations.txt
\$(touch pwned)"
chmod 644 bad.conf
refused "a configuration others may read" "mode 644 lets others read it" 
ln -sf import.conf bad.conf
refused "a link for the configuration" "not a regular file"
if [ "$(id -u)" = 0 ]; then
  rm -f bad.conf && cp import.conf bad.conf && chown nobody bad.conf
  refused "a configuration of another user" "owned by user $(id -u nobody), not by root"
else
  echo "SKIP: a configuration of another user (needs root to give the file away)"
fi
check "nothing ran a value as a command" no "$( [ -e pwned ] && echo yes || echo no)"

# A PostgreSQL store, its password in the configuration only: it reaches the program in the
# environment, never on a command line.
if pg_start "$tmp/pg"; then
  psql -q -d postgres -c "CREATE DATABASE imported" >/dev/null
  unset PGPASSFILE
  cat >pg.conf <<CONF
report = $tmp/share/b/Informations.txt
store = postgresql:///imported
password = $PG_TEST_PASSWORD
CONF
  chmod 600 pg.conf
  ./kadmar-import --config pg.conf >out 2>err
  check "PostgreSQL: exit status" 0 $?
  check "PostgreSQL: stored" "kadmar: $tmp/share/b/Informations.txt: 1 run stored, 0 already stored" \
    "$(grep "stored, 0 already" err)"
  check "PostgreSQL: no warning of a password on the command line" "" "$(grep -i password err)"
  check "PostgreSQL: the digest names the machine" 1 "$(grep -c 'new machine (Second)' state/digest.txt)"
else
  echo "SKIP: the PostgreSQL store (no server: tools/setup.sh test)"
fi

[ "$failures" = 0 ]
