#!/usr/bin/env bash
# `dravhost library create` and a first `file add` under valgrind's memory
# checker: the upgrade that makes the library's tables, its domains and the
# file store's fields, where an optimised build once wrote through a wild
# pointer. Any error valgrind reports fails the test.
#
#   valgrind_create_test.sh <cmake> <build dir> <suppressions>
set -euo pipefail
source "$(dirname "$0")/host_test_env.sh"
host_test_install valgrind_create "$1" "$2"
command -v valgrind >/dev/null || host_test_missing "valgrind is not installed (scripts/bootstrap installs it)"
host_test_register

checked() {
  valgrind -q --error-exitcode=97 --suppressions="$suppressions" --track-origins=no "$host" "$@"
}
suppressions="$3"

expect 0 "^upgrade: done" checked library create "$tmp/Library.mdb"
echo "kept" >"$tmp/note.txt"
expect 0 "^file {" checked file add "$tmp/Library.mdb" "$tmp/note.txt"
expect 0 "compare: equal" checked library info "$tmp/Library.mdb"

host_test_finish
