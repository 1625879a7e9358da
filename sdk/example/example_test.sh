#!/usr/bin/env bash
# The SDK's example client on a library that the SDK's dravhost makes, in a
# hive and per-user folder of its own: it lists the catalog's solutions with
# their IDs, describes one and stores it, which dravhost then reads back.
#
#   example_test.sh <SDK prefix> <catalog_example>
set -euo pipefail
prefix="$1"
example="$2"
tmp="$(mktemp -d "${TMPDIR:-/tmp}/drav-example-XXXXXX")"
trap 'rm -rf "$tmp"' EXIT
export ORVANE_REGISTRY="$tmp/registry.hive" APPDATA="$tmp/appdata"
fail() {
  echo "example_test: $*" >&2
  exit 1
}
# The platform's class libraries (status 4: a runtime library that serves
# no classes), then the components, as the guide says.
for lib in "$prefix"/lib/liborvane*.so; do
  status=0
  "$prefix/bin/dravregsvr" /s "$lib" 2>/dev/null || status=$?
  [ "$status" = 0 ] || [ "$status" = 4 ] || fail "dravregsvr $lib: status $status"
done
"$prefix/bin/dravregsvr" /s "$prefix/lib/libOndrelOLB.so"
"$prefix/bin/dravregsvr" /s "$prefix/lib/libOndrelCOM.so"
"$prefix/bin/dravhost" library create "$tmp/Library.mdb" >/dev/null 2>&1 || fail "dravhost library create"
id="$("$prefix/bin/dravhost" catalog add "$tmp/Library.mdb" Maps | sed -n 's/^added solution Maps (\(.*\))$/\1/p')"
out="$("$example" "$tmp/Library.mdb")" || fail "the listing failed: $out"
[ "$out" = "solution Maps $id" ] || fail "the listing printed: $out"
out="$("$example" "$tmp/Library.mdb" Maps "described by the example")" || fail "the description failed: $out"
found="$("$prefix/bin/dravhost" catalog find "$tmp/Library.mdb" Maps)" || fail "dravhost catalog find: $found"
grep -qx "  description described by the example" <<<"$found" || fail "the stored description is not read back: $found"
status=0
"$example" "$tmp/Library.mdb" Nowhere x >/dev/null 2>"$tmp/err" || status=$?
[ "$status" = 1 ] && grep -q "the catalog has no entry Nowhere" "$tmp/err" || fail "an unknown entry: $status $(cat "$tmp/err")"
echo "example_test: passed"
