#!/usr/bin/env bash
# `dravhost gp run MagneticIsolines` on a fresh install: the libraries are
# registered into a hive of the test's own that also names the install
# folder (where the magnetic model file lies), then the tool draws isolines
# over the extent of a point shapefile and over a raster, and ogrinfo reads
# the contour lines back. A grid beyond the tool's limit is refused with the
# limit in the message. The magnetic calculator then computes the points'
# elements. No run leaves anything in the temporary folder.
#
#   isolines_test.sh <cmake> <build dir>
set -euo pipefail
source "$(dirname "$0")/host_test_env.sh"
host_test_install isolines "$1" "$2"
mkdir -p "$tmp/runs"
export TMPDIR="$tmp/runs"

# The installer's one value: where the product lies.
cat >"$ORVANE_REGISTRY" <<EOF
ORVANE-REGISTRY-HIVE 1
[HKEY_CLASSES_ROOT]
[HKEY_LOCAL_MACHINE]
[HKEY_LOCAL_MACHINE\\SOFTWARE]
[HKEY_LOCAL_MACHINE\\SOFTWARE\\DRAV]
"InstallDir" = "$tmp/prefix/"
[HKEY_CURRENT_USER]
END
EOF
host_test_register

fail() {
  echo "isolines_test: $*" >&2
  exit 1
}
expect() {  # expect <output> <text>
  grep -qF -- "$2" <<<"$1" || fail "missing from the output: $2
$1"
}
# The CONTOUR values of a contour output, one per line, sorted and unique.
levels() { ogrinfo -ro -al -q "$1" | sed -n 's/.*CONTOUR (Real) = //p' | awk '{print $1 + 0}' | sort -gu | tr '\n' ' '; }

# Three points spanning 400 by 200 km in UTM zone 33 north.
point() { printf '{"type": "Feature", "properties": {"NAME": "p"}, "geometry": {"type": "Point", "coordinates": [%s, %s]}}' "$1" "$2"; }
printf '{"type": "FeatureCollection", "features": [%s, %s, %s]}\n' "$(point 300000 4900000)" \
  "$(point 700000 5100000)" "$(point 500000 5000000)" >"$tmp/points.geojson"
ogr2ogr -q -f "ESRI Shapefile" -s_srs EPSG:32633 -a_srs EPSG:32633 "$tmp/points.shp" "$tmp/points.geojson"

out="$("$host" gp run --output-coordinate-system 32633 MagneticIsolines "$tmp/points.shp" "#" 0 Meters 6/1/2007 \
  "$tmp/declination.shp" "Declination(Decimal Degrees)" 5000 "#" "#" "2.2;2.35;2.5" 2>"$tmp/err")" ||
  fail "the run over points failed: $out $(cat "$tmp/err")"
for step in "1. Getting Input FeatureClass, Raster or Layer..." "2. Converting Raster to Point..." \
  "3. Adding WMM field to shapefile..." "4. Calculating the WMM values..." "5. Converting point to raster..." \
  "6. Creating the contours..." "  Finished." "Succeeded."; do
  expect "$out" "$step"
done
grep -q "MagneticIsolines: 100%" "$tmp/err" || fail "no progress line: $(cat "$tmp/err")"
[ "$(levels "$tmp/declination.shp")" = "2.2 2.35 2.5 " ] || fail "levels over points: $(levels "$tmp/declination.shp")"

# A raster of altitudes in kilometres over a degree near 45 N 10 E: every
# point is computed at its own cell's altitude, so the total intensity falls
# by thousands of nanotesla from west to east.
{
  printf 'ncols 20\nnrows 20\nxllcorner 10\nyllcorner 44.5\ncellsize 0.05\n'
  for r in $(seq 20); do seq 0 10 190 | tr '\n' ' '; echo; done
} >"$tmp/heights.asc"
gdal_translate -q -a_srs EPSG:4326 "$tmp/heights.asc" "$tmp/heights.tif"
out="$("$host" gp run --output-coordinate-system 4326 MagneticIsolines "$tmp/heights.tif" "#" 0 Kilometers 6/1/2007 \
  "$tmp/intensity.shp" "Total Intensity(nanoTesla)" 0.05 "#" 500 2>"$tmp/err")" ||
  fail "the run over a raster failed: $out $(cat "$tmp/err")"
expect "$out" "  Finished."
count=$(levels "$tmp/intensity.shp" | wc -w)
[ "$count" -ge 6 ] || fail "only $count levels over the raster: $(levels "$tmp/intensity.shp")"

# A cell size of 100 m over 400 by 200 km asks for 8,000,000 points.
if out="$("$host" gp run --output-coordinate-system 32633 MagneticIsolines "$tmp/points.shp" "#" 0 Meters 6/1/2007 \
  "$tmp/fine.shp" "Declination(Decimal Degrees)" 100 "#" 0.1 2>&1)"; then
  fail "a grid beyond the limit was drawn"
fi
expect "$out" "exceeds the limit of 1,000,000 points"
[ ! -e "$tmp/fine.shp" ] || fail "a refused run wrote its output"

# The magnetic calculator over the same points: a copy of the points with
# each point's declination (about 2 degrees east there in 2007) and total
# intensity.
out="$("$host" gp run MagneticCalculator "$tmp/points.shp" "#" Meters "0 Meters" 6/1/2007 "$tmp/elements.shp" DECL \
  "#" "#" "#" "#" "#" "#" TOTAL 2>"$tmp/err")" || fail "the calculator run failed: $out $(cat "$tmp/err")"
expect "$out" "Succeeded."
# The calculator's messages one a line: its sentence whole, no empty lines.
grep -qx "World Magnetic Model parameters defined for 6/1/2007 at altitude of 0 meters." <<<"$out" ||
  fail "the calculator's sentence is not one line: $out"
! grep -qx "" <<<"$out" || fail "the calculator printed empty lines: $out"
decl="$(ogrinfo -ro -al -q "$tmp/elements.shp" | sed -n 's/.*DECL (Real) = //p' | tr '\n' ' ')"
total="$(ogrinfo -ro -al -q "$tmp/elements.shp" | sed -n 's/.*TOTAL (Real) = //p' | tr '\n' ' ')"
[ "$(wc -w <<<"$decl")" = 3 ] && [ "$(wc -w <<<"$total")" = 3 ] || fail "not three computed points: $decl / $total"
for d in $decl; do awk -v d="$d" 'BEGIN { exit !(d > 1.5 && d < 3.5) }' || fail "declination $d not plausible"; done
for f in $total; do awk -v f="$f" 'BEGIN { exit !(f > 40000 && f < 50000) }' || fail "total intensity $f not plausible"; done

[ -z "$(ls -A "$tmp/runs")" ] || fail "runs left data behind: $(ls -A "$tmp/runs")"
echo "isolines_test: ok"
