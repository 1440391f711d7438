#!/usr/bin/env bash
# A private CUPS server for the printer tests, apart from the machine's own:
#   cups_lab.sh start DIR   serve on DIR/cups.sock (prints nothing; fails if it does not come up)
#   cups_lab.sh stop DIR    stop it and remove DIR
set -euo pipefail
cmd=$1 dir=$2
case $cmd in
start)
  mkdir -p "$dir"/{etc/ppd,etc/ssl,spool/tmp,state/certs,cache,log}
  chmod 755 "$dir"
  cat >"$dir/etc/cupsd.conf" <<CONF
Listen $dir/cups.sock
LogLevel warn
Browsing No
WebInterface No
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
CONF
  cat >"$dir/etc/cups-files.conf" <<CONF
ServerRoot $dir/etc
RequestRoot $dir/spool
TempDir $dir/spool/tmp
StateDir $dir/state
CacheDir $dir/cache
ErrorLog $dir/log/error_log
AccessLog $dir/log/access_log
PageLog $dir/log/page_log
ServerBin /usr/lib/cups
DataDir /usr/share/cups
SystemGroup root
CONF
  /usr/sbin/cupsd -f -c "$dir/etc/cupsd.conf" -s "$dir/etc/cups-files.conf" \
    </dev/null >"$dir/log/stdout" 2>&1 &
  echo $! >"$dir/pid"
  for _ in $(seq 100); do
    [ -S "$dir/cups.sock" ] && exit 0
    kill -0 "$(cat "$dir/pid")" 2>/dev/null || break
    sleep 0.1
  done
  cat "$dir/log/stdout" "$dir/log/error_log" >&2 2>/dev/null || true
  exit 1
  ;;
stop)
  if [ -f "$dir/pid" ]; then
    pid=$(cat "$dir/pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  fi
  rm -rf "$dir"
  ;;
esac
