#!/usr/bin/env bash
# `dravhost start`, `library` and `database` at a terminal on a fresh install:
# the libraries registered into a hive of its own, a product library and a
# production database created on GeoPackage files (Compare says older,
# Upgrade creates the schema, Compare says equal), the start-up and
# shut-down messages in the information database, GDAL's view of the
# library, and the answers to mistakes.
#
#   library_test.sh <cmake> <build dir>
set -euo pipefail
source "$(dirname "$0")/host_test_env.sh"
host_test_install library "$1" "$2"

# Before registration there is no extension to start.
expect 1 "no extension is registered" "$host" start
host_test_register

# Standard output carries the results only; the host's progress goes to
# standard error, and only with --verbose.
out="$("$host" library create "$tmp/Library.mdb" 2>"$tmp/err")" || fail "library create: $out"
want="compare: older (1 to upgrade)
upgrade: done
compare: equal (0 to upgrade)
tables: CKB_DATABASE, CKB_DATAMODEL, CKB_DATAMODELVERSION, CKB_DATASET, CKB_FILE, CKB_FILEDATA, CKB_FILEVERSION, CKB_RELMANAGER, CKB_SPATIALREFERENCE, CKB_TOOLVERSION, CKB_USER, ML_ENTRY, MT_MASKINGRULE, PCAT_CLASSVERSION, PCAT_ENTRYTYPE, PCAT_PERMISSION, PCAT_PRODUCTCLASS, PCAT_SOLUTION, PN_CLASSVERSIONQUERY, PN_CUSTOMOBJECT, PN_EXTRACTIONEXCLUSION, PN_EXTRACTIONQUERY, PN_REPLICATIONHISTORY"
[ "$out" = "$want" ] || fail "library create printed:
$out"
[ ! -s "$tmp/err" ] || fail "library create said on standard error: $(cat "$tmp/err")"

db="$(find "$APPDATA" -name DRAVInfo.mdb | head -n 1)"
messages="$(sqlite3 "$db" "SELECT PROJECT || '|' || MESSAGE FROM MESSAGES ORDER BY ID")"
want="DRAV Framework|Begin startup DRAVFrameworkEngineExtension
DRAV Framework|End startup DRAVFrameworkEngineExtension
DRAV Framework|Begin shutdown DRAVFrameworkEngineExtension
DRAV Framework|End shutdown DRAVFrameworkEngineExtension"
[ "$messages" = "$want" ] || fail "MESSAGES holds:
$messages"

