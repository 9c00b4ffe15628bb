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
  --database "$PAIRFALL_TEST_DATABASE" --players 40 --duration 3 --think 0.1 --idle 100 --slowloris 5 --silent 5 \
  --register-flood 2 --processes 2
"$build/server/tools/pairfall-server-killwrite" --server "$build/server/pairfall-server" \
  --database "$PAIRFALL_TEST_DATABASE" --seconds 1 --rounds 2

# An outage of the database under a running server: after a restart every call is answered (the pool's
# broken connections are dropped and the call runs again on a new one), while it is down calls answer 503
# with Retry-After, and once it is back the same server answers again.
echo "postgres_run: the database restarted and stopped under a server"
"$build/server/pairfall-server" --listen 127.0.0.1:0 --database "$PAIRFALL_TEST_DATABASE" >"$tmp/server.out" \
  2>"$tmp/server.log" &
server=$!
trap 'kill $server 2>/dev/null || true; stop' EXIT
for _ in $(seq 100); do grep -q "listening on" "$tmp/server.out" && break; sleep 0.1; done
base="http://$(sed -n 's/^listening on //p' "$tmp/server.out")"
call() {  # PATH BODY [TICKET]: prints the status, and the Retry-After header when there is one
  curl -s -o "$tmp/body" -D "$tmp/headers" -w '%{http_code}' -X POST -H 'Content-Type: application/json' \
    ${3:+-H "Authorization: Bearer $3"} -d "$2" "$base$1"
  sed -n 's/^Retry-After: *\([0-9]*\).*/ \1/ip' "$tmp/headers" | tr -d '\r\n'
}
expect() {  # WHAT WANTED GOT
  [ "$2" = "$3" ] || { echo "postgres_run: $1: wanted '$2', got '$3'" >&2; cat "$tmp/server.log" >&2; exit 1; }
}
login='{"title":"pairfall","device_id":"outage-device","create_account":true}'
expect "a login" 200 "$(call /v1/login/device "$login")"
ticket=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["ticket"])' "$tmp/body")
"${as_owner[@]}" "$pgbin/pg_ctl" -D "$tmp/data" -m fast -w restart >/dev/null
expect "a read after a restart" 200 "$(call /v1/statistics/get '{}' "$ticket")"
expect "a login after a restart" 200 "$(call /v1/login/device "$login")"
"${as_owner[@]}" "$pgbin/pg_ctl" -D "$tmp/data" -m fast -w stop >/dev/null
expect "a read while it is down" "503 5" "$(call /v1/statistics/get '{}' "$ticket")"
expect "a login while it is down" "503 5" "$(call /v1/login/device "$login")"
expect "/health while it is down" 503 "$(curl -s -o /dev/null -w '%{http_code}' "$base/health")"
"${as_owner[@]}" "$pgbin/pg_ctl" -D "$tmp/data" -l "$tmp/postgres.log" -w \
  -o "-c listen_addresses='' -k $tmp -c max_connections=400" start >/dev/null
expect "a read once it is back" 200 "$(call /v1/statistics/get '{}' "$ticket")"
kill -TERM $server
wait $server
echo "postgres_run: restart, outage and return answered 200, 503 with Retry-After, 200"
