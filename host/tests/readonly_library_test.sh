#!/usr/bin/env bash
# A product library in a folder its user cannot write: reading commands open
# it read-only and show what it holds; a command that would change it fails
# saying the library is read-only, and the file stays as it was. The reader
# is an unprivileged account ("nobody", through setpriv) when the test runs
# as root, for whom no folder is read-only.
#
#   readonly_library_test.sh <cmake> <build dir>
set -euo pipefail
source "$(dirname "$0")/host_test_env.sh"
host_test_install readonly_library "$1" "$2"
host_test_register
shared="$tmp/shared"
mkdir -p "$shared"
lib="$shared/Library.mdb"
"$host" library create "$lib" >/dev/null || fail "library create"
expect 0 "^added solution Topo " "$host" catalog add "$lib" Topo

# The reader runs the installed tool with the test's registry, its own
# application-data folder and nothing of the writer's.
reader=()
if [ "$(id -u)" = 0 ]; then
  command -v setpriv >/dev/null || host_test_missing "setpriv (util-linux) is needed to read as an unprivileged user"
  reader=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
chmod 755 "$tmp"
chmod 644 "$ORVANE_REGISTRY"
mkdir -p "$tmp/reader"
chmod 1777 "$tmp/reader"
as_reader() { APPDATA="$tmp/reader" "${reader[@]}" "$@"; }
trap 'chmod -R u+w "$shared" 2>/dev/null; rm -rf "$tmp"' EXIT
chmod a-w "$shared"/* "$shared"
before="$(sha256sum "$lib")"

expect 0 "WGS 1984" as_reader "$host" spatialrefs "$lib"
expect 0 "^[0-9]+ user\(s\)$" as_reader "$host" users "$lib"
expect 1 "is read-only" as_reader "$host" catalog add "$lib" Hydro
[ "$(sha256sum "$lib")" = "$before" ] || fail "the library changed while read-only"

host_test_finish
