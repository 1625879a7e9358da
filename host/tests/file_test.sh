#!/usr/bin/env bash
# `dravhost file ...` at a terminal on a fresh install: files of 0 bytes,
# 1 byte, 10,485,760 bytes (one whole chunk) and 100 MiB checked into a new
# product library, listed, and written out again each by a process of its
# own, with the same SHA-256; a check-out, a check-in as a new version, a
# restore of the first version and the clean-up; and the answers to
# mistakes.
#
#   file_test.sh <cmake> <build dir>
set -euo pipefail
source "$(dirname "$0")/host_test_env.sh"
host_test_install file "$1" "$2"
host_test_register
lib="$tmp/Library.mdb"
"$host" library create "$lib" >/dev/null || fail "library create"

mkdir -p "$tmp/in"
: >"$tmp/in/empty.bin"
printf 'x' >"$tmp/in/one.bin"
head -c 10485760 /dev/urandom >"$tmp/in/chunk.bin"
head -c 104857600 /dev/urandom >"$tmp/in/large.bin"
declare -A ids
for f in empty one chunk large; do
  out="$("$host" file add "$lib" "$tmp/in/$f.bin")" || { fail "file add $f: $out"; continue; }
  ids[$f]="$(sed -n 's/^file \({[^}]*}\) .*/\1/p' <<<"$out" | tail -n 1)"
  [ -n "${ids[$f]}" ] || fail "file add $f printed no ID: $out"
done

listing="$("$host" file list "$lib")" || fail "file list: $listing"
grep -q "^4 file(s)$" <<<"$listing" || fail "file list: $listing"
grep -q "version 0.1.0.0 104857600 bytes" <<<"$listing" || fail "file list lacks the large version: $listing"

# Each file out again in a process of its own: the same bytes.
for f in empty one chunk large; do
  rm -rf "$tmp/out"
  out="$("$host" file get "$lib" "${ids[$f]}" "$tmp/out")" || { fail "file get $f: $out"; continue; }
  [ "$(sha256sum <"$tmp/in/$f.bin")" = "$(sha256sum <"$tmp/out/$f.bin")" ] || fail "$f came back different"
done

# Check out, change, check in as 1.0.0.0; restore 0.1.0.0 as the newest.
id="${ids[one]}"
expect 0 "^checked out " "$host" file checkout "$lib" "$id" "$tmp/work"
expect 1 "checked out already" "$host" file checkout "$lib" "$id" "$tmp/work"
printf 'changed' >"$tmp/work/one.bin"
expect 0 "^checked in as version 1.0.0.0$" "$host" file checkin "$lib" "$id" 1.0.0.0
expect 1 "not checked out" "$host" file checkin "$lib" "$id"
rm -rf "$tmp/out"
"$host" file get "$lib" "$id" "$tmp/out" >/dev/null
[ "$(cat "$tmp/out/one.bin")" = "changed" ] || fail "the new version is not the newest"
expect 0 "^restored as version 1.1.0.0$" "$host" file restore "$lib" "$id" 0.1.0.0
rm -rf "$tmp/out"
"$host" file get "$lib" "$id" "$tmp/out" >/dev/null
[ "$(cat "$tmp/out/one.bin")" = "x" ] || fail "the restored version is not the newest"
expect 0 "Restored from version 0.1.0.0" "$host" file list "$lib"
# A check-in without a version writes over the current version's contents
# and says so; no version is added.
expect 0 "^checked out " "$host" file checkout "$lib" "$id" "$tmp/work"
printf 'again' >"$tmp/work/one.bin"
expect 0 "^checked in over version 1.1.0.0: its old contents are replaced, not kept" "$host" file checkin "$lib" "$id"
rm -rf "$tmp/out"
"$host" file get "$lib" "$id" "$tmp/out" >/dev/null
[ "$(cat "$tmp/out/one.bin")" = "again" ] || fail "the check-in did not write the contents"
[ "$("$host" file list "$lib" | grep -c '^  version ')" = 6 ] || fail "the check-in changed the versions: $("$host" file list "$lib")"

