#!/usr/bin/env bash
# `dravhost catalog ...` at a terminal on a fresh install: a catalog of a
# solution, a class, series, products and instances built in a new product
# library, each command in a process of its own; the class's four datasets
# seen by ogrinfo and its template's "PNCLASS" stream by python3-olefile;
# lookups, copies, a rename, deletions with and without what is below;
# class versions, entry types, masking rules, permissions and links; and
# areas of interest from WKT and GeoJSON, seen by ogrinfo; and the answers
# to mistakes, each of which leaves the catalog as it was.
#
#   catalog_test.sh <cmake> <build dir>
set -euo pipefail
source "$(dirname "$0")/host_test_env.sh"
host_test_install catalog "$1" "$2"
host_test_register
lib="$tmp/Library.mdb"
"$host" library create "$lib" >/dev/null || fail "library create"

expect 0 "^added solution Maps " "$host" catalog add "$lib" Maps "maps of the region"
expect 0 "^added class Maps::Topo " "$host" catalog add "$lib" Maps::Topo
expect 0 "^added series Maps::Topo::T50 " "$host" catalog add "$lib" Maps::Topo::T50
for p in 2531 2532; do
  expect 0 "^added product Maps::Topo::T50::$p " "$host" catalog add "$lib" "Maps::Topo::T50::$p"
  expect 0 "^added instance Maps::Topo::T50::$p::Ed1 " "$host" catalog add "$lib" "Maps::Topo::T50::$p::Ed1"
done

tree="$("$host" catalog tree "$lib")" ||
  fail "catalog tree: $tree"
expected="solution Maps
  class Topo
    series T50
      product 2531
        instance Ed1
      product 2532
        instance Ed1"
[ "$tree" = "$expected" ] || fail "catalog tree: $tree"
expect 0 "^      product 2531  \(1 below\)$" "$host" catalog tree "$lib" Maps 3
expect 0 "^instance Maps::Topo::T50::2531::Ed1$" "$host" catalog find "$lib" Maps::Topo::T50::2531::Ed1
expect 0 "^  description maps of the region$" "$host" catalog find "$lib" Maps

# The class's datasets, as other software sees them.
if command -v ogrinfo >/dev/null 2>&1; then
  layers="$(ogrinfo -ro -q "$lib" 2>&1)" || fail "ogrinfo: $layers"
  for suffix in SERIES PRODUCT INSTANCE AOI; do
    grep -qi "PCAT_Topo_$suffix" <<<"$layers" || fail "ogrinfo lacks PCAT_Topo_$suffix: $layers"
  done
else
  host_test_missing "ogrinfo is not installed"
fi

# The class's template map document, made by the Store that added the
# class, holds its catalog path.
found="$("$host" catalog find "$lib" Maps::Topo)" || fail "catalog find Maps::Topo: $found"
template="$(sed -n 's/^  template \({[^}]*}\) Topo\.mxd$/\1/p' <<<"$found")"
if [ -z "$template" ]; then
  fail "no template map document Topo.mxd: $found"
elif py="$(for p in /usr/bin/python3 python3; do "$p" -c "import olefile" 2>/dev/null && { echo "$p"; break; }; done)" &&
  [ -n "$py" ]; then
  # The system's own python3 sees Debian's olefile module; one earlier on
  # the search path (a version manager's) may not.
  "$host" file get "$lib" "$template" "$tmp/template" >/dev/null || fail "file get Topo.mxd"
  stream="$("$py" - "$tmp/template/Topo.mxd" <<'PY'
import sys, olefile
with olefile.OleFileIO(sys.argv[1]) as f:
    data = f.openstream("PNCLASS").read()
for codec in ("utf-16-le", "utf-8"):
    try:
        print(data.decode(codec).rstrip("\x00"))
        break
    except UnicodeDecodeError:
        pass
