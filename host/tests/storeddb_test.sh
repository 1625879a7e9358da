#!/usr/bin/env bash
# `dravhost storeddb` and `dravhost server` at a terminal: a file
# geodatabase stored in a library, opened (checked out) into a folder,
# edited by another program, checked in, and opened by a new process with
# the edit present and readable by GDAL; the same for a database attached
# to the local server, whose attach another process sees; and the answers
# to a data file that is not a GeoPackage.
#
#   storeddb_test.sh <cmake> <build dir>
set -euo pipefail
source "$(dirname "$0")/host_test_env.sh"
host_test_install storeddb "$1" "$2"
rows() { sqlite3 "$1" "SELECT count(*) FROM NOTES"; }

host_test_register
"$host" library create "$tmp/Library.mdb" >/dev/null
mkdir -p "$tmp/src/plan.gdb"
printf 'id,text\n1,first\n' >"$tmp/src/notes.csv"

# A file geodatabase (a folder holding one GeoPackage).
ogr2ogr -f GPKG "$tmp/src/plan.gdb/workspace.gpkg" "$tmp/src/notes.csv" -nln NOTES
out="$("$host" storeddb store "$tmp/Library.mdb" file "$tmp/src/plan.gdb")" || fail "store: $out"
id="$(sed -n 's/^stored database \({[^}]*}\) (plan.zip)$/\1/p' <<<"$out")"
[ -n "$id" ] || fail "store printed: $out"
expect 0 "$id file plan.zip" "$host" storeddb list "$tmp/Library.mdb"
expect 0 "opened .*plan.gdb \(checked out\)" "$host" storeddb open "$tmp/Library.mdb" "$id" "$tmp/work" --checkout
[ -f "$tmp/work/plan.gdb/workspace.gpkg" ] || fail "nothing unpacked into $tmp/work"
ogrinfo -q "$tmp/work/plan.gdb/workspace.gpkg" -sql "INSERT INTO NOTES (id, text) VALUES (2, 'second')" >/dev/null
# Opening again in the same folder keeps the edit.
expect 0 "opened .*plan.gdb" "$host" storeddb open "$tmp/Library.mdb" "$id" "$tmp/work" --checkout
[ "$(rows "$tmp/work/plan.gdb/workspace.gpkg")" = 2 ] || fail "the edit was overwritten on reopening"
expect 0 "checked in $id" "$host" storeddb checkin "$tmp/Library.mdb" "$id"
expect 0 "opened .*plan.gdb" "$host" storeddb open "$tmp/Library.mdb" "$id" "$tmp/fresh"
seen="$(ogrinfo -ro -q "$tmp/fresh/plan.gdb/workspace.gpkg" -sql "SELECT count(*) AS n FROM NOTES" | sed -n 's/.*n (Integer) = //p')"
[ "$seen" = 2 ] || fail "GDAL sees $seen rows in the fresh copy, expected 2"

# A server database: a GeoPackage data file attached to the local server.
ogr2ogr -f GPKG "$tmp/src/charts.gpkg" "$tmp/src/notes.csv" -nln NOTES
mv "$tmp/src/charts.gpkg" "$tmp/src/charts.mdf"
out="$("$host" storeddb store "$tmp/Library.mdb" kdx "$tmp/src/charts.mdf")" || fail "store: $out"
id2="$(sed -n 's/^stored database \({[^}]*}\) (charts.mdf)$/\1/p' <<<"$out")"
expect 0 "opened server database charts \(checked out\)" "$host" storeddb open "$tmp/Library.mdb" "$id2" "$tmp/server" --checkout
expect 0 "^charts .*/server/charts.mdf" "$host" server list
sqlite3 "$tmp/server/charts.mdf" "INSERT INTO NOTES (id, text) VALUES (2, 'second')"
expect 0 "checked in $id2" "$host" storeddb checkin "$tmp/Library.mdb" "$id2"
[ "$("$host" server list | grep -c '^charts ')" = 0 ] || fail "charts stayed attached after the check-in"
expect 0 "opened server database charts" "$host" storeddb open "$tmp/Library.mdb" "$id2" "$tmp/server2"
[ "$(rows "$tmp/server2/charts.mdf")" = 2 ] || fail "the server database lost its edit"
expect 0 "detached charts" "$host" server detach charts
# Checking in what is not checked out: the same answer as a file's.
expect 1 "^dravhost: the database is not checked out$" "$host" storeddb checkin "$tmp/Library.mdb" "$id2"
# Another database attached under the name: it is what opens, and the
# check-out asked for does not take place; said so, status 1, and the file
# stays checked in.
mkdir -p "$tmp/elsewhere"
cp "$tmp/src/charts.mdf" "$tmp/elsewhere/charts.mdf"
expect 0 "attached charts" "$host" server attach charts "$tmp/elsewhere/charts.mdf"
expect 1 "^dravhost: the database is not checked out: a database named charts is attached to the local server already \\(its data file is in $tmp/elsewhere/?\\), and that database was opened; its file stays checked in$" \
  "$host" storeddb open "$tmp/Library.mdb" "$id2" "$tmp/server3" --checkout
expect 1 "^dravhost: the database is not checked out$" "$host" storeddb checkin "$tmp/Library.mdb" "$id2"
expect 0 "detached charts" "$host" server detach charts

# Mistakes: a data file that is not a GeoPackage; an unknown database.
expect 1 "not a GeoPackage" "$host" server attach notes "$tmp/src/notes.csv"
[ "$("$host" server list | wc -l)" = 1 ] || fail "the catalog changed: $("$host" server list)"
expect 1 "holds no database" "$host" storeddb open "$tmp/Library.mdb" "{00000000-0000-0000-0000-000000000000}" "$tmp/x"
expect 2 "usage" "$host" storeddb store "$tmp/Library.mdb" floppy "$tmp/src/notes.csv"
# Sources that are not of the kind named: refused before anything is stored.
mkdir -p "$tmp/src/empty.gdb" "$tmp/src/other.gdb"
printf 'not a database\n' >"$tmp/src/notes.mdb"
cp "$tmp/src/charts.mdf" "$tmp/src/D.mdb"
cp "$tmp/src/notes.csv" "$tmp/src/other.gdb/"
before="$("$host" storeddb list "$tmp/Library.mdb")"
while IFS='|' read -r kind source why; do
  expect 1 "^dravhost: $tmp/src/$source $why; nothing is stored$" "$host" storeddb store "$tmp/Library.mdb" "$kind" "$tmp/src/$source"
done <<'CASES'
personal|notes.mdb|is not a personal geodatabase \(a GeoPackage file\)
file|empty.gdb|is an empty folder, not a file geodatabase
file|other.gdb|holds no file geodatabase \(its workspace.gpkg is missing or not a GeoPackage\)
file|notes.mdb|is not a file geodatabase folder
kdx|notes.csv|is not a server data file \(a GeoPackage file the local server attaches\)
personal|empty.gdb|is not a file
kdx|D.mdb|is not a server data file \(its name ends in .mdf\): a personal geodatabase is stored as personal
workgroup|D.mdb|is not a server data file \(its name ends in .mdf\): a personal geodatabase is stored as personal
personal|charts.mdf|is a server data file \(.mdf\): it is stored as kdx or workgroup
CASES
[ "$("$host" storeddb list "$tmp/Library.mdb")" = "$before" ] || fail "a refused source was stored"

expect 0 "0 spatial reference\(s\)" "$host" spatialrefs "$tmp/Library.mdb"
expect 0 "0 user\(s\)" "$host" users "$tmp/Library.mdb"

host_test_finish
