#!/usr/bin/env bash
# `dravhost extract ...` at a terminal on a fresh install, end to end on a
# real product library: a data model version of three datasets, a catalog
# whose class version links two of them, an extraction query on a product
# and a class-version query for the other dataset; `extract where` gives an
# instance under the product each dataset's clause, and each clause selects
# the expected rows of the model's workspace; then the queries listed, an
# exclusion and the product's query deleted, each seen in `extract where`;
# then a query of a dataset-less link, copied for each dataset, a clause
# naming no column of the table refused where it is chosen, and a clause
# over two lines listed as text.
#
# With a server socket folder the library is a PostgreSQL database named by
# a connection file, and each clause also selects the expected rows of the
# model's tables copied into that database.
#
#   extract_test.sh <cmake> <build dir> <schema document> [<server socket folder>]
set -euo pipefail
source "$(dirname "$0")/host_test_env.sh"
if [ -n "${4:-}" ]; then
  host_test_install extract_postgres "$1" "$2"
  host_test_postgres "$4" extract "Pw-$$-x"
  sql -d "$db" -c "GRANT CREATE ON DATABASE $db TO $role; CREATE EXTENSION IF NOT EXISTS postgis" >/dev/null
  sql -d postgres -c 'DO $$ BEGIN CREATE ROLE "CKB_USERS"; EXCEPTION WHEN duplicate_object THEN NULL; END $$' >/dev/null
  host_test_register
  # The library's owner, a plain role whose password libpq finds in a
  # password file outside the test's folder.
  PGPASSFILE="$(mktemp "${TMPDIR:-/tmp}/dravhost-pgpass-XXXXXX")"
  export PGPASSFILE
  trap 'host_test_drop_postgres; rm -rf "$tmp" "$PGPASSFILE"' EXIT
  printf '*:*:*:%s:%s\n' "$role" "$secret" >"$PGPASSFILE"
  lib="$tmp/library.conn"
  "$host" connection create "$lib" --server "$socket" --database "$db" --user "$role" >/dev/null ||
    fail "connection create"
else
  host_test_install extract "$1" "$2"
  host_test_register
  lib="$tmp/Library.mdb"
fi
"$host" library create "$lib" >/dev/null || fail "library create"
"$host" model create "$lib" Topography 1.0.0.0 "$3" >/dev/null || fail "model create"
for p in S S::C S::C::R S::C::R::P S::C::R::P::I; do
  "$host" catalog add "$lib" "$p" >/dev/null || fail "catalog add $p"
done
expect 0 "^added class version 1.0.0.0 of S::C$" "$host" catalog class-version add "$lib" S::C 1.0.0.0
expect 0 "^linked S::C 1.0.0.0 to model Topography 1.0.0.0$" \
  "$host" catalog link model-version "$lib" S::C 1.0.0.0 Topography 1.0.0.0
for d in ROADS TOWNS; do
  expect 0 "^linked dataset $d to S::C 1.0.0.0$" "$host" catalog link dataset "$lib" S::C 1.0.0.0 Topography 1.0.0.0 "$d"
done
expect 0 "^added extraction query .* for ROADS: CLASS = 1$" "$host" extract query add "$lib" S::C::R::P ROADS "CLASS = 1"
expect 0 "^added class-version query .* for TOWNS: NAME = 'Bern'$" \
  "$host" extract default add "$lib" S::C 1.0.0.0 TOWNS "NAME = 'Bern'"
expect 1 "" "$host" extract query add "$lib" S::C::R::P ROADS "CLASS = 1; DROP TABLE ROADS"
# Bytes that are no UTF-8 would be stored as U+FFFD.
expect 1 "the where clause .* is not UTF-8 text: byte 12 \(0xE9\)" \
  "$host" extract query add "$lib" S::C::R::P ROADS $'NAME = \'Caf\xe9\''
# So would a control character other than SQL's white space.
expect 1 "Input where clause holds a control character \(U\+001B\) at position 10" \
  "$host" extract query add "$lib" S::C::R::P ROADS $'CLASS = \'\e[2J\''

where="$("$host" extract where "$lib" S::C::R::P::I 1.0.0.0)" ||
  fail "extract where: $where"
[ "$where" = "ROADS: CLASS = 1
TOWNS: NAME = 'Bern'" ] || fail "extract where printed: $where"
if [ -n "${4:-}" ]; then
  # Both queries are rows of the library's tables on the server.
  for t in PN_EXTRACTIONQUERY PN_CLASSVERSIONQUERY; do
    n="$(sql -d "$db" -At -c "SELECT count(*) FROM \"$role\".\"$t\"" 2>&1)" || true
    [ "$n" = 1 ] || fail "the server's $t holds $n rows, not 1"
  done
fi

# Each clause against the model's workspace, with rows of both kinds, and on
# a server against those tables copied into the library's database.
ws="$("$host" model workspace "$lib" Topography 1.0.0.0 | sed -n 's/^workspace: \(.*\.mdb\) (.*/\1/p')"
[ -f "$ws" ] || fail "no model workspace: $ws"
sqlite3 "$ws" "INSERT INTO ROADS (CLASS) VALUES (1), (1), (2); INSERT INTO TOWNS (NAME) VALUES ('Bern'), ('Thun')"
if [ -n "${4:-}" ]; then
  copied="$(ogr2ogr -f PostgreSQL "PG:host=$socket dbname=$db user=drav" "$ws" ROADS TOWNS 2>&1)" ||
    fail "ogr2ogr into the library's database: $copied"
