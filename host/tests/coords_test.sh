#!/usr/bin/env bash
# dravhost's coordinate commands on a fresh install: the libraries are
# registered into a hive of the test's own, then the datum list and a few
# conversions between datums and notations are checked, and refused input
# must fail with a non-zero status.
#
#   coords_test.sh <cmake> <build dir>
set -euo pipefail
source "$(dirname "$0")/host_test_env.sh"
host_test_install coords "$1" "$2"

# Not registered yet: a clear failure.
if "$host" location --point 7.5 46.25 >/dev/null 2>"$tmp/err"; then
  echo "coords_test: location succeeded without a registered tool" >&2
  exit 1
fi
grep -q "register libOndrelCOM.so" "$tmp/err"

host_test_register

expect() {  # expect <output> <text>
  if ! grep -qF -- "$2" <<<"$1"; then
    echo "coords_test: missing from the output: $2" >&2
    echo "$1" >&2
    exit 1
  fi
}

out="$("$host" datums)"
[ "$(wc -l <<<"$out")" -eq 211 ] || { echo "coords_test: not 211 datums" >&2; exit 1; }
expect "$out" "  0  WGS 1984 (WGS84)  [WGS 1984 (WE)]"
expect "$out" "210  Local Astro. Suqutra (Unknown  WGS72)  [WGS 1972 (WD)]"

out="$("$host" location --point 7.5 46.25)"
expect "$out" "DMS:       0461500.00N/0073000.00E"
expect "$out" "UTM:       384376,5122918,32,T"
expect "$out" "MGRS:      32TLS8437622918"

out="$("$host" location --from 0 --to "European 1950 (EUR-M)" --mgrs 32TLS8437622918)"
expect "$out" "WGS 1984:  longitude 7.49"
expect "$out" ",32,T"

out="$("$host" location --from 108 --to 0 --utm "500000 4649776 32 T")"
expect "$out" "MGRS:      32T"

if "$host" location --utm "garbage,4649776,32,T" >/dev/null 2>&1; then
  echo "coords_test: a UTM text that does not read was converted" >&2
  exit 1
fi
if "$host" location --from 211 --point 0 0 >/dev/null 2>&1; then
  echo "coords_test: datum 211 was accepted" >&2
  exit 1
fi
# Off the globe: refused, never answered with place-holder texts. The
# edges are on it.
for args in "--point 200 100" "--point -180.5 0" "--point 0 90.01" "--dms 1000000.00N/2000000.00E"; do
  # shellcheck disable=SC2086
  if out="$("$host" location $args 2>&1)"; then
    echo "coords_test: location $args was converted: $out" >&2
    exit 1
  fi
done
out="$("$host" location --point -180 -90)"
expect "$out" "DMS:       0900000.00S/1800000.00W"

# The examples of `dravhost help location` name one place in every form.
help="$("$host" help location)"
for form in "--point 10.5 50.25" "--dms 0501500.00N/0103000.00E" "--utm 606940,5567504,32,U" "--mgrs 32UPA0694067504"; do
  expect "$help" "$form"
  # shellcheck disable=SC2086
  out="$("$host" location $form)" || { echo "coords_test: location $form failed" >&2; exit 1; }
  expect "$out" "MGRS:      32UPA0694067504"
done
# A datum the tool does not list, and a text of the form that names no
# place, are usage errors that say what is expected.
status=0
"$host" location --from "No Such Datum" --point 1 1 >/dev/null 2>"$tmp/err" || status=$?
[ "$status" -eq 2 ] || { echo "coords_test: an unknown datum gave status $status" >&2; exit 1; }
expect "$(cat "$tmp/err")" "'No Such Datum' is no datum (an index from 0 to 210 or a name as dravhost datums lists it)"
status=0
"$host" location --mgrs 32UZZ0694067504 >/dev/null 2>"$tmp/err" || status=$?
[ "$status" -eq 2 ] || { echo "coords_test: an MGRS text that names no place gave status $status" >&2; exit 1; }
expect "$(cat "$tmp/err")" "such as 32UPA0694067504"

echo "coords_test: passed"