PY
)" || fail "the template has no PNCLASS stream"
  grep -q "Maps::Topo" <<<"$stream" || fail "PNCLASS holds '$stream', not the class's path"
else
  host_test_missing "python3-olefile is not installed"
fi

# A find writes nothing, also on entries whose map documents were never
# made (as in a library of an earlier version): the file stays as it was.
sqlite3 "$lib" "UPDATE PCAT_Topo_PRODUCT SET MXDID = NULL WHERE NAME = '2532'" ||
  fail "the product's map document cannot be cleared"
before="$(md5sum <"$lib")"
for _ in 1 2 3; do
  found="$("$host" catalog find "$lib" Maps::Topo::T50::2532)" || fail "catalog find Maps::Topo::T50::2532: $found"
  grep -q "map document" <<<"$found" && fail "find shows a map document it would have had to make: $found"
done
[ "$(md5sum <"$lib")" = "$before" ] || fail "catalog find wrote to the library"

# Copies and a rename.
expect 0 "^copied Maps::Topo::T50::2532::Ed1 to Maps::Topo::T50::2532::Ed2$" \
  "$host" catalog copy "$lib" Maps::Topo::T50::2532::Ed1 Ed2
expect 0 "^renamed Maps::Topo::T50::2532::Ed2 to Maps::Topo::T50::2532::Ed3$" \
  "$host" catalog rename "$lib" Maps::Topo::T50::2532::Ed2 Ed3
expect 1 "no entry Maps::Topo::T50::2532::Ed2" "$host" catalog find "$lib" Maps::Topo::T50::2532::Ed2
expect 1 "has entries below it" "$host" catalog rename "$lib" Maps::Topo::T50::2532 2533

# Deletions: refused while something is below, unless asked for; the
# grants on what is deleted go with it.
expect 0 "^granted read on Maps::Topo::T50::2531::Ed1 to [^\\\\]+\\\\surveyor$" \
  "$host" catalog permission grant "$lib" surveyor Maps::Topo::T50::2531::Ed1 read
expect 1 "cannot be deleted" "$host" catalog delete "$lib" Maps::Topo::T50::2531
expect 0 "^instance Maps::Topo::T50::2531::Ed1$" "$host" catalog find "$lib" Maps::Topo::T50::2531::Ed1
expect 0 "^deleted product Maps::Topo::T50::2531 with everything below it$" \
  "$host" catalog delete "$lib" Maps::Topo::T50::2531 --descendants
expect 1 "no entry Maps::Topo::T50::2531" "$host" catalog find "$lib" Maps::Topo::T50::2531::Ed1
expect 0 "^0 permission\\(s\\)$" "$host" catalog permission list "$lib" surveyor

# Names: a duplicate and a name the rules refuse change nothing.
expect 1 "cannot be made" "$host" catalog add "$lib" Maps::Topo::T50::2532::Ed1
expect 1 "no valid class name" "$host" catalog add "$lib" "Maps::To po"
expect 0 "^      product 2532$" "$host" catalog tree "$lib"