# A copy changed where it was fetched is not replaced unasked, by a get or a
# check-out: the command names it and fails, and it stays as it was. One
# that holds a stored version's contents is replaced; --overwrite replaces
# a changed one.
rm -rf "$tmp/out"
"$host" file get "$lib" "$id" "$tmp/out" >/dev/null
expect 0 "^written $tmp/out/one.bin$" "$host" file get "$lib" "$id" "$tmp/out"
printf 'x' >"$tmp/out/one.bin"
expect 0 "^written $tmp/out/one.bin$" "$host" file get "$lib" "$id" "$tmp/out"
[ "$(cat "$tmp/out/one.bin")" = "again" ] || fail "an old version's copy was not replaced by the newest"
printf 'unsaved' >"$tmp/out/one.bin"
for verb in get checkout; do
  expect 1 "^dravhost: $tmp/out/one.bin differs from every version of the file in the library" \
    "$host" file "$verb" "$lib" "$id" "$tmp/out"
  [ "$(cat "$tmp/out/one.bin")" = "unsaved" ] || fail "file $verb replaced a changed copy"
done
expect 1 "not checked out" "$host" file checkin "$lib" "$id"
expect 0 "^written $tmp/out/one.bin$" "$host" file get "$lib" "$id" "$tmp/out" --overwrite
[ "$(cat "$tmp/out/one.bin")" = "again" ] || fail "--overwrite did not replace the changed copy"

# Nothing refers to the new files: the clean-up lists them and their
# versions (name, ID, versions, size) and deletes nothing; with --yes it
# removes them, and the chunks go with the versions. A file checked out is
# not unused.
expect 0 "^unused file ${ids[large]} large.bin \(1 version\(s\), 104857600 bytes\)$" "$host" file cleanup "$lib"
expect 0 "^unused version .* of file ${ids[one]} " "$host" file cleanup "$lib"
expect 0 "deletes the 10 unused item\(s\)$" "$host" file cleanup "$lib"
expect 0 "^4 file\(s\)$" "$host" file list "$lib"
expect 0 "^checked out " "$host" file checkout "$lib" "${ids[empty]}" "$tmp/work"
expect 0 "deletes the 8 unused item\(s\)$" "$host" file cleanup "$lib"
expect 0 "^checked in " "$host" file checkin "$lib" "${ids[empty]}" 2.0.0.0
out="$("$host" file cleanup "$lib" --yes)" || fail "file cleanup --yes: $out"
grep -q "^deleted file ${ids[chunk]} chunk.bin " <<<"$out" || fail "file cleanup --yes: $out"
grep -q "^4 unused Product Library file(s) were deleted.$" <<<"$out" || fail "file cleanup --yes: $out"
expect 0 "^nothing is unused$" "$host" file cleanup "$lib"
expect 0 "^0 file\(s\)$" "$host" file list "$lib"
[ "$(sqlite3 "$lib" "SELECT count(*) FROM CKB_FILEDATA")" = "0" ] || fail "chunks were left behind"

# On a terminal the progress bar's line ends before the result is printed.
out="$(script -qec "'$host' file add '$lib' '$tmp/in/chunk.bin'" /dev/null | tr -d '\r')" || fail "file add on a terminal: $out"
grep -q "100%  checking in chunk.bin$" <<<"$out" || fail "no progress bar on the terminal: $out"
grep -q "^file {[^}]*} chunk.bin$" <<<"$out" || fail "the result is not on a line of its own: $out"

# Mistakes.
expect 2 "usage" "$host" file add "$lib"
expect 2 "usage" "$host" file frobnicate "$lib"
expect 1 "is no file" "$host" file add "$lib" "$tmp/in"
expect 1 "no file \{00000000-0000-0000-0000-000000000000\}" "$host" file get "$lib" "{00000000-0000-0000-0000-000000000000}" "$tmp/out"
expect 2 "'plan' is no ID \(a GUID in braces" "$host" file get "$lib" "plan" "$tmp/out"
expect 2 "is no version" "$host" file restore "$lib" "$id" 1.x
expect 1 "does not exist" "$host" file list "$tmp/Nowhere.mdb"

host_test_finish
