#!/bin/bash
# dravhost gp: list the tools, run two of them from the terminal and let
# GDAL's readers judge the output; a run whose output exists fails and
# leaves it alone.
set -u
dravhost=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export ORVANE_REGISTRY=$dir/hive
fail() { echo "FAIL: $*"; exit 1; }

list=$("$dravhost" gp list) || fail "gp list exited with $?"
grep -qx 'Contour_sa(in_raster, out_polyline_features, contour_interval, {base_contour})' <<<"$list" ||
  fail "gp list does not show Contour_sa: $list"

out=$("$dravhost" gp run --output-coordinate-system 32633 CreateConstantRaster_sa "$dir/flat" 5 INTEGER 1 "0 0 10 10" 2>"$dir/err") ||
  fail "CreateConstantRaster_sa failed: $out $(cat "$dir/err")"
grep -q 'Succeeded.' <<<"$out" || fail "no success message: $out"
# Off a terminal the progress is one final line, no updates joined by
# carriage returns; "Executing:" comes first, before anything the tool says.
[ "$(cat "$dir/err")" = 'CreateConstantRaster_sa: 100%' ] || fail "progress off a terminal: $(cat -A "$dir/err")"
[ "$(head -n 1 <<<"$out")" = "Executing: CreateConstantRaster_sa $dir/flat 5 INTEGER 1 0 0 10 10" ] ||
  fail "the run did not start with its Executing line: $out"
# On a terminal the line is rewritten as the tool goes.
term="$(script -qec "'$dravhost' gp run --overwrite CreateConstantRaster_sa '$dir/flat' 5 INTEGER 1 '0 0 10 10'" /dev/null)" ||
  fail "the run on a terminal failed: $term"
grep -q $'\rCreateConstantRaster_sa: 100%' <<<"$term" || fail "no progress line on the terminal: $(cat -A <<<"$term")"
gdalinfo "$dir/flat.tif" | grep -q 'Size is 10, 10' || fail "gdalinfo does not read the raster"

"$dravhost" gp run RasterToPoint_conversion "$dir/flat.tif" "$dir/points" >/dev/null 2>&1 || fail "RasterToPoint failed"
ogrinfo -ro -so -al "$dir/points.shp" | grep -q 'Feature Count: 100' || fail "ogrinfo does not count 100 points"

before=$(stat -c %Y "$dir/points.shp")
if "$dravhost" gp run RasterToPoint_conversion "$dir/flat.tif" "$dir/points" >"$dir/out" 2>&1; then
  fail "a run over an existing output succeeded"
fi
grep -q 'already exists' "$dir/out" || fail "no message about the existing output: $(cat "$dir/out")"
# Both streams into one file: the lines in the order they were written.
executing=$(grep -n -m1 '^Executing' "$dir/out" | cut -d: -f1)
refused=$(grep -n -m1 'already exists' "$dir/out" | cut -d: -f1)
[ -n "$executing" ] && [ "$executing" -lt "$refused" ] || fail "the error came before its tool's start: $(cat "$dir/out")"
[ "$(stat -c %Y "$dir/points.shp")" = "$before" ] || fail "the existing output was touched"

# Parameters refused before the tool runs are a usage error (status 2), a
# failure of the run status 1.
status=0
"$dravhost" gp run NoSuchTool >"$dir/out" 2>&1 || status=$?
[ "$status" = 2 ] || fail "an unknown tool: status $status"
grep -q 'Tool NoSuchTool not found' "$dir/out" || fail "no message about the unknown tool"
status=0
"$dravhost" gp run Contour_sa "$dir/flat.tif" "$dir/lines" >"$dir/out" 2>&1 || status=$?
[ "$status" = 2 ] || fail "a missing parameter: status $status: $(cat "$dir/out")"
grep -q 'Missing value for the required parameter contour_interval' "$dir/out" &&
  grep -q 'it takes Contour_sa(in_raster, out_polyline_features, contour_interval, {base_contour})' "$dir/out" ||
  fail "a missing parameter is not named with the tool's usage: $(cat "$dir/out")"
status=0
"$dravhost" gp run Contour_sa "$dir/none.tif" "$dir/lines" 10 >"$dir/out" 2>&1 || status=$?
[ "$status" = 1 ] || fail "a run on an input that does not exist: status $status: $(cat "$dir/out")"
echo "dravhost gp: ok"
