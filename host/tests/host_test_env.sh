# What the host's terminal tests share; sourced after `set -euo pipefail`.
#
#   host_test_install <name> <cmake> <build dir>
#     installs the build into a temporary prefix ($tmp/prefix, removed on
#     exit), points the registry hive and APPDATA into $tmp and sets `host`
#     to the installed dravhost; `fail` then counts a failure in `failures`
#     under the test's name.
#   host_test_register
#     registers the type library and the components into the test's hive.
#   expect <status> <pattern> <command...>
#     the command's exit status and a line of its output.

host_test_install() {
  test_name="$1"
  tmp="$(mktemp -d "${TMPDIR:-/tmp}/dravhost-$1-XXXXXX")"
  trap 'rm -rf "$tmp"' EXIT
  "$2" --install "$3" --prefix "$tmp/prefix" >/dev/null
  export ORVANE_REGISTRY="$tmp/registry.hive"
  export APPDATA="$tmp/appdata"
  host="$tmp/prefix/bin/dravhost"
  failures=0
}

host_test_register() {
  "$tmp/prefix/bin/dravregsvr" /s "$tmp/prefix/lib/libOndrelOLB.so"
  "$tmp/prefix/bin/dravregsvr" /s "$tmp/prefix/lib/libOndrelCOM.so"
}

fail() { echo "${test_name}_test: $*" >&2; failures=$((failures + 1)); }

expect() {
  local want_status="$1" pattern="$2" status=0 got
  shift 2
  got="$("$@" 2>&1)" || status=$?
  [ "$status" -eq "$want_status" ] || fail "$*: status $status, expected $want_status; output: $got"
  grep -qE -- "$pattern" <<<"$got" || fail "$*: no line matches '$pattern' in: $got"
}
