#!/usr/bin/env bash
# dravhost's help and its answers to mistaken command lines: help asked for
# is on standard output with status 0, for every command the overview
# lists; a mistake gets status 2, nothing on standard output, and a line on
# standard error that names the wrong or missing word. No install and no
# registered library are needed. A damaged registry hive is named.
#
#   help_test.sh <dravhost> <dravregsvr>
set -uo pipefail
host="$1"
regsvr="$2"
tmp="$(mktemp -d "${TMPDIR:-/tmp}/dravhost-help-XXXXXX")"
trap 'rm -rf "$tmp"' EXIT
export ORVANE_REGISTRY="$tmp/registry.hive" APPDATA="$tmp/appdata"
failures=0
fail() { echo "help_test: $*" >&2; failures=$((failures + 1)); }

# run <args...>: sets status, out and err.
run() {
  status=0
  "$host" "$@" >"$tmp/out" 2>"$tmp/err" || status=$?
  out="$(cat "$tmp/out")"
  err="$(cat "$tmp/err")"
}

# Help asked for: status 0, on standard output, nothing on standard error.
while IFS='|' read -r args want; do
  read -ra words <<<"$args"
  run "${words[@]}"
  [ "$status" -eq 0 ] || fail "dravhost $args: status $status"
  [ -z "$err" ] || fail "dravhost $args: wrote to standard error: $err"
  grep -qF -- "$want" <<<"$out" || fail "dravhost $args: no '$want' in: $out"
done <<'CASES'
--help|dravhost model workspace LIBRARY MODEL VERSION
help|dravhost gp run [--overwrite] [--output-coordinate-system CS] TOOL [ARGS...]
-h|dravhost mapping resolve LIBRARY PRODUCTION KEY
gp --help|--output-coordinate-system CS   the coordinate system
help gp|"#" leaves an optional one out
file checkin --help|the old contents are not kept
help location|LON -180 to 180 and LAT -90 to 90
help location|--utm UTM         EASTING,NORTHING,ZONE,BAND in metres              --utm 606940,5567504,32,U
help model|<Field name="SHAPE" type="Geometry" geometryType="Polyline" wkid="4326"/>
help convert|conversion 10 1 2 12 feet to inches
help round|in the form `dravhost help convert` shows
help symbol|Line widths and marker sizes are in points
help catalog|MARGIN is a distance in metres, 0 or more
--help|A command line that does not fit its usage has status 2, a failure of the work status 1.
CASES

# Every command of the overview has a help of its own.
commands="$("$host" --help | sed -n 's/^  dravhost \([a-z]*\).*/\1/p' | sort -u)"
[ "$(wc -l <<<"$commands")" -ge 15 ] || fail "the overview lists too few commands: $commands"
for c in $commands; do
  run help "$c"
  [ "$status" -eq 0 ] && grep -q "^  dravhost $c" <<<"$out" || fail "dravhost help $c: status $status: $out$err"
done

# Mistakes: status 2, nothing on standard output, the mistake named first.
while IFS='|' read -r args want; do
  read -ra words <<<"$args"
  run "${words[@]}"
  [ "$status" -eq 2 ] || fail "dravhost $args: status $status, expected 2"
  [ -z "$out" ] || fail "dravhost $args: wrote to standard output: $out"
  [ "$(head -n 1 <<<"$err")" = "$want" ] || fail "dravhost $args: first line '$(head -n 1 <<<"$err")', expected '$want'"
  grep -q "^usage" <<<"$err" || fail "dravhost $args: no usage after the mistake: $err"