layers="$(ogrinfo -ro -q "$tmp/Library.mdb" 2>/dev/null | sed 's/^[0-9]*: //; s/ (.*//' | sort | tr '\n' ' ')"
[ "$layers" = "CKB_DATABASE CKB_DATAMODEL CKB_DATAMODELVERSION CKB_DATASET CKB_FILE CKB_FILEDATA CKB_FILEVERSION CKB_RELMANAGER CKB_SPATIALREFERENCE CKB_TOOLVERSION CKB_USER ML_ENTRY MT_MASKINGRULE PCAT_CLASSVERSION PCAT_ENTRYTYPE PCAT_PERMISSION PCAT_PRODUCTCLASS PCAT_SOLUTION PN_CLASSVERSIONQUERY PN_CUSTOMOBJECT PN_EXTRACTIONEXCLUSION PN_EXTRACTIONQUERY PN_REPLICATIONHISTORY " ] || fail "GDAL lists: $layers"
versions="$(sqlite3 "$tmp/Library.mdb" "SELECT CLSID || '=' || MAJOR || '.' || MINOR || '.' || EDITION || '.' || REVISION FROM CKB_TOOLVERSION ORDER BY CLSID")"
[ "$versions" = "{05F01A95-3D9B-49DF-8856-4729E9A9E341}=9.3.0.1398
{0A1A2CE8-77D3-4FE3-B9A7-78F051A7A571}=9.3.0.1398
{1A9D96DD-0263-4894-B6E6-3D145C4B98B2}=9.3.0.1398
{1B08819A-A575-48E1-A9E1-B8C916A88744}=9.3.0.1398
{1FD7C600-F32C-4D3F-A084-D35ED6220BC3}=9.3.0.1398
{415DA968-3379-4D75-9336-8AD81FD80477}=9.3.0.1398
{5115C2FB-5B02-4A58-AF72-68BD68ED10D5}=9.3.0.1398
{52C4AA6E-9659-4DF2-823A-A6EF4F8F64B0}=9.3.0.1400
{52E0749B-E62D-42C6-953A-406B62D5FAA7}=9.3.0.1398
{5B2CE4D7-B736-4E90-9BCB-B749E838C658}=9.3.0.1398
{5D00771C-D00B-407A-A8B5-EEDA207D07B0}=9.3.0.1400
{7254C4D6-9B51-4757-A1B6-CFDB4F9EEDF0}=9.3.0.1398
{76C79DD8-9892-4534-9396-9C35F302EEA5}=9.3.0.1398
{7DDF4C6B-782C-415C-A291-8D9A9B808584}=9.3.0.1398
{8374D189-B694-41A1-B5A1-3AC9BF78035A}=9.3.0.1398
{85D3CE23-2382-44C4-BE62-F616457529AE}=9.3.0.1398
{8A5C52C4-F04B-4826-9183-08BB9A49533A}=9.3.0.1398
{8F767025-06A4-4090-97A1-6517D38B4A90}=9.3.0.1398
{91DE885A-3A5F-4DD7-99B0-D334B731709C}=9.3.0.1398
{970CF8C4-A3C0-4EBF-BFB1-F668BEEF191D}=9.3.0.1398
{AA6FADE7-B133-4387-A21C-D92134781554}=9.3.0.1398
{B88D457F-D3E5-434F-BDDD-95095AC05D9C}=9.3.0.1398
{CB15AB3D-608E-4F75-BF14-811883C04938}=9.3.0.1398
{CCC3C1BA-2FC3-4C14-BF58-A6C76BD1F211}=9.3.0.1398
{CED30522-74F9-4FEA-8F7E-A2E6F2C777B5}=9.3.0.1398
{D5F8EFBC-CB25-4112-9DE9-8455C8A6392E}=9.3.0.1398
{D727A780-F0CF-4555-855A-B38BB1EB7762}=9.3.0.1400
{DDBE3461-E301-4590-B22C-F95DC4A7360F}=9.3.0.1400
{DF63DCBF-7234-4B8E-80FC-45B3BE6ED11D}=9.3.0.1398
{E0834196-EB63-407F-97F4-158824E5ED67}=9.3.0.1398" ] || fail "tool versions: $versions"

# Further creates in the same per-user folder make the same library, though
# the host now remembers the one before: six in a row, each whole.
same_library() {
  local name="$1" printed="$2"
  [ "$(grep '^tables:' <<<"$printed")" = "$(grep '^tables:' <<<"$out")" ] || fail "library create $name printed:
$printed"
  [ "$(sqlite3 "$tmp/$name.mdb" "SELECT count(*) FROM CKB_TOOLVERSION")" = 30 ] ||
    fail "$name.mdb lacks tool versions"
}
for name in Second Third Fourth Fifth Sixth; do
  again="$("$host" library create "$tmp/$name.mdb" 2>&1)" || fail "library create $name: $again"
  same_library "$name" "$again"
done

# A create killed or failing part way (the test hooks DRAVHOST_TEST_KILL_AT
# and DRAVHOST_TEST_FAIL_AT: in the middle of the upgrade, and with the
# library whole but not yet in place) leaves no file at the path; the next
# create makes the same library and takes away what a killed one left in
# its hidden folder.
for hook in KILL:137 FAIL:1; do
  for point in "Upgrading CKBFile table" "library made"; do
    status=0
    # (In a subshell of its own, which keeps the shell's "Killed" line quiet.)
    (env "DRAVHOST_TEST_${hook%:*}_AT=$point" "$host" library create "$tmp/Cut.mdb" >/dev/null 2>&1; exit $?) \
      2>/dev/null || status=$?
    [ "$status" = "${hook#*:}" ] || fail "$hook at '$point': status $status"
    [ ! -e "$tmp/Cut.mdb" ] || fail "a create cut ($hook) at '$point' left $tmp/Cut.mdb"
    again="$("$host" library create "$tmp/Cut.mdb" 2>&1)" || fail "library create after $hook at '$point': $again"
    same_library Cut "$again"
    left="$(ls -A "$tmp" | grep Cut | grep -vx 'Cut.mdb\|Cut.mdb.locks' || true)"
    [ -z "$left" ] || fail "after $hook at '$point' and a create there are: $left"
    rm "$tmp/Cut.mdb"
  done
done
# Something that appears at the path while the library is made is not
# replaced: the create (stopped by the test hook DRAVHOST_TEST_STOP_AT with
# the library whole) fails and takes its library away.
DRAVHOST_TEST_STOP_AT="library made" "$host" library create "$tmp/Raced.mdb" >"$tmp/raced.out" 2>&1 &
raced=$!
for _ in $(seq 300); do
  [ "$(ps -o stat= -p "$raced" 2>/dev/null | cut -c1)" = T ] && break
  sleep 0.1
done
echo "made meanwhile" >"$tmp/Raced.mdb"
kill -CONT "$raced"
status=0
wait "$raced" || status=$?
[ "$status" = 1 ] || fail "a create raced at its path: status $status: $(cat "$tmp/raced.out")"
grep -q "Raced.mdb appeared while the library was made" "$tmp/raced.out" || fail "a raced create said: $(cat "$tmp/raced.out")"
[ "$(cat "$tmp/Raced.mdb")" = "made meanwhile" ] || fail "a raced create replaced what appeared at its path"
[ -z "$(ls -A "$tmp" | grep Raced | grep -vx Raced.mdb)" ] || fail "a raced create left: $(ls -A "$tmp" | grep Raced)"

# The hidden folder of a create that is still running is its own.
busy="$tmp/.Busy.mdb.creating-$(hostname | tr -c 'A-Za-z0-9.\n' '_')-$$-0123abcd"
mkdir "$busy"
touch "$busy/Busy.mdb"
expect 0 "^upgrade: done" "$host" library create "$tmp/Busy.mdb"
[ -e "$busy/Busy.mdb" ] || fail "the folder of a running create was emptied"

# With --verbose, anywhere before or among the words, the progress is on
# standard error.
for verbose in "--verbose library info" "library info --verbose" "library --verbose info"; do
  read -ra words <<<"$verbose"
  out="$("$host" "${words[@]}" "$tmp/Library.mdb" 2>"$tmp/err")" || fail "$verbose: $out"
  [ "$(cat "$tmp/err")" = "started extension DRAV Framework
workspace: $tmp/Library.mdb
shut down extension DRAV Framework" ] || fail "$verbose said on standard error: $(cat "$tmp/err")"
  grep -q "^compare: equal" <<<"$out" && ! grep -q "extension\|^workspace" <<<"$out" || fail "$verbose printed: $out"
done

# Again: the library is current, and the host remembered it.
expect 0 "compare: equal \(0 to upgrade\)" "$host" library info "$tmp/Library.mdb"
expect 0 "compare: equal \(0 to upgrade\)" "$host" library upgrade "$tmp/Library.mdb"
expect 0 "^upgrade: done" "$host" database create "$tmp/Production"
expect 0 "tables: CDR_DATAMODELVERSION, CDR_MAINTAINEDINSTANCE, CDR_TOOLVERSION" "$host" database info "$tmp/Production.mdb"

# Mistakes.
expect 1 "exists already" "$host" library create "$tmp/Library.mdb"
expect 1 "does not exist" "$host" library info "$tmp/Nowhere.mdb"
expect 2 "usage" "$host" library drop "$tmp/Library.mdb"
expect 2 "usage" "$host" library info
expect 0 "dravhost library create\|upgrade\|info PATH" "$host" --help

# A persisted library that has gone: the host starts all the same.
rm "$tmp/Library.mdb"
expect 0 "shut down extension DRAV Framework" "$host" start --verbose

# A damaged schema document fails the create part way: nothing of the
# library is left, and the path is free for the next create.
schema="$tmp/prefix/Framework/Schema/Workspace"
cp "$schema/CKB_Base_GX.xml" "$tmp/CKB_Base_GX.xml.good"
sed -i '/<Table name="CKB_FILE"/,/<\/Table>/ s/type="Integer"/type="Whatever"/' "$schema/CKB_Base_GX.xml"
expect 1 "unknown field type 'Whatever'" "$host" library create "$tmp/Damaged.mdb"
[ -z "$(ls -A "$tmp" | grep Damaged)" ] || fail "a failed create left: $(ls -A "$tmp" | grep Damaged)"
cp "$tmp/CKB_Base_GX.xml.good" "$schema/CKB_Base_GX.xml"
expect 0 "^upgrade: done" "$host" library create "$tmp/Damaged.mdb"

# Schema documents that are not installed: the create fails and leaves nothing.
mv "$schema" "$tmp/schema-away"
expect 1 "base schema document .*CKB_Base_GX.xml is not installed" "$host" library create "$tmp/Bare.mdb"
[ -z "$(ls -A "$tmp" | grep Bare)" ] || fail "a library without its base schema left: $(ls -A "$tmp" | grep Bare)"

host_test_finish