# Class versions, entry types, masking rules.
expect 0 "^added class version 1.0.0.0 of Maps::Topo$" "$host" catalog class-version add "$lib" Maps::Topo 1.0.0.0 first
expect 0 "^class version 1.0.0.0 first$" "$host" catalog class-version list "$lib" Maps::Topo
expect 0 "^added entry type Sheet \\(product\\) " "$host" catalog entry-type add "$lib" Maps::Topo 1.0.0.0 product Sheet
expect 0 "^entry type Sheet \\(product\\)$" "$host" catalog entry-type list "$lib" Maps::Topo 1.0.0.0
expect 0 "^added masking rule Roads " "$host" catalog masking-rule add "$lib" Maps::Topo 1.0.0.0 Roads roads masks 2.5
expect 0 "^masking rule Roads: roads to masks, margin 2.5$" "$host" catalog masking-rule list "$lib" Maps::Topo 1.0.0.0
expect 1 "no class version 9.0.0.0" "$host" catalog entry-type list "$lib" Maps::Topo 9.0.0.0
# What commands name by its numbers or name is taken once: a second one
# could not be told from the first. Each refusal stores nothing.
expect 1 "Maps::Topo has a class version 1.0.0.0 already" "$host" catalog class-version add "$lib" Maps::Topo 1.0.0.0
expect 1 "has an entry type Sheet already" "$host" catalog entry-type add "$lib" Maps::Topo 1.0.0.0 series sheet
expect 1 "has a masking rule Roads already" "$host" catalog masking-rule add "$lib" Maps::Topo 1.0.0.0 ROADS r m 1
for table in PCAT_CLASSVERSION PCAT_ENTRYTYPE MT_MASKINGRULE; do
  [ "$(sqlite3 "$lib" "SELECT count(*) FROM $table")" = 1 ] || fail "a refused duplicate reached $table"
done
expect 0 "^deleted masking rule Roads " "$host" catalog masking-rule delete "$lib" Maps::Topo 1.0.0.0 Roads
expect 0 "^deleted entry type Sheet " "$host" catalog entry-type delete "$lib" Maps::Topo 1.0.0.0 Sheet
expect 0 "^0 entry type\\(s\\)$" "$host" catalog entry-type list "$lib" Maps::Topo 1.0.0.0

# Permissions of a login on an entry: a login alone is the library user of
# that login in the library's domain, which the current-user match finds.
login='[^\\]+\\cartographer'
expect 0 "^added library user $login$" "$host" catalog permission grant "$lib" cartographer Maps::Topo read
expect 0 "^permission $login Maps::Topo read$" "$host" catalog permission list "$lib" cartographer
expect 0 "^granted edit on Maps::Topo to $login$" "$host" catalog permission grant "$lib" cartographer Maps::Topo edit
expect 0 "^1 permission\\(s\\)$" "$host" catalog permission list "$lib" cartographer
expect 0 "^revoked the permission of $login on Maps::Topo$" \
  "$host" catalog permission revoke "$lib" cartographer Maps::Topo
expect 0 "^granted read on Maps::Topo to CORP\\\\ann$" "$host" catalog permission grant "$lib" 'CORP\ann' Maps::Topo read
expect 0 "^0 permission\\(s\\)$" "$host" catalog permission list "$lib" cartographer
expect 2 "'admin' is no permission \(create, edit or read\)" "$host" catalog permission grant "$lib" cartographer Maps::Topo admin

# A library file linked to a product.
printf 'notes' >"$tmp/notes.txt"
note="$("$host" file add "$lib" "$tmp/notes.txt" | sed -n 's/^file \({[^}]*}\) .*/\1/p')"
expect 0 "^linked file $note \\(notes.txt\\) to Maps::Topo::T50::2532$" \
  "$host" catalog link file "$lib" Maps::Topo::T50::2532 "$note"
# A second link of the same file is the library's to take, and said so.
expect 0 "^linked file $note \\(notes.txt\\) to Maps::Topo::T50::2532 again: Maps::Topo::T50::2532 links it 2 times now" \
  "$host" catalog link file "$lib" Maps::Topo::T50::2532 "$note"
expect 1 "no file {00000000-0000-0000-0000-000000000000}" \
  "$host" catalog link file "$lib" Maps::Topo::T50::2532 "{00000000-0000-0000-0000-000000000000}"

