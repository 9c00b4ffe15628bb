#!/usr/bin/env bash
# The server's tests on PostgreSQL: a database server of their own, made with initdb in a temporary folder and
# reached only through a Unix socket there (no TCP port), run as the postgres user when started as root, and
# removed afterwards. Installs nothing (scripts/setup.sh does).
# usage: tests/server/postgres_run.sh [BUILD_DIR (default build)]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
pgbin=${PAIRFALL_PG_BIN:-/usr/lib/postgresql/15/bin}
[ -x "$pgbin/initdb" ] || { echo "postgres_run: no $pgbin/initdb (scripts/setup.sh installs postgresql)" >&2; exit 1; }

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

"${as_owner[@]}" "$pgbin/initdb" -D "$tmp/data" -U pairfall --auth=trust -E UTF8 --no-locale >/dev/null
"${as_owner[@]}" "$pgbin/pg_ctl" -D "$tmp/data" -l "$tmp/postgres.log" -w \
  -o "-c listen_addresses='' -k $tmp -c max_connections=400" start >/dev/null ||
  { cat "$tmp/postgres.log" >&2; exit 1; }
for db in pairfall_test pairfall_fresh; do
  "${as_owner[@]}" "$pgbin/createdb" -h "$tmp" -U pairfall "$db"
done
export PAIRFALL_TEST_DATABASE="postgresql://pairfall@/pairfall_test?host=$tmp"
export PAIRFALL_TEST_FRESH_DATABASE="postgresql://pairfall@/pairfall_fresh?host=$tmp"

echo "postgres_run: PostgreSQL $("$pgbin/postgres" --version | awk '{print $3}') on $tmp"
"$build/tests/server/pairfall_server_tests" --gtest_brief=1
"$build/tests/server/pairfall_server_http_tests" --gtest_brief=1
"$build/server/tools/pairfall-server-load" --server "$build/server/pairfall-server" \
  --database "$PAIRFALL_TEST_DATABASE" --players 40 --duration 3 --think 0.1 --idle 100 --slowloris 5 --silent 5
