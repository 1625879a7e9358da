#!/usr/bin/env bash
# Runs `dravhost demo` twice on a fresh install in a temporary prefix, with a
# hive and application-data folder of its own. Every step must run and
# succeed both times: none may be skipped here, since every piece it drives
# is in the build (a renamed ProgID would otherwise pass as "not built yet").
# The second run proves the demo can be repeated on the same prefix: it
# remakes its geodatabase and adds one row to each failure table.
#
#   demo_test.sh <cmake> <build dir>
set -euo pipefail
source "$(dirname "$0")/host_test_env.sh"
host_test_install demo "$1" "$2"

expect() {  # expect <output> <text>
  if ! grep -qF -- "$2" <<<"$1"; then
    echo "demo_test: missing from the output: $2" >&2
    exit 1
  fi
}

# A prefix that is empty or no install tree: a usage error, and nothing
# written (no file under the prefix, no hive).
mkdir "$tmp/not-a-tree"
for bad in "" "$tmp/not-a-tree"; do
  status=0
  "$tmp/prefix/bin/dravhost" demo --prefix "$bad" >/dev/null 2>"$tmp/err" || status=$?
  if [ "$status" -ne 2 ] || ! grep -q "usage:" "$tmp/err"; then
    echo "demo_test: --prefix '$bad' exited with $status: $(cat "$tmp/err")" >&2
    exit 1
  fi
  if [ -n "$(ls -A "$tmp/not-a-tree")" ] || [ -e "$ORVANE_REGISTRY" ]; then
    echo "demo_test: --prefix '$bad' wrote files" >&2
    exit 1
  fi
done

for run in 1 2; do
  status=0
  out="$("$tmp/prefix/bin/dravhost" demo --prefix "$tmp/prefix")" || status=$?
  echo "$out"
  if [ "$status" -ne 0 ]; then
    echo "demo_test: run $run exited with $status" >&2
    exit 1
  fi
  expect "$out" "5 of 5 steps done, 0 skipped, 0 failed"
  expect "$out" "registered 12 platform libraries"
  expect "$out" "InstallDir = $tmp/prefix/"
  expect "$out" "rows: ERRORS $run (+1), MESSAGES $run (+1)"
  expect "$out" "search cursors read back SHEETS: 1 N-32-1 1:50000 2026-01-15; 2 N-32-2"
  expect "$out" "WHERE SHEETS.SCALE>=50000 AND SHEETS.NAME LIKE 'N-32*'"
done
test -f "$tmp/prefix/demo/Demo.mdb"
