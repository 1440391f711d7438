#!/usr/bin/env bash
# Runs a command with a PostgreSQL server of its own (tests/support/postgres.sh), stopped at the
# end whatever happens.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/postgres.sh"
scratch=$(mktemp -d /tmp/kadmar-store-pg-$$.XXXXXX)
trap 'pg_stop; rm -rf "$scratch"' EXIT
pg_start "$scratch"
"$@"
