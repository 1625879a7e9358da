#!/usr/bin/env bash
# `dravhost server create|mount|unmount|backup|restore` at a terminal: a
# product database made on the local server through the database manager,
# given rows by another program, backed up, damaged and restored with every
# row back; a damaged backup refused with a clear message and the database
# left as it was; unmounted (gone from the server's list) and mounted again.
#
#   server_test.sh <cmake> <build dir>
set -euo pipefail
source "$(dirname "$0")/host_test_env.sh"
host_test_install server "$1" "$2"
host_test_register
mkdir -p "$tmp/db"
data="$tmp/db/plan.mdf" backup="$tmp/db/plan.bak"
rows() { sqlite3 "$data" "PRAGMA integrity_check; SELECT group_concat(A) FROM (SELECT A FROM T ORDER BY A)" 2>&1 | tr '\n' ' '; }
# Eight bytes written over the start of every page of a file.
damage() {
  local size at
  size="$(stat -c %s "$1")"
  for ((at = 0; at < size; at += 4096)); do
    printf '\xde\xad\xbe\xef\xde\xad\xbe\xef' | dd of="$1" bs=1 seek="$at" conv=notrunc status=none
  done
}

expect 0 "^create $data: done$" "$host" server create "$data"
expect 0 "^plan $data$" "$host" server list
sqlite3 "$data" "CREATE TABLE T (A INTEGER); INSERT INTO T VALUES (1), (2), (3)"
expect 0 "^backup $backup: done$" "$host" server backup "$backup"
[ -s "$backup" ] || fail "no backup in $backup"

# The data file damaged: the restore brings every row back.
damage "$data"
[ "$(rows)" != "ok 1,2,3 " ] || fail "the damage left the database whole"
expect 0 "^restore $backup: done$" "$host" server restore "$backup"
[ "$(rows)" = "ok 1,2,3 " ] || fail "after the restore the database holds: $(rows)"

# A damaged backup restores nothing and says why.
sqlite3 "$data" "DELETE FROM T WHERE A = 3"
damage "$backup"
expect 1 "restore failed: .*$backup.*nothing was restored" "$host" server restore "$backup"
[ "$(rows)" = "ok 1,2 " ] || fail "a failed restore changed the database: $(rows)"

# Unmounted the database leaves the server's list; mounted it is back.
expect 0 "^unmount $data: done$" "$host" server unmount "$data"
[ "$("$host" server list | grep -c '^plan ')" = 0 ] || fail "plan is still attached: $("$host" server list)"
expect 0 "^mount $data: done$" "$host" server mount "$data"
expect 0 "^plan $data$" "$host" server list
expect 0 "^unmount $data: done$" "$host" server unmount "$data"
[ "$(rows)" = "ok 1,2 " ] || fail "mounting and unmounting changed the database: $(rows)"

host_test_finish
