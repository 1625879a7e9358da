#!/usr/bin/env bash
# `dravhost model ...` on a fresh install: a data model and a version made
# from a schema document with two feature classes and a table, its template
# workspace opened in later processes (built from the schema the first
# time, the local copy after, fetched from the library once the copy has
# gone), its datasets listed, the local copy read by GDAL, and schema
# documents and names that are refused without leaving anything stored.
#
#   models_test.sh <cmake> <build dir> <schema document>
set -euo pipefail
source "$(dirname "$0")/host_test_env.sh"
host_test_install models "$1" "$2"
export TEMP="$tmp/temp"
mkdir -p "$TEMP"
rows() { sqlite3 "$tmp/Library.mdb" "SELECT count(*) FROM $1"; }
host_test_register
"$host" library create "$tmp/Library.mdb" >/dev/null || fail "library create"

cp "$3" "$tmp/topography.xml"

expect 0 "model Topography version 2.1.0.5: schema topography.xml, 3 datasets" \
  "$host" model create "$tmp/Library.mdb" Topography 2.1.0.5 "$tmp/topography.xml"
expect 0 "  version 2.1.0.5: datasets ROADS, ROAD_NAMES, TOWNS" "$host" model list "$tmp/Library.mdb"
# The library named without its ending, as the other library commands take it.
expect 0 "  version 2.1.0.5: datasets ROADS, ROAD_NAMES, TOWNS" "$host" model list "$tmp/Library"
[ "$(rows CKB_FILE)" = 1 ] || fail "the schema document is not the library's one file"

local="$APPDATA/HALVEX/DRAV/Topography 2.1.0.5.mdb"
want_datasets="datasets: ROADS \(feature class\), ROAD_NAMES \(table\), TOWNS \(feature class\)"
out="$("$host" model workspace "$tmp/Library.mdb" Topography 2.1.0.5 2>&1)" || fail "workspace: $out"
grep -q "workspace: $local (built from the schema document and stored in the library)" <<<"$out" || fail "first open: $out"
grep -qE "$want_datasets" <<<"$out" || fail "first open lists: $out"
grep -q "library datasets: ROADS, ROAD_NAMES, TOWNS" <<<"$out" || fail "first open lists: $out"
[ "$(rows CKB_FILE)" = 2 ] || fail "the built workspace is not stored in the library"
[ "$(sqlite3 "$tmp/Library.mdb" "SELECT count(*) FROM CKB_DATAMODELVERSION WHERE WORKSPACEID IS NOT NULL")" = 1 ] ||
  fail "the version does not name its workspace file"
expect 0 "\(the local copy\)" "$host" model workspace "$tmp/Library.mdb" Topography 2.1.0.5
rm "$local"
expect 0 "\(fetched from the library\)" "$host" model workspace "$tmp/Library.mdb" Topography 2.1.0.5
expect 0 "$want_datasets" "$host" model workspace "$tmp/Library.mdb" Topography 2.1.0.5
[ "$(rows CKB_FILE)" = 2 ] || fail "fetching the workspace stored another file"

layers="$(ogrinfo -ro -q "$local" 2>/dev/null | sed 's/^[0-9]*: //; s/ (.*//' | sort | tr '\n' ' ')"
[ "$layers" = "ROADS ROAD_NAMES TOWNS " ] || fail "GDAL lists: $layers"

# Refused input leaves the library as it was and nothing in the per-user folder.
printf '<WorkspaceDocument version="1"><Table name="T">' >"$tmp/broken.xml"
cat >"$tmp/nodomain.xml" <<'XML'
<WorkspaceDocument version="1"><Table name="T"><Fields>
  <Field name="OBJECTID" type="OID"/><Field name="C" type="Integer" domain="Nowhere"/>
</Fields></Table></WorkspaceDocument>
XML
before="$(rows CKB_DATAMODEL) $(rows CKB_DATAMODELVERSION) $(rows CKB_FILE) $(rows CKB_DATASET)"
expect 1 "schema document is refused.*broken.xml" "$host" model create "$tmp/Library.mdb" Broken 1.0.0.0 "$tmp/broken.xml"
expect 1 "Nowhere" "$host" model create "$tmp/Library.mdb" Broken 1.0.0.0 "$tmp/nodomain.xml"
expect 1 "cannot name a file in the per-user folder" \
  "$host" model create "$tmp/Library.mdb" "../../Escape" 1.0.0.0 "$tmp/topography.xml"
expect 1 "has a version 2.1.0.5 already" "$host" model create "$tmp/Library.mdb" Topography 2.1.0.5 "$tmp/topography.xml"
after="$(rows CKB_DATAMODEL) $(rows CKB_DATAMODELVERSION) $(rows CKB_FILE) $(rows CKB_DATASET)"
[ "$before" = "$after" ] || fail "refused input changed the library: $before -> $after"
[ "$(ls "$APPDATA/HALVEX/DRAV" | grep -v '^DRAVInfo' | grep -c '\.mdb$')" = 1 ] || fail "refused input left files: $(ls "$APPDATA/HALVEX/DRAV")"
[ -z "$(ls -A "$TEMP" | grep -v '^DRAV' || true)" ] || fail "temporary files left: $(ls -A "$TEMP")"
[ ! -e "$tmp/Escape 1.0.0.0.mdb" ] || fail "a file escaped the per-user folder"
expect 2 "usage" "$host" model create "$tmp/Library.mdb" Topography
expect 2 "is no version" "$host" model workspace "$tmp/Library.mdb" Topography 2.1
expect 1 "has no model Nowhere" "$host" model workspace "$tmp/Library.mdb" Nowhere 1.0.0.0

host_test_finish
