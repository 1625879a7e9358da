#!/usr/bin/env bash
# `dravhost storeddb` with an enterprise database against the tests'
# throw-away PostgreSQL server: a connection file stored in a library,
# opened (checked out) into a folder with the password given on the command
# line, and checked back in; a connection file that holds a password is
# neither stored nor checked in; the password is found in no output and in
# no file but the one the test itself wrote it into.
#
#   storeddb_enterprise_test.sh <cmake> <build dir> <server socket folder>
set -euo pipefail
source "$(dirname "$0")/host_test_env.sh"
host_test_install storeddb_enterprise "$1" "$2"
host_test_postgres "$3" sdb "Pw-$$-s3cret"
host_test_register

"$host" library create "$tmp/Library.mdb" >/dev/null
mkdir -p "$tmp/src"
"$host" connection create "$tmp/src/team.conn" --server "$socket" --database "$db" --user "$role" >/dev/null
out="$("$host" storeddb store "$tmp/Library.mdb" enterprise "$tmp/src/team.conn")" || fail "store: $out"
id="$(sed -n 's/^stored database \({[^}]*}\) (team.conn)$/\1/p' <<<"$out")"
[ -n "$id" ] || fail "store printed: $out"
expect 0 "$id enterprise team.conn" "$host" storeddb list "$tmp/Library.mdb"

# The login needs the password: refused without it, accepted with it.
expect 1 "Cannot connect to the PostgreSQL server" "$host" storeddb open "$tmp/Library.mdb" "$id" "$tmp/plain"
expect 0 "opened server database $db \(checked out\)" \
  "$host" storeddb open "$tmp/Library.mdb" "$id" "$tmp/work" --checkout --password "$secret"
[ "$(stat -c %a "$tmp/work/team.conn")" = 600 ] || fail "the fetched connection file is readable by others"
expect 2 "usage" "$host" storeddb open "$tmp/Library.mdb" "$id" "$tmp/work" --password

# A password put into the checked-out file keeps it from being checked in.
printf 'password=%s\n' "$secret" >>"$tmp/work/team.conn"
expect 1 "holds a password and is not checked in" "$host" storeddb checkin "$tmp/Library.mdb" "$id"
sed -i '/^password=/d' "$tmp/work/team.conn"
expect 0 "checked in $id" "$host" storeddb checkin "$tmp/Library.mdb" "$id"
expect 0 "opened server database $db$" \
  "$host" storeddb open "$tmp/Library.mdb" "$id" "$tmp/again" --password "$secret"

# Files that are not kept: one that holds a password, one that is no connection file.
cp "$tmp/src/team.conn" "$tmp/src/leaky.conn"
printf 'password=%s\n' "$secret" >>"$tmp/src/leaky.conn"
expect 1 "holds a password and is not stored" "$host" storeddb store "$tmp/Library.mdb" enterprise "$tmp/src/leaky.conn"
rm "$tmp/src/leaky.conn"
printf 'id,text\n1,first\n' >"$tmp/src/notes.csv"
expect 1 "is not a connection file" "$host" storeddb store "$tmp/Library.mdb" enterprise "$tmp/src/notes.csv"
[ "$("$host" storeddb list "$tmp/Library.mdb" | grep -c "^{.*} enterprise ")" = 1 ] || fail "a refused file was recorded"

host_test_finish
