#!/usr/bin/env bash
# Bad input at a terminal on a fresh install, each refused with what is
# wrong and nothing stored: shapes (a device read without end, a folder,
# FeatureCollections as ogr2ogr writes them, WKT followed by SQL); names
# holding control characters or bytes that are no UTF-8, at the levels,
# for entry types, users and where clauses; empty names; names stored
# before they were refused, printed as text; the local server given a
# folder, a missing folder or its own data file; and a class whose
# product table was dropped by other software.
#
# With a server socket folder the library is a PostgreSQL database named by
# a connection file, and the roads through the library are run on it (the
# shapes' files and the local server are the GeoPackage run's).
#
#   bad_input_test.sh <cmake> <build dir> [<server socket folder>]
set -euo pipefail
source "$(dirname "$0")/host_test_env.sh"
if [ -n "${3:-}" ]; then
  host_test_install bad_input_postgres "$1" "$2"
  host_test_postgres "$3" badinput "Pw-$$-b"
  sql -d "$db" -c "GRANT CREATE ON DATABASE $db TO $role; CREATE EXTENSION IF NOT EXISTS postgis" >/dev/null
  sql -d postgres -c 'DO $$ BEGIN CREATE ROLE "CKB_USERS"; EXCEPTION WHEN duplicate_object THEN NULL; END $$' >/dev/null
  host_test_register
  PGPASSFILE="$(mktemp "${TMPDIR:-/tmp}/dravhost-pgpass-XXXXXX")"
  export PGPASSFILE
  trap 'host_test_drop_postgres; rm -rf "$tmp" "$PGPASSFILE"' EXIT
  printf '*:*:*:%s:%s\n' "$role" "$secret" >"$PGPASSFILE"
  lib="$tmp/library.conn"
  "$host" connection create "$lib" --server "$socket" --database "$db" --user "$role" >/dev/null ||
    fail "connection create"
  # Plain SQL on the library's tables, as other software would write it.
  library_sql() { sql -d "$db" -v ON_ERROR_STOP=1 -c "SET search_path TO \"$role\"; $1" >/dev/null; }
  text_of() { echo "chr($1)"; }
else
  host_test_install bad_input "$1" "$2"
  host_test_register
  command -v ogr2ogr >/dev/null 2>&1 || host_test_missing "ogr2ogr is not installed"
  command -v sqlite3 >/dev/null 2>&1 || host_test_missing "sqlite3 is not installed"
  lib="$tmp/Library.mdb"
  library_sql() { sqlite3 "$lib" "$1"; }
  text_of() { echo "char($1)"; }
fi
"$host" library create "$lib" >/dev/null || fail "library create"
for p in S S::C S::C::R S::C::R::P S::C::R::P::I; do
  "$host" catalog add "$lib" "$p" >/dev/null || fail "catalog add $p"
done
inst=S::C::R::P::I
quiet() { grep -v '^started extension\|^shut down extension\|^workspace:' || true; }
aois() { "$host" catalog aoi list "$lib" "$inst" 2>&1 | quiet | sed -n 's/^aoi \([^ ]*\) .*/\1/p' | tr '\n' ' '; }

# Shapes: what a text holds besides one shape is refused.
expect 1 "Text follows the WKT geometry, from character 50 on" "$host" catalog aoi add "$lib" "$inst::Inj" \
  --wkt "POLYGON((10 50,10.1 50,10.1 50.1,10 50.1,10 50)) '); DROP TABLE PCAT_C_AOI; --" --srs 4326
expect 0 "^added aoi $inst::A " "$host" catalog aoi add "$lib" "$inst::A" \
  --wkt "POLYGON((10 50,10.1 50,10.1 50.1,10 50.1,10 50))" --srs 4326