fi
while IFS= read -r line; do
  table="${line%%: *}" clause="${line#*: }"
  case "$table" in ROADS) want=2 ;; TOWNS) want=1 ;; *) want=none ;; esac
  got="$(sqlite3 "$ws" "SELECT count(*) FROM $table WHERE $clause")"
  [ "$got" = "$want" ] || fail "$table WHERE $clause selects $got rows, not $want"
  if [ -n "${4:-}" ]; then
    got="$(sql -d "$db" -At -c "SELECT count(*) FROM $table WHERE $clause" 2>&1)" || true
    [ "$got" = "$want" ] || fail "on the server $table WHERE $clause selects $got rows, not $want"
  fi
done <<<"$where"

# The queries listed; an exclusion keeps TOWNS out; without the product's
# query ROADS has none that applies.
clauses() { "$host" extract where "$lib" S::C::R::P::I; }
expect 0 "^\{[-0-9A-F]+\} ROADS: CLASS = 1$" "$host" extract query list "$lib" S::C::R::P
expect 0 "^\{[-0-9A-F]+\} TOWNS: NAME = 'Bern'$" "$host" extract default list "$lib" S::C 1.0.0.0
expect 0 "^excluded TOWNS from replication$" "$host" extract exclude add "$lib" S::C 1.0.0.0 TOWNS
expect 0 "^TOWNS: excluded$" "$host" extract exclude list "$lib" S::C 1.0.0.0
expect 0 "^no exclusions$" "$host" extract exclude list "$lib" S::C 1.0.0.0 ROADS
# Once a dataset: the same exclusion again is refused, another one changes
# the record there (a second record would never be read).
expect 1 "TOWNS is excluded from replication already" "$host" extract exclude add "$lib" S::C 1.0.0.0 TOWNS
expect 0 "^changed the exclusion of TOWNS: excluded from replication, carto$" \
  "$host" extract exclude add "$lib" S::C 1.0.0.0 TOWNS --carto
expect 0 "^TOWNS: excluded, carto$" "$host" extract exclude list "$lib" S::C 1.0.0.0
[ "$(clauses)" = "ROADS: CLASS = 1
TOWNS: excluded" ] || fail "with TOWNS excluded extract where printed: $(clauses)"
expect 0 "^deleted 1 extraction query of S::C::R::P$" "$host" extract query delete "$lib" S::C::R::P
expect 0 "^S::C::R::P has no extraction queries$" "$host" extract query list "$lib" S::C::R::P
[ "$(clauses)" = "ROADS: (every row: no query applies)
TOWNS: excluded" ] || fail "without the product's query extract where printed: $(clauses)"
if [ -n "${4:-}" ]; then
  for t in PN_EXTRACTIONQUERY:0 PN_EXTRACTIONEXCLUSION:1; do
    n="$(sql -d "$db" -At -c "SELECT count(*) FROM \"$role\".\"${t%%:*}\"" 2>&1)" || true
    [ "$n" = "${t#*:}" ] || fail "the server's ${t%%:*} holds $n rows, not ${t#*:}"
  done
else
  n="$(sqlite3 "$lib" "SELECT count(*) FROM PN_EXTRACTIONEXCLUSION")"
  [ "$n" = 1 ] || fail "PN_EXTRACTIONEXCLUSION holds $n rows, not 1"
fi

# A dataset-less link ("*"): an instance's query of it gives every dataset
# its clause, on the dataset's own table of the model's workspace; the
# link itself gets the query as it stands.
expect 0 "^linked dataset \* to S::C 1.0.0.0$" \
  "$host" catalog link dataset "$lib" S::C 1.0.0.0 Topography 1.0.0.0 "*"
"$host" catalog add "$lib" S::C::R::P::J >/dev/null || fail "catalog add S::C::R::P::J"
expect 0 "^added extraction query .* for \*: OBJECTID > 1$" \
  "$host" extract query add "$lib" S::C::R::P::J "*" "OBJECTID > 1"
every="$("$host" extract where "$lib" S::C::R::P::J 2>&1 | grep -v '^started extension\|^shut down extension\|^workspace:')" ||
  fail "extract where with a dataset-less query: $every"
[ "$(sort <<<"$every")" = "*: OBJECTID > 1
ROADS: OBJECTID > 1
TOWNS: excluded" ] || fail "with a dataset-less query extract where printed: $every"
got="$(sqlite3 "$ws" "SELECT count(*) FROM ROADS WHERE OBJECTID > 1")"
[ "$got" = 2 ] || fail "ROADS WHERE OBJECTID > 1 selects $got rows, not 2"
# A quoted name that is no column of the dataset's table is refused where
# the clause is chosen, and the message names it.
expect 0 "^added extraction query .* for ROADS: " \
  "$host" extract query add "$lib" S::C::R::P::J ROADS '"CLASS""; DROP TABLE ROADS; --" = 1'
expect 1 "unknown field 'CLASS\"; DROP TABLE ROADS; --'" "$host" extract where "$lib" S::C::R::P::J
[ "$(sqlite3 "$ws" "SELECT count(*) FROM ROADS")" = 3 ] || fail "ROADS lost rows"

# A clause over two lines is kept, and shown on one line as text.
"$host" catalog add "$lib" S::C::R::P::K >/dev/null || fail "catalog add S::C::R::P::K"
expect 0 '^added extraction query .* for ROADS: CLASS = 1\\x0aOR CLASS = 2$' \
  "$host" extract query add "$lib" S::C::R::P::K ROADS $'CLASS = 1\nOR CLASS = 2'
expect 0 '^\{[-0-9A-F]+\} ROADS: CLASS = 1\\x0aOR CLASS = 2$' "$host" extract query list "$lib" S::C::R::P::K
expect 0 '^ROADS: CLASS = 1\\x0aOR CLASS = 2$' "$host" extract where "$lib" S::C::R::P::K

host_test_finish