# A class deleted with what is below it takes its versions' entry types
# and masking rules along.
expect 0 "^added class Maps::Old " "$host" catalog add "$lib" Maps::Old
expect 0 "^added class version " "$host" catalog class-version add "$lib" Maps::Old 1.0.0.0
expect 0 "^added entry type " "$host" catalog entry-type add "$lib" Maps::Old 1.0.0.0 series Sheet
expect 0 "^added masking rule " "$host" catalog masking-rule add "$lib" Maps::Old 1.0.0.0 Rivers rivers masks 1
expect 0 "^deleted class Maps::Old with everything below it$" "$host" catalog delete "$lib" Maps::Old --descendants
for table in PCAT_ENTRYTYPE MT_MASKINGRULE; do
  left="$(sqlite3 "$lib" "SELECT count(*) FROM $table")"
  [ "$left" = 0 ] || fail "$left rows of $table outlived their class"
done

# Failed commands leave the library as it was, table for table: a grant on
# a path that is not there records no user, and a grant to a login and a
# copy under a name too long to be stored are undone whole (the file store's
# copies of the templates, the user, the permission).
dump() { sqlite3 "$lib" .dump; }
before="$(dump)"
expect 1 "no entry Maps::Nope" "$host" catalog permission grant "$lib" bob Maps::Nope read
long="$(printf 'x%.0s' $(seq 10240))"
expect 1 "cannot be stored" "$host" catalog permission grant "$lib" "$long" Maps::Topo read
expect 1 "cannot be stored" "$host" catalog copy "$lib" Maps::Topo::T50::2532::Ed1 "$long"
[ "$(dump)" = "$before" ] || fail "a failed command changed the library: $(diff <(echo "$before") <(dump) | head -20)"
expect 1 "no user" "$host" catalog permission list "$lib" bob

# A class stored twice under one name (two writers of an earlier release
# that raced on it): the tree still lists the solution and names the
# twins, and each goes with a delete of its path.
expect 0 "^added class Maps::Twin " "$host" catalog add "$lib" Maps::Twin
columns="$(sqlite3 "$lib" "SELECT group_concat(name, ', ') FROM pragma_table_info('PCAT_PRODUCTCLASS')
  WHERE name NOT IN ('OBJECTID', 'GFID')")"
sqlite3 "$lib" "INSERT INTO PCAT_PRODUCTCLASS (GFID, $columns) SELECT '{0000AAAA-0000-0000-0000-000000000001}',
  $columns FROM PCAT_PRODUCTCLASS WHERE NAME = 'Twin'"
expect 0 "^  class Twin$" "$host" catalog tree "$lib" Maps 1
expect 0 "2 class entries are named Maps::Twin" "$host" catalog tree "$lib" Maps 1
expect 0 "^deleted class Maps::Twin$" "$host" catalog delete "$lib" Maps::Twin
expect 0 "^class Maps::Twin$" "$host" catalog find "$lib" Maps::Twin
expect 0 "^deleted class Maps::Twin$" "$host" catalog delete "$lib" Maps::Twin
expect 1 "no entry Maps::Twin" "$host" catalog find "$lib" Maps::Twin

expect 0 "^managers: " "$host" catalog info "$lib"
expect 2 "'files' is not understood \(file, dataset or model-version\)" "$host" catalog link files "$lib" Maps x
expect 2 "'Maps::::Topo' is no catalog path" "$host" catalog find "$lib" "Maps::::Topo"

# Areas of interest of an instance: one in WGS 1984, one in the class's
# own spatial reference (said so), one from GeoJSON that crosses itself
# (made simple); each command in a process of its own, read by ogrinfo.
inst=Maps::Topo::T50::2532::Ed1
expect 0 "^added aoi $inst::North " "$host" catalog aoi add "$lib" "$inst::North" \
  --wkt "POLYGON((10 50,10.1 50,10.1 50.1,10 50.1,10 50))" --srs 4326
expect 0 "taken in the class's own" "$host" catalog aoi add "$lib" "$inst::South" \
  --wkt "POLYGON((10 49,10.1 49,10.1 49.1,10 49.1,10 49))"
printf '{"type":"Polygon","coordinates":[[[11,50],[11,50.1],[11.1,50.1],[11.1,50],[10.99,50.05],[11,50]]]}' \
  >"$tmp/cross.json"
