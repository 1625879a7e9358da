#!/usr/bin/env bash
# dravhost's symbol previews on a fresh install: a PNG file of the size
# asked for, and clear refusals of a bad kind, size or a text symbol.
#
#   symbol_test.sh <cmake> <build dir>
set -euo pipefail
source "$(dirname "$0")/host_test_env.sh"
host_test_install symbol "$1" "$2"
host_test_register

"$host" symbol preview fill "$tmp/fill.png" --width 40 --height 30 --dpi 300 >"$tmp/out"
grep -q "wrote the fill symbol's preview, 40 x 30 pixels at 300 dpi" "$tmp/out"
# The PNG signature, then the header's width and height (big-endian).
[ "$(head -c 8 "$tmp/fill.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ]
[ "$(od -An -j16 -N8 -tx1 "$tmp/fill.png" | tr -d ' \n')" = "000000280000001e" ]

refused() {  # refused <status> <text> ARGS...
  local want="$1" text="$2"
  shift 2
  set +e
  "$host" "$@" >/dev/null 2>"$tmp/err"
  local got=$?
  set -e
  [ "$got" -eq "$want" ] || { echo "symbol_test: $* exited $got, not $want" >&2; exit 1; }
  grep -qF -- "$text" "$tmp/err" || { echo "symbol_test: $* did not say: $text" >&2; cat "$tmp/err" >&2; exit 1; }
}
refused 2 "'square' is no symbol kind" symbol preview square "$tmp/x.png"
refused 2 "'0' is no width (a whole number of pixels from 1 to 16384)" symbol preview line "$tmp/x.png" --width 0
refused 2 "'100000' is no width (a whole number of pixels from 1 to 16384)" symbol preview line "$tmp/x.png" --width 100000
refused 2 "'0' is no resolution (dots per inch, a whole number from 1 to 2400)" symbol preview line "$tmp/x.png" --dpi 0
refused 1 "no preview of a text symbol" symbol preview text "$tmp/x.png"
[ ! -e "$tmp/x.png" ]
echo "symbol_test: passed"
