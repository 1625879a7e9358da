# What the host's terminal tests share; sourced after `set -euo pipefail`.
#
#   host_test_install <name> <cmake> <build dir>
#     installs the build (or $DRAV_HOST_TEST_BUILD) into a temporary prefix
#     ($tmp/prefix, removed on exit), points the registry hive and APPDATA into $tmp and sets `host`
#     to the installed dravhost; `fail` then counts a failure in `failures`
#     under the test's name.
#   host_test_register
#     registers the type library and the components into the test's hive.
#   host_test_postgres <socket folder> <name> <password>
#     after host_test_install: where the tests' PostgreSQL server is not
#     running, ends the test as failed under DRAV_REQUIRE_TOOLS (scripts/test)
#     and as skipped (status 77) otherwise; else makes a database `db`
#     (drav_<name>_<pid>) and a login `role` with the password (`secret`),
#     both dropped on exit, and `sql` runs psql as the server's owner.
#   expect <status> <pattern> <command...>
#     the command's exit status and a line of its output; where the test
#     sets `secret`, also that the output does not hold it.
#   host_test_finish
#     ends the test: its failures counted, or that it passed; where the
#     test sets `secret`, it also fails when a file under $tmp holds it.

host_test_install() {
  test_name="$1"
  tmp="$(mktemp -d "${TMPDIR:-/tmp}/dravhost-$1-XXXXXX")"
  trap 'rm -rf "$tmp"' EXIT
  # DRAV_HOST_TEST_BUILD: another build tree to install instead (scripts/test
  # points it at the Release tree whose SDK the client programs link).
  "$2" --install "${DRAV_HOST_TEST_BUILD:-$3}" --prefix "$tmp/prefix" >/dev/null
  export ORVANE_REGISTRY="$tmp/registry.hive"
  export APPDATA="$tmp/appdata"
  host="$tmp/prefix/bin/dravhost"
  failures=0
}

# The platform libraries that serve classes, then the type library and the
# components, as an installed SDK is set up. A platform library without
# classes exports no DllRegisterServer (dravregsvr's status 4): passed over.
host_test_register() {
  local lib status
  for lib in "$tmp/prefix/lib"/liborvane*.so; do
    status=0
    "$tmp/prefix/bin/dravregsvr" /s "$lib" 2>/dev/null || status=$?
    if [ "$status" -ne 0 ] && [ "$status" -ne 4 ]; then
      "$tmp/prefix/bin/dravregsvr" /s "$lib"
      return 1
    fi
  done
  "$tmp/prefix/bin/dravregsvr" /s "$tmp/prefix/lib/libOndrelOLB.so"
  "$tmp/prefix/bin/dravregsvr" /s "$tmp/prefix/lib/libOndrelCOM.so"
}

# Ends the test for want of a tool or server: failed under DRAV_REQUIRE_TOOLS
# (scripts/test), else skipped (status 77), saying why.
host_test_missing() {
  if [ -n "${DRAV_REQUIRE_TOOLS:-}" ] && [ "${DRAV_REQUIRE_TOOLS}" != 0 ]; then
    echo "${test_name}_test: $1 (DRAV_REQUIRE_TOOLS is set: every tool is expected)" >&2
    exit 1
  fi
  echo "${test_name}_test: skipped: $1"
  exit 77
}

host_test_postgres() {
  socket="$1"
  if [ ! -S "$socket/.s.PGSQL.5432" ]; then
    host_test_missing "PostgreSQL is not available (no server socket in $socket)"
  fi
  db="drav_$2_$$"
  role="drav_$2_user_$$"
  secret="$3"
  trap 'host_test_drop_postgres; rm -rf "$tmp"' EXIT
  sql -d postgres -c "CREATE DATABASE $db" >/dev/null
  sql -d postgres -c "CREATE ROLE $role LOGIN PASSWORD '$secret'" >/dev/null
}

sql() { psql -X -q -v ON_ERROR_STOP=1 -h "$socket" -U drav "$@"; }

host_test_drop_postgres() {
  sql -d postgres -c "DROP DATABASE IF EXISTS $db WITH (FORCE)" >/dev/null 2>&1 || true
  sql -d postgres -c "DROP ROLE IF EXISTS $role" >/dev/null 2>&1 || true
}

fail() { echo "${test_name}_test: $*" >&2; failures=$((failures + 1)); }

expect() {
  local want_status="$1" pattern="$2" status=0 got
  shift 2
  got="$("$@" 2>&1)" || status=$?
  [ "$status" -eq "$want_status" ] || fail "$*: status $status, expected $want_status; output: $got"
  grep -qE -- "$pattern" <<<"$got" || fail "$*: no line matches '$pattern' in: $got"
  if [ -n "${secret:-}" ] && grep -qF -- "$secret" <<<"$got"; then fail "$*: the password was printed"; fi
  return 0
}

host_test_finish() {
  if [ -n "${secret:-}" ] && grep -rqaF -- "$secret" "$tmp" 2>/dev/null; then
    fail "the password was written into a file"
  fi
  if [ "$failures" -ne 0 ]; then
    echo "${test_name}_test: $failures failure(s)" >&2
    exit 1
  fi
  echo "${test_name}_test: passed"
}