if [ -z "${3:-}" ]; then
  # A device is read up to a limit, a folder is not read.
  expect 1 "/dev/zero holds more than 64 MiB, the most a GeoJSON shape is read from" \
    "$host" catalog aoi add "$lib" "$inst::Zero" --geojson /dev/zero
  expect 1 "$tmp is a folder, not a GeoJSON file" "$host" catalog aoi add "$lib" "$inst::Dir" --geojson "$tmp"
  # The class's areas of interest as ogr2ogr writes them: one feature is a
  # shape, two are refused with their count.
  ogr2ogr -f GeoJSON "$tmp/one.json" "$lib" PCAT_C_AOI >/dev/null 2>&1 || fail "ogr2ogr of one area"
  grep -q '"FeatureCollection"' "$tmp/one.json" || fail "ogr2ogr wrote no FeatureCollection: $(cat "$tmp/one.json")"
  expect 0 "^added aoi $inst::B " "$host" catalog aoi add "$lib" "$inst::B" --geojson "$tmp/one.json"
  ogr2ogr -f GeoJSON "$tmp/two.json" "$lib" PCAT_C_AOI >/dev/null 2>&1 || fail "ogr2ogr of two areas"
  expect 1 "The GeoJSON FeatureCollection holds 2 features" \
    "$host" catalog aoi add "$lib" "$inst::Two" --geojson "$tmp/two.json"
  [ "$(aois)" = "A B " ] || fail "the areas of interest are: $(aois)"
else
  [ "$(aois)" = "A " ] || fail "the areas of interest are: $(aois)"
fi

# Control characters in names, at the class level and below it.
expect 1 "Input name holds a control character \(U\+0001\) at position 2" \
  "$host" catalog add "$lib" $'S::C::R::P::a\x01b'
expect 1 "Input name holds a control character \(U\+000A\) at position 5" "$host" catalog add "$lib" $'S::Line\nBreak'
expect 1 "Input name holds a control character \(U\+001B\) at position 1" "$host" catalog add "$lib" $'S::C::R::\e[31mred'
expect 1 "Input name holds a control character \(U\+0009\) at position 4" \
  "$host" catalog aoi add "$lib" $'S::C::R::P::I::Tab\t' --wkt "POLYGON((10 50,10.1 50,10.1 50.1,10 50.1,10 50))"
# Bytes that are no UTF-8, wherever a name, a user or a clause is taken.
expect 1 "the path 'S::C::R::Caf.*' is not UTF-8 text: byte 13 \(0xE9\)" "$host" catalog add "$lib" $'S::C::R::Caf\xe9'
expect 1 "the name '.*' is not UTF-8 text: byte 1 \(0xFF\)" "$host" catalog copy "$lib" S::C::R::P $'\xff'
expect 0 "^added class version 1.0.0.0 of S::C$" "$host" catalog class-version add "$lib" S::C 1.0.0.0
expect 1 "the name '.*' is not UTF-8 text: byte 2 \(0xC3\)" \
  "$host" catalog entry-type add "$lib" S::C 1.0.0.0 series $'T\xc3('
expect 1 "the user '.*' is not UTF-8 text: byte 4 \(0xE9\)" "$host" catalog permission grant "$lib" $'Ren\xe9' S read
# Control characters where entry types, masking rules and users are named.
expect 1 "the entry type cannot be made: 0x80070057 Input name holds a control character \(U\+000A\) at position 5" \
  "$host" catalog entry-type add "$lib" S::C 1.0.0.0 series $'Line\nType'
expect 1 "the masking rule cannot be made: 0x80070057 Input name holds a control character \(U\+001B\) at position 1" \
  "$host" catalog masking-rule add "$lib" S::C 1.0.0.0 $'\e[2J' Roads Roads_Mask 1
expect 1 "Input name holds a control character \(U\+0001\) at position 4" \
  "$host" catalog permission grant "$lib" $'Ren\x01' S read

# Empty names, which no path reaches: refused as missing ones.
expect 1 "cannot be copied: 0x80070057 Input string is NULL" "$host" catalog copy "$lib" S::C::R::P ""
expect 1 "the entry type cannot be made: 0x80070057 Input Name string is NULL" \
  "$host" catalog entry-type add "$lib" S::C 1.0.0.0 series ""
expect 1 "Input Name string is NULL" "$host" catalog permission grant "$lib" "" S read
expect 0 "^0 user\(s\)$" "$host" users "$lib"
expect 0 "^0 entry type\(s\)$" "$host" catalog entry-type list "$lib" S::C 1.0.0.0
expect 0 "^0 masking rule\(s\)$" "$host" catalog masking-rule list "$lib" S::C 1.0.0.0
tree="$("$host" catalog tree "$lib" 2>&1 | quiet)"
expected="solution S
  class C
    series R
      product P
        instance I"
[ "$tree" = "$expected" ] || fail "after the refusals the tree is: $tree"