expect 0 "^added aoi $inst::Cross " "$host" catalog aoi add "$lib" "$inst::Cross" --geojson "$tmp/cross.json"
expect 0 "^aoi North  area 0.01 square degrees  extent 10 50 10.1 50.1 degrees$" "$host" catalog aoi list "$lib" "$inst"
listed="$("$host" catalog aoi list "$lib" "$inst" | grep -c '^aoi ')" || fail "catalog aoi list: $listed"
[ "$listed" = 3 ] || fail "catalog aoi list: $listed areas of interest"
if command -v ogrinfo >/dev/null; then
  seen="$(ogrinfo -ro -q "$lib" PCAT_Topo_AOI | grep -c 'POLYGON')" || fail "ogrinfo PCAT_Topo_AOI"
  [ "$seen" = 3 ] || fail "ogrinfo shows $seen polygons in PCAT_Topo_AOI"
fi
# GDAL's GeoPackage validator, where installed (python3-gdal), on a copy
# under the extension it asks for.
validator=/usr/lib/python3/dist-packages/osgeo_utils/samples/validate_gpkg.py
if [ -f "$validator" ] && /usr/bin/python3 -c 'import osgeo' 2>/dev/null; then
  cp "$lib" "$tmp/Library.gpkg"
  checked="$(/usr/bin/python3 "$validator" "$tmp/Library.gpkg" 2>&1)" || fail "validate_gpkg: $checked"
fi
expect 1 "no valid WKT" "$host" catalog aoi add "$lib" "$inst::Bad" --wkt "POLYGON((1 2"
expect 1 "cannot be made" "$host" catalog aoi add "$lib" "$inst::Line" --wkt "LINESTRING(10 50,11 51)" --srs 4326
expect 2 "aoi: --wkt or --geojson is missing" "$host" catalog aoi add "$lib" "$inst::None"
# Shapes outside their coordinate system, and one without an outer ring,
# are refused with the reason.
while IFS='|' read -r name srs wkt why; do
  expect 1 "$why" "$host" catalog aoi add "$lib" "$inst::$name" --wkt "$wkt" --srs "$srs"
done <<'CASES'
Huge|4326|POLYGON((10 50,1e309 50,11 51,10 50))|the point \(inf 50\) has a coordinate that is no finite number
Far|4326|POLYGON((10 50,1e308 50,11 51,10 50))|the point \(1e\+308 50\) lies outside the range of WGS 84 \(longitude -180 to 180, latitude -90 to 90\)
East|4326|POLYGON((10 50,200 50,11 51,10 50))|the point \(200 50\) lies outside the range of WGS 84
Polar|4326|POLYGON((10 50,11 100,11 51,10 50))|the point \(11 100\) lies outside the range of WGS 84
Zone|32632|POLYGON((500000 5500000,-30000000 5500000,500000 5600000,500000 5500000))|the point \(-30000000 5500000\) lies outside the range of WGS 84 / UTM zone 32N: no place on the earth lies there
Bow|4326|POLYGON((10 50,11 51,11 50,10 51,10 50))|the polygon crosses itself \(Self-intersection\[10.5 50.5\]\), and none of its rings is an outer ring
CASES
[ "$("$host" catalog aoi list "$lib" "$inst" | grep -c '^aoi ')" = 3 ] || fail "a refused shape was stored"
expect 1 "has areas of interest" "$host" catalog delete "$lib" "$inst"
expect 0 "^deleted aoi $inst::South$" "$host" catalog aoi delete "$lib" "$inst::South"
expect 1 "no entry $inst::South" "$host" catalog find "$lib" "$inst::South"
listed="$("$host" catalog aoi list "$lib" "$inst" | grep -c '^aoi ')" || fail "catalog aoi list: $listed"
[ "$listed" = 2 ] || fail "catalog aoi list after a deletion: $listed areas of interest"

host_test_finish
