#!/usr/bin/env bash
# `dravhost connection create` and `dravhost library ... FILE.conn` against
# the tests' throw-away PostgreSQL server: a connection file that holds no
# password, a login that needs the password given on the command line (the
# library's state is read through it), and that password found in no output
# and no file afterwards.
#
#   remote_library_test.sh <cmake> <build dir> <server socket folder>
set -euo pipefail
cmake="$1"
build="$2"
socket="$3"
if [ ! -S "$socket/.s.PGSQL.5432" ]; then
  echo "remote_library_test: skipped: PostgreSQL is not available (no server socket in $socket)"
  exit 0
fi
tmp="$(mktemp -d "${TMPDIR:-/tmp}/dravhost-remote-XXXXXX")"
db="drav_host_$$"
role="drav_host_user_$$"
secret="Pw-$$-s3cret:x"
sql() { psql -X -q -v ON_ERROR_STOP=1 -h "$socket" -U drav "$@"; }
cleanup() {
  sql -d postgres -c "DROP DATABASE IF EXISTS $db WITH (FORCE)" >/dev/null 2>&1 || true
  sql -d postgres -c "DROP ROLE IF EXISTS $role" >/dev/null 2>&1 || true
  rm -rf "$tmp"
}
trap cleanup EXIT

"$cmake" --install "$build" --prefix "$tmp/prefix" >/dev/null
export ORVANE_REGISTRY="$tmp/registry.hive"
export APPDATA="$tmp/appdata"
host="$tmp/prefix/bin/dravhost"
"$tmp/prefix/bin/dravregsvr" /s "$tmp/prefix/lib/libOndrelOLB.so"
"$tmp/prefix/bin/dravregsvr" /s "$tmp/prefix/lib/libOndrelCOM.so"

sql -d postgres -c "CREATE DATABASE $db" >/dev/null
sql -d postgres -c "CREATE ROLE $role LOGIN PASSWORD '$secret'" >/dev/null
sql -d "$db" -c "GRANT CREATE ON DATABASE $db TO $role; CREATE EXTENSION IF NOT EXISTS postgis" >/dev/null

failures=0
fail() { echo "remote_library_test: $*" >&2; failures=$((failures + 1)); }
expect() {
  local want_status="$1" pattern="$2" status=0 got
  shift 2
  got="$("$@" 2>&1)" || status=$?
  [ "$status" -eq "$want_status" ] || fail "$*: status $status, expected $want_status; output: $got"
  grep -qE -- "$pattern" <<<"$got" || fail "$*: no line matches '$pattern' in: $got"
  if grep -qF -- "$secret" <<<"$got"; then fail "$*: the password was printed"; fi
}

file="$tmp/library.conn"
expect 0 "connection file: $file" "$host" connection create "$file" --server "$socket" --database "$db" --user "$role"
[ "$(stat -c %a "$file")" = 600 ] || fail "the connection file is readable by others"
grep -qi password "$file" && fail "the connection file mentions a password"
expect 2 "never written" "$host" connection create "$tmp/other.conn" --password "$secret"

# Without the password the server refuses the login; with it the library is there.
expect 1 "cannot be opened" "$host" library info "$file"
expect 0 "^compare: " "$host" library info "$file" --password "$secret"
expect 1 "no connection file" "$host" library info "$tmp/missing.conn" --password "$secret"

if grep -rqF -- "$secret" "$tmp" 2>/dev/null; then fail "the password was written into a file"; fi
[ "$failures" -eq 0 ] || exit 1
echo "remote_library_test: all passed"
