#!/usr/bin/env bash
# `dravhost extract ...` at a terminal on a fresh install, end to end on a
# real product library: a data model version of three datasets, a catalog
# whose class version links two of them, an extraction query on a product
# and a class-version query for the other dataset; `extract where` gives an
# instance under the product each dataset's clause, and each clause selects
# the expected rows of the model's workspace.
#
#   extract_test.sh <cmake> <build dir> <schema document>
set -euo pipefail
source "$(dirname "$0")/host_test_env.sh"
host_test_install extract "$1" "$2"
host_test_register
lib="$tmp/Library.mdb"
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

where="$("$host" extract where "$lib" S::C::R::P::I 1.0.0.0 | grep -v '^started extension\|^shut down extension\|^workspace:')" ||
  fail "extract where: $where"
[ "$where" = "ROADS: CLASS = 1
TOWNS: NAME = 'Bern'" ] || fail "extract where printed: $where"

# Each clause against the model's workspace, with rows of both kinds.
ws="$("$host" model workspace "$lib" Topography 1.0.0.0 | sed -n 's/^workspace: \(.*\.mdb\) (.*/\1/p')"
[ -f "$ws" ] || fail "no model workspace: $ws"
sqlite3 "$ws" "INSERT INTO ROADS (CLASS) VALUES (1), (1), (2); INSERT INTO TOWNS (NAME) VALUES ('Bern'), ('Thun')"
while IFS= read -r line; do
  table="${line%%: *}" clause="${line#*: }"
  case "$table" in ROADS) want=2 ;; TOWNS) want=1 ;; *) want=none ;; esac
  got="$(sqlite3 "$ws" "SELECT count(*) FROM $table WHERE $clause")"
  [ "$got" = "$want" ] || fail "$table WHERE $clause selects $got rows, not $want"
done <<<"$where"

host_test_finish
