#!/usr/bin/env bash
# `dravhost mapping` and `dravhost registry` at a terminal on a fresh
# install: keys mapped for two versions of a data model, resolved against a
# production database whose current version decides what a key opens, the
# versions the production database supports, and the answers to mistakes.
#
#   mapping_test.sh <cmake> <build dir>
set -euo pipefail
source "$(dirname "$0")/host_test_env.sh"
host_test_install mapping "$1" "$2"
host_test_register
"$host" library create "$tmp/Library.mdb" >/dev/null || fail "library create"
"$host" database create "$tmp/Production.mdb" >/dev/null || fail "database create"
cat >"$tmp/schema.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<WorkspaceDocument version="1">
  <Table name="ROAD_NAMES">
    <Fields>
      <Field name="OBJECTID" type="OID"/>
      <Field name="NAME" type="String" length="60"/>
    </Fields>
  </Table>
</WorkspaceDocument>
XML
"$host" model create "$tmp/Library.mdb" Topography 1.0.0.0 "$tmp/schema.xml" >/dev/null || fail "model 1.0.0.0"
"$host" model create "$tmp/Library.mdb" Topography 2.0.0.0 "$tmp/schema.xml" >/dev/null || fail "model 2.0.0.0"

lib="$tmp/Library.mdb"
prod="$tmp/Production.mdb"
k1="{0C1D2E3F-4A5B-4C6D-8E7F-901234567801}"
k2="{0C1D2E3F-4A5B-4C6D-8E7F-901234567802}"
# Tables the production database has: each version of the model gives the
# key another one.
expect 0 "mapped $k1 to CDR_DATAMODELVERSION \(table\) for Topography 1.0.0.0" \
  "$host" mapping map "$lib" Topography 1.0.0.0 "$k1" CDR_DATAMODELVERSION table
expect 0 "mapped $k1 to CDR_MAINTAINEDINSTANCE" \
  "$host" mapping map "$lib" Topography 2.0.0.0 "$k1" CDR_MAINTAINEDINSTANCE table
expect 0 "mapped $k2 to ROADS \(featureclass\)" "$host" mapping map "$lib" Topography 2.0.0.0 "$k2" ROADS featureclass
expect 0 "mapped" "$host" mapping map "$lib" Topography 2.0.0.0 "$k2" NAME field string
[ "$(sqlite3 "$lib" "SELECT count(*) FROM ML_ENTRY")" = 4 ] || fail "ML_ENTRY holds other than 4 entries"

# No current version: nothing is mapped.
expect 1 "$k1: not mapped" "$host" mapping resolve "$lib" "$prod" "$k1"
expect 0 "current model version: Topography 1.0.0.0" "$host" registry current "$lib" "$prod" Topography 1.0.0.0
expect 0 "opened table CDR_DATAMODELVERSION \(0 rows\)" "$host" mapping resolve "$lib" "$prod" "$k1"
expect 0 "^supported: Topography 1.0.0.0" "$host" registry support "$lib" "$prod" Topography 1.0.0.0
expect 0 "supported already" "$host" registry support "$lib" "$prod" Topography 1.0.0.0
expect 0 "opened table CDR_DATAMODELVERSION \(1 rows\)" "$host" mapping resolve "$lib" "$prod" "$k1"
expect 1 "$k2: not mapped" "$host" mapping resolve "$lib" "$prod" "$k2"

# Another current version: the key opens what that version maps it to.
expect 0 "current model version: Topography 2.0.0.0" "$host" registry current "$lib" "$prod" Topography 2.0.0.0
expect 0 "$k1: CDR_MAINTAINEDINSTANCE" "$host" mapping resolve "$lib" "$prod" "$k1"
expect 1 "no table or feature class NAME in the production database" "$host" mapping resolve "$lib" "$prod" "$k2"
out="$("$host" registry list "$lib" "$prod")" || fail "registry list"
[ "$out" = "current model version: Topography 2.0.0.0
supported: Topography 1.0.0.0" ] || fail "registry list printed: $out"

# Mistakes.
expect 2 "'A::B::C::D' is no instance path" "$host" registry maintain "$lib" "$prod" "A::B::C::D"
# A catalog instance the production database maintains, end to end.
for p in A A::B A::B::C A::B::C::D A::B::C::D::E; do
  "$host" catalog add "$lib" "$p" >/dev/null || fail "catalog add $p"
done
expect 0 "^maintained: A::B::C::D::E \\(populated\\)$" "$host" registry maintain "$lib" "$prod" "A::B::C::D::E" populated
expect 0 "^maintained: A::B::C::D::E \\(populated\\)$" "$host" registry list "$lib" "$prod"
# Once: a second record of the instance is refused, and none is added.
expect 1 "A::B::C::D::E is maintained already" "$host" registry maintain "$lib" "$prod" "A::B::C::D::E"
[ "$("$host" registry list "$lib" "$prod" | grep -c '^maintained: A::B::C::D::E')" = 1 ] ||
  fail "a second record of A::B::C::D::E: $("$host" registry list "$lib" "$prod")"
expect 1 "the catalog has no instance A::B::C::D::F" "$host" registry maintain "$lib" "$prod" "A::B::C::D::F"
expect 2 "'K1' is no key" "$host" mapping resolve "$lib" "$prod" "K1"
expect 1 "has no version 3.0.0.0 of a data model Topography" \
  "$host" mapping map "$lib" Topography 3.0.0.0 "$k1" X table
expect 2 "usage" "$host" mapping map "$lib" Topography 1.0 "$k1" X table
expect 2 "usage" "$host" mapping map "$lib" Topography 1.0.0.0 "$k1" X view
expect 1 "does not exist" "$host" registry list "$tmp/Nowhere.mdb" "$prod"

host_test_finish
