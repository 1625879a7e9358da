#!/usr/bin/env bash
# dravhost's help and its answers to mistaken command lines: help asked for
# is on standard output with status 0, for every command the overview
# lists; a mistake gets status 2, nothing on standard output, and a line on
# standard error that names the wrong or missing word. No install and no
# registered library are needed. A damaged registry hive is named.
#
#   help_test.sh <dravhost> <dravregsvr>
set -uo pipefail
host="$1"
regsvr="$2"
tmp="$(mktemp -d "${TMPDIR:-/tmp}/dravhost-help-XXXXXX")"
trap 'rm -rf "$tmp"' EXIT
export ORVANE_REGISTRY="$tmp/registry.hive" APPDATA="$tmp/appdata"
failures=0
fail() { echo "help_test: $*" >&2; failures=$((failures + 1)); }

# run <args...>: sets status, out and err.
run() {
  status=0
  "$host" "$@" >"$tmp/out" 2>"$tmp/err" || status=$?
  out="$(cat "$tmp/out")"
  err="$(cat "$tmp/err")"
}

# Help asked for: status 0, on standard output, nothing on standard error.
while IFS='|' read -r args want; do
  read -ra words <<<"$args"
  run "${words[@]}"
  [ "$status" -eq 0 ] || fail "dravhost $args: status $status"
  [ -z "$err" ] || fail "dravhost $args: wrote to standard error: $err"
  grep -qF -- "$want" <<<"$out" || fail "dravhost $args: no '$want' in: $out"
done <<'CASES'
--help|dravhost model workspace LIBRARY MODEL VERSION
help|dravhost gp run [--overwrite] [--output-coordinate-system CS] TOOL [ARGS...]
-h|dravhost mapping resolve LIBRARY PRODUCTION KEY
gp --help|--output-coordinate-system CS   the coordinate system
help gp|"#" leaves an optional one out
file checkin --help|the old contents are not kept
help location|LON is -180 to 180
CASES

# Every command of the overview has a help of its own.
commands="$("$host" --help | sed -n 's/^  dravhost \([a-z]*\).*/\1/p' | sort -u)"
[ "$(wc -l <<<"$commands")" -ge 15 ] || fail "the overview lists too few commands: $commands"
for c in $commands; do
  run help "$c"
  [ "$status" -eq 0 ] && grep -q "^  dravhost $c" <<<"$out" || fail "dravhost help $c: status $status: $out$err"
done

# Mistakes: status 2, nothing on standard output, the mistake named first.
while IFS='|' read -r args want; do
  read -ra words <<<"$args"
  run "${words[@]}"
  [ "$status" -eq 2 ] || fail "dravhost $args: status $status, expected 2"
  [ -z "$out" ] || fail "dravhost $args: wrote to standard output: $out"
  [ "$(head -n 1 <<<"$err")" = "$want" ] || fail "dravhost $args: first line '$(head -n 1 <<<"$err")', expected '$want'"
  grep -q "^usage" <<<"$err" || fail "dravhost $args: no usage after the mistake: $err"
done <<'CASES'
|dravhost: no command given
frobnicate|dravhost: unknown command 'frobnicate'
file|dravhost: file: a command is missing
file frobnicate L|dravhost: file: unknown command 'frobnicate'
file add L|dravhost: file: add: PATH is missing
file add L P Q|dravhost: file: add: unexpected 'Q'
datums x|dravhost: datums: unexpected 'x'
gp run|dravhost: gp: run: TOOL is missing
gp run --bogus Tool|dravhost: gp: run: unknown option '--bogus'
storeddb open L ID F --bogus|dravhost: storeddb: open: unknown option '--bogus'
storeddb open L ID F --password --checkout --bogus|dravhost: storeddb: open: unknown option '--bogus'
model create L M 1.x S.xml|dravhost: model: '1.x' is no version (four numbers such as 1.0.0.0)
server grant D LOGIN all|dravhost: server: 'all' is no permission (none, read or write)
help frobnicate|dravhost: help: unknown command 'frobnicate'
location --point 200 100|dravhost: location: longitude 200 is outside -180 to 180
location --point 10 -90.5|dravhost: location: latitude -90.5 is outside -90 to 90
location --point 10 north|dravhost: location: 'north' is no number
CASES

# dravregsvr the same way; a mistake there has status 1.
status=0
"$regsvr" --help >"$tmp/out" 2>"$tmp/err" || status=$?
[ "$status" -eq 0 ] && grep -q "^usage: dravregsvr" "$tmp/out" && [ ! -s "$tmp/err" ] ||
  fail "dravregsvr --help: status $status: $(cat "$tmp/out" "$tmp/err")"
while IFS='|' read -r args want; do
  read -ra words <<<"$args"
  status=0
  "$regsvr" "${words[@]}" >"$tmp/out" 2>"$tmp/err" || status=$?
  [ "$status" -eq 1 ] && [ ! -s "$tmp/out" ] && [ "$(head -n 1 "$tmp/err")" = "$want" ] ||
    fail "dravregsvr $args: status $status: $(cat "$tmp/out" "$tmp/err")"
done <<'CASES'
|dravregsvr: the library to register is missing
-x lib.so|dravregsvr: unknown option '-x'
a.so b.so|dravregsvr: one library at a time: 'b.so' is one more
CASES

# A damaged hive is named before any command runs, and left as it is.
printf 'garbage\n' >"$ORVANE_REGISTRY"
run file list "$tmp/Library.mdb"
[ "$status" -eq 1 ] || fail "file list on a damaged hive: status $status"
grep -q "^dravhost: The registry file $ORVANE_REGISTRY is damaged (line 1 " <<<"$err" ||
  fail "file list on a damaged hive does not name the damage: $err"
[ "$(cat "$ORVANE_REGISTRY")" = garbage ] || fail "the damaged hive was written"
rm -f "$ORVANE_REGISTRY"

if [ "$failures" -ne 0 ]; then
  echo "help_test: $failures failure(s)" >&2
  exit 1
fi
echo "help_test: passed"
