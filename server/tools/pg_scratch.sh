#!/usr/bin/env bash
# Runs one command beside a throwaway PostgreSQL 15 server: initdb in a temporary folder, reached only through a
# Unix socket there (no TCP port), run as the postgres user when started as root, removed when the command
# ends. The database's URL is in PAIRFALL_SCRATCH_DATABASE, and each argument @DB@ of the command is replaced
# by it. For the load tool and the kill-write tool run by hand:
#   server/tools/pg_scratch.sh build/server/tools/pairfall-server-load --server build/server/pairfall-server \
#     --database @DB@ --processes 2 --throughput --players 400 --duration 20
# PAIRFALL_PG_MAX_CONNECTIONS (default 400) is the server's max_connections: at least the sum of the
# pairfall-servers' --database-connections. Installs nothing (scripts/setup.sh does).
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: server/tools/pg_scratch.sh COMMAND [ARG|@DB@]..." >&2; exit 2; }
pgbin=${PAIRFALL_PG_BIN:-/usr/lib/postgresql/15/bin}
[ -x "$pgbin/initdb" ] || { echo "pg_scratch: no $pgbin/initdb (scripts/setup.sh installs postgresql)" >&2; exit 1; }

tmp=$(mktemp -d /tmp/pairfall-pg-XXXXXX)
as_owner=()
if [ "$(id -u)" -eq 0 ]; then
  # PostgreSQL refuses to run as root; Debian's package made this user.
  chown postgres: "$tmp"
  as_owner=(runuser -u postgres --)
fi
stop() {
  "${as_owner[@]}" "$pgbin/pg_ctl" -D "$tmp/data" -m fast -w stop >/dev/null 2>&1 || true
  rm -rf "$tmp"
}
trap stop EXIT

# The defaults but for the connections and the buffers: fsync and synchronous_commit stay on, so an
# acknowledged write is on disk as in production.
"${as_owner[@]}" "$pgbin/initdb" -D "$tmp/data" -U pairfall --auth=trust -E UTF8 --no-locale >/dev/null
"${as_owner[@]}" "$pgbin/pg_ctl" -D "$tmp/data" -l "$tmp/postgres.log" -w \
  -o "-c listen_addresses='' -k $tmp -c max_connections=${PAIRFALL_PG_MAX_CONNECTIONS:-400} -c shared_buffers=256MB" \
  start >/dev/null || { cat "$tmp/postgres.log" >&2; exit 1; }
"${as_owner[@]}" "$pgbin/createdb" -h "$tmp" -U pairfall pairfall_scratch
export PAIRFALL_SCRATCH_DATABASE="postgresql://pairfall@/pairfall_scratch?host=$tmp"
echo "pg_scratch: PostgreSQL $("$pgbin/postgres" --version | awk '{print $3}') on $tmp" >&2

args=()
for a in "$@"; do args+=("${a//@DB@/$PAIRFALL_SCRATCH_DATABASE}"); done
status=0
"${args[@]}" || status=$?
exit $status