# A name stored before such names were refused is printed as text: one
# line, no escape sequence reaching the terminal.
library_sql "INSERT INTO \"PCAT_C_INSTANCE\" (\"GFID\", \"NAME\", \"ALIAS\", \"DESCRIPTION\", \"ACTIVE\",
  \"PARENTID\", \"ROTATIONANGLE\") SELECT '{0000BAD0-0000-0000-0000-000000000001}',
  'Old' || $(text_of 10) || 'name' || $(text_of 27) || '[2J', '', '', -1, \"GFID\", 0
  FROM \"PCAT_C_PRODUCT\" WHERE \"NAME\" = 'P'" || fail "the old name cannot be written"
tree="$("$host" catalog tree "$lib" S::C::R::P 2>&1 | quiet)"
[ "$tree" = 'product S::C::R::P
  instance I
  instance Old\x0aname\x1b[2J' ] || fail "an old name is printed as: $(cat -A <<<"$tree")"
library_sql "INSERT INTO \"CKB_USER\" (\"GFID\", \"NAME\", \"USERNAME\", \"LASTNAME\", \"FIRSTNAME\")
  VALUES ('{0000BAD0-0000-0000-0000-000000000002}', 'Old' || $(text_of 27) || '[2J', 'DOM\old', '', '')" ||
  fail "the old user cannot be written"
expect 0 '^Old\\x1b\[2J DOM\\old  $' "$host" users "$lib"
# A path that is looked up is told back as text too.
out="$("$host" catalog find "$lib" $'S::\e[2J' 2>&1)" && fail "a find of no entry succeeded"
grep -q '^dravhost: the catalog has no entry S::\\x1b\[2J$' <<<"$out" || fail "the find answers: $(cat -A <<<"$out")"

# A class whose product table another program dropped: what is missing is
# named (on a server, with the catalog's records of it, as the workspace
# drops a table); on a GeoPackage file its records stay, and making it
# again is refused with its name.
if [ -n "${3:-}" ]; then
  library_sql "DROP TABLE \"PCAT_C_PRODUCT\"; DELETE FROM drav_catalog.fields WHERE dataset = 'PCAT_C_PRODUCT';
    DELETE FROM drav_catalog.datasets WHERE name = 'PCAT_C_PRODUCT'" || fail "the product table cannot be dropped"
else
  library_sql "DROP TABLE PCAT_C_PRODUCT" || fail "the product table cannot be dropped"
fi
expect 1 "The table PCAT_C_PRODUCT of the catalog class C is missing from the product library" \
  "$host" catalog tree "$lib"
expect 1 "The table PCAT_C_PRODUCT of the catalog class C is missing from the product library" \
  "$host" catalog find "$lib" S::C::R::P
if [ -n "${3:-}" ]; then
  host_test_finish
  exit
fi
# A copy of the class makes tables of its own and stores nothing of the
# damaged one (a read no longer marks it changed), so it is made; making
# the dropped table again over its records is refused with its name
# (BadInput.ATableDroppedOutsideIsNamedWhenMadeAgain).
expect 0 "^copied S::C to S::C2$" "$host" catalog copy "$lib" S::C C2

# The local server: paths that name no data file are named as what they are.
mkdir -p "$tmp/db/Plans.mdf"
data="$tmp/db/plan.mdf"
expect 1 "The data file $tmp/db/Plans.mdf is a folder, not a file; it cannot be attached" \
  "$host" server attach Plans "$tmp/db/Plans.mdf"
expect 1 "The data file $tmp/db/Plans.mdf is a folder, not a file; it cannot be mounted" \
  "$host" server mount "$tmp/db/Plans.mdf"
expect 1 "The folder $tmp/none/d of the data file $tmp/none/d/new.mdb does not exist" \
  "$host" server create "$tmp/none/d/new.mdb"
[ ! -e "$tmp/none" ] || fail "a refused create made $(find "$tmp/none")"
expect 0 "^create $data: done$" "$host" server create "$data"
expect 1 "The backup file $data is the data file of the database \"plan\" itself" "$host" server backup "$data"
expect 1 "The backup $data is the data file of the database \"plan\" itself; nothing was restored" \
  "$host" server restore "$data"
expect 0 "^unmount $data: done$" "$host" server unmount "$data"

host_test_finish
