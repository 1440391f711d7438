# A PostgreSQL server of the test's own, sourced by the tests that need one: a cluster in a
# scratch folder, Unix socket only, run by an unprivileged user (initdb and pg_ctl refuse root:
# as root the server runs as Debian's postgres). pg_start FOLDER exports PGHOST, PGPORT, PGUSER
# and PGDATABASE for it; pg_stop stops it. Password authentication over the socket, with the
# password in a PGPASSFILE of the test's, so that a password really is in play.
pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
pg_as() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
pg_start() {
  local dir=$1
  [ -x "$pg_bin/initdb" ] || { echo "postgres: no server binaries (tools/setup.sh test)"; return 1; }
  mkdir -p "$dir/data" "$dir/sock" "$dir/log"
  chmod 755 "$dir"
  PG_TEST_PASSWORD="pw-$RANDOM-$RANDOM-secret"
  printf '%s\n' "$PG_TEST_PASSWORD" >"$dir/pwfile"
  if [ "$(id -u)" -eq 0 ]; then chown -R postgres "$dir/data" "$dir/sock" "$dir/log" "$dir/pwfile"; fi
  pg_as "$pg_bin/initdb" -D "$dir/data" -U kadmar --pwfile="$dir/pwfile" --auth=scram-sha-256 \
    -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log"; return 1; }
  rm -f "$dir/pwfile"
  pg_as "$pg_bin/pg_ctl" -D "$dir/data" -l "$dir/log/server.log" -w -t 60 \
    -o "-c listen_addresses='' -c unix_socket_directories='$dir/sock' -c fsync=off -k '$dir/sock' -p 5432" \
    start >/dev/null || { cat "$dir/log/server.log"; return 1; }
  PG_TEST_DIR=$dir
  export PGHOST="$dir/sock" PGPORT=5432 PGUSER=kadmar PGDATABASE=postgres
  export PGPASSFILE="$dir/pgpass"
  printf '%s\n' "*:*:*:kadmar:$PG_TEST_PASSWORD" >"$PGPASSFILE"
  chmod 600 "$PGPASSFILE"
}
pg_stop() {
  [ -n "${PG_TEST_DIR:-}" ] || return 0
  pg_as "$pg_bin/pg_ctl" -D "$PG_TEST_DIR/data" -m immediate -w stop >/dev/null 2>&1 || true
  PG_TEST_DIR=
}