done <<'CASES'
|dravhost: no command given
frobnicate|dravhost: unknown command 'frobnicate'
file|dravhost: file: a command is missing
file frobnicate L|dravhost: file: unknown command 'frobnicate'
file add L|dravhost: file: add: PATH is missing
file add L P Q|dravhost: file: add: unexpected 'Q'
datums x|dravhost: datums: unexpected 'x'
gp run|dravhost: gp: run: TOOL is missing
gp run --bogus Tool|dravhost: gp: run: unknown option '--bogus'
storeddb open L ID F --bogus|dravhost: storeddb: open: unknown option '--bogus'
storeddb open L ID F --password --checkout --bogus|dravhost: storeddb: open: unknown option '--bogus'
model create L M 1.x S.xml|dravhost: model: create: '1.x' is no version (four numbers such as 1.0.0.0)
server grant D LOGIN all|dravhost: server: grant: 'all' is no permission (none, read or write)
help frobnicate|dravhost: help: unknown command 'frobnicate'
location --point 200 100|dravhost: location: longitude 200 is outside -180 to 180
location --point 10 -90.5|dravhost: location: latitude -90.5 is outside -90 to 90
location --point 10 north|dravhost: location: 'north' is no number
location --point 1e309 0|dravhost: location: '1e309' is no number
location --point 1 2 --dms 0501500.00N/0103000.00E|dravhost: location: give only one of --point, --dms, --utm or --mgrs
file checkin L {3F2504E0-4F89-11D3-9A0C-0305E82C3301} 1.0|dravhost: file: checkin: '1.0' is no version (four numbers such as 1.0.0.0)
file get L notaguid F|dravhost: file: get: 'notaguid' is no ID (a GUID in braces such as {3F2504E0-4F89-11D3-9A0C-0305E82C3301})
catalog class-version add L S::C 2.0|dravhost: catalog: class-version: '2.0' is no version (four numbers such as 1.0.0.0)
catalog tree L S::C x|dravhost: catalog: tree: 'x' is no depth (a whole number from 1 to 6)
catalog add L A::B::C::D::E::F::G|dravhost: catalog: add: 'A::B::C::D::E::F::G' is too deep: a catalog path has at most 6 names (solution::class::series::product::instance::aoi)
catalog add L A::B::C::D::E::F|dravhost: catalog: add: 'A::B::C::D::E::F' is the path of an area of interest: those are made by catalog aoi add
catalog masking-rule add L S::C 1.0.0.0 R in out -1|dravhost: catalog: masking-rule: '-1' is no margin (a distance in metres, 0 or more, such as 2.5)
catalog masking-rule add L S::C 1.0.0.0 R in out 0x10|dravhost: catalog: masking-rule: '0x10' is no margin (a distance in metres, 0 or more, such as 2.5)
catalog aoi add L S::C::R::P::I::A --wkt X --srs 4294971622|dravhost: catalog: aoi: '4294971622' is no EPSG code (a whole number such as 4326)
catalog aoi add L S::C::R::P::I::A --wkt X --geojson Y|dravhost: catalog: aoi: give only one of --wkt or --geojson
catalog aoi list L S::C|dravhost: catalog: aoi: 'S::C' is no instance path (SOLUTION::CLASS::SERIES::PRODUCT::INSTANCE)
mapping map L M 1.0.0.0 nokey N table|dravhost: mapping: map: 'nokey' is no key (a GUID in braces such as {3F2504E0-4F89-11D3-9A0C-0305E82C3301})
convert abc --factor 2|dravhost: convert: 'abc' is no number
connection create y.conn --server S --user drav|dravhost: connection: create: --database is missing
connection create y.conn --server S --port abc --database D --user U|dravhost: connection: create: 'abc' is no port (a whole number from 1 to 65535)
storeddb open L {3F2504E0-4F89-11D3-9A0C-0305E82C3301} F --checkout --checkout|dravhost: storeddb: open: '--checkout' is given twice
CASES
# Words of their own with blanks: a location text of another form than the
# one asked for is refused with the form it needs.
run location --utm "32U 535000 5567000"
[ "$status" -eq 2 ] && [ "$(head -n 1 <<<"$err")" = "dravhost: location: '32U 535000 5567000' is no UTM text (EASTING,NORTHING,ZONE,BAND in metres, such as 606940,5567504,32,U)" ] ||
  fail "location --utm in another form: status $status: $err"
run location --dms "50 15 00N 10 30 00E"
[ "$status" -eq 2 ] && [ "$(head -n 1 <<<"$err")" = "dravhost: location: '50 15 00N 10 30 00E' is no DMS text (DDDMMSS.SSH/DDDMMSS.SSH, latitude first, such as 0501500.00N/0103000.00E for 50 15 00 N 10 30 00 E)" ] ||
  fail "location --dms in another form: status $status: $err"

# An empty model name cannot name the model's files: refused before any work.
run model create L "" 1.0.0.0 S.xml
[ "$status" -eq 2 ] && [ "$(head -n 1 <<<"$err")" = "dravhost: model: create: a model's name is empty: name the model" ] ||
  fail "model create with an empty name: status $status: $err"

# Options in any order; a connection file is written with its port, and a
# port that is none is refused before anything is written.
run connection create "$tmp/a.conn" --user U --port 6543 --database D --server S
[ "$status" -eq 0 ] && grep -qx "port=6543" "$tmp/a.conn" || fail "connection create: status $status: $out$err"
run connection create "$tmp/b.conn" --server S --port 0 --database D --user U
[ "$status" -eq 2 ] && [ ! -e "$tmp/b.conn" ] || fail "connection create with port 0: status $status: $err"

# dravregsvr the same way; a mistake there has status 1.
status=0
"$regsvr" --help >"$tmp/out" 2>"$tmp/err" || status=$?
[ "$status" -eq 0 ] && grep -q "^usage: dravregsvr" "$tmp/out" && [ ! -s "$tmp/err" ] ||
  fail "dravregsvr --help: status $status: $(cat "$tmp/out" "$tmp/err")"
while IFS='|' read -r args want; do
  read -ra words <<<"$args"
  status=0
  "$regsvr" "${words[@]}" >"$tmp/out" 2>"$tmp/err" || status=$?
  [ "$status" -eq 1 ] && [ ! -s "$tmp/out" ] && [ "$(head -n 1 "$tmp/err")" = "$want" ] ||
    fail "dravregsvr $args: status $status: $(cat "$tmp/out" "$tmp/err")"
done <<'CASES'
|dravregsvr: the library to register is missing
-x lib.so|dravregsvr: unknown option '-x'
a.so b.so|dravregsvr: one library at a time: 'b.so' is one more
CASES

# A damaged hive is named before any command runs, and left as it is.
printf 'garbage\n' >"$ORVANE_REGISTRY"
run file list "$tmp/Library.mdb"
[ "$status" -eq 1 ] || fail "file list on a damaged hive: status $status"
grep -q "^dravhost: The registry file $ORVANE_REGISTRY is damaged (line 1 " <<<"$err" ||
  fail "file list on a damaged hive does not name the damage: $err"
[ "$(cat "$ORVANE_REGISTRY")" = garbage ] || fail "the damaged hive was written"
rm -f "$ORVANE_REGISTRY"

if [ "$failures" -ne 0 ]; then
  echo "help_test: $failures failure(s)" >&2
  exit 1
fi
echo "help_test: passed"
