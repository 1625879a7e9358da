#!/usr/bin/env bash
# `dravhost library create` on a PostgreSQL server that has no role
# "CKB_USERS": the library is made, the tables stay ungranted, and the
# person at the terminal is told so in a warning line. The server is one of
# this test's own (roles belong to a whole server, and the tests' shared one
# has the role).
#
#   remote_library_no_team_role_test.sh <cmake> <build dir> <pg-server script>
set -euo pipefail
source "$(dirname "$0")/host_test_env.sh"
host_test_install remote_no_role "$1" "$2"
host_test_register
pgdir="$(mktemp -d /tmp/drav-pgh-XXXXXX)"
trap '"$3" stop "$pgdir" >/dev/null 2>&1 || true; rm -rf "$tmp"' EXIT
socket="$pgdir/socket"
if ! "$3" start "$pgdir" >/dev/null || [ ! -S "$socket/.s.PGSQL.5432" ]; then
  host_test_missing "PostgreSQL is not available (scripts/pg-server could not start a server)"
fi
db=library
sql -d postgres -c "CREATE DATABASE $db" >/dev/null
sql -d postgres -c "SELECT 1 FROM pg_roles WHERE rolname = 'CKB_USERS'" -At | grep -q 1 &&
  fail "a fresh server has the role CKB_USERS"

file="$tmp/library.conn"
expect 0 "connection file" "$host" connection create "$file" --server "$socket" --database "$db" --user drav
out="$("$host" library create "$file" 2>&1)" || fail "library create: status $?: $out"
grep -q "^compare: equal" <<<"$out" || fail "library create did not finish: $out"
grep -q '^dravhost: warning: .*no role "CKB_USERS"' <<<"$out" || fail "no warning about the missing role: $out"
tables="$(sql -d "$db" -At -c "SELECT count(*) FROM drav_catalog.datasets")"
[ "$tables" -gt 5 ] || fail "the library's tables were not made ($tables)"

host_test_finish
