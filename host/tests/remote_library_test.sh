#!/usr/bin/env bash
# `dravhost connection create` and `dravhost library ... FILE.conn` against
# the tests' throw-away PostgreSQL server: a connection file that holds no
# password, a login that needs the password given on the command line, a
# product library created, compared and upgraded by a plain role through it,
# the library used by a second user (files checked in and out, the tables
# granted to "CKB_USERS"), and the password found in no output and no file
# afterwards.
#
#   remote_library_test.sh <cmake> <build dir> <server socket folder>
set -euo pipefail
source "$(dirname "$0")/host_test_env.sh"
host_test_install remote_library "$1" "$2"
host_test_postgres "$3" host "Pw-$$-s3cret:x"
host_test_register
sql -d "$db" -c "GRANT CREATE ON DATABASE $db TO $role; CREATE EXTENSION IF NOT EXISTS postgis" >/dev/null
# The team's role, which the library's tables are granted to: a server keeps
# it once for all its databases (tests running side by side may both make it).
sql -d postgres -c 'DO $$ BEGIN CREATE ROLE "CKB_USERS"; EXCEPTION WHEN duplicate_object THEN NULL; END $$' >/dev/null


file="$tmp/library.conn"
expect 0 "connection file: $file" "$host" connection create "$file" --server "$socket" --database "$db" --user "$role"
[ "$(stat -c %a "$file")" = 600 ] || fail "the connection file is readable by others"
grep -qi password "$file" && fail "the connection file mentions a password"
expect 2 "never written" "$host" connection create "$tmp/other.conn" --password "$secret"

# Without the password the server refuses the login; with it the library is there.
expect 1 "cannot be opened" "$host" library info "$file"
expect 0 "^compare: " "$host" library info "$file" --password "$secret"
expect 1 "no connection file" "$host" library info "$tmp/missing.conn" --password "$secret"

# What the role has on the server: its tables, and the rows of the catalog
# that describe them and its domains.
made_by_role() {
  sql -d "$db" -At -c "SELECT (SELECT count(*) FROM pg_tables WHERE schemaname = '$role') || ' tables, ' ||
    (SELECT count(*) FROM drav_catalog.datasets WHERE owner = '$role') || ' datasets, ' ||
    (SELECT count(*) FROM drav_catalog.fields WHERE owner = '$role') || ' fields, ' ||
    (SELECT count(*) FROM drav_catalog.domains WHERE owner = '$role') || ' domains, ' ||
    (SELECT count(*) FROM drav_catalog.coded_values WHERE owner = '$role') || ' codes'"
}
nothing="0 tables, 0 datasets, 0 fields, 0 domains, 0 codes"

# A damaged schema document fails the create part way: nothing it made on
# the server stays, its domain neither.
schema="$tmp/prefix/Framework/Schema/Workspace"
cp "$schema/CKB_Base_GX.xml" "$tmp/CKB_Base_GX.xml.good"
sed -i '/<Table name="CKB_FILE"/,/<\/Table>/ s/type="Integer"/type="Whatever"/' "$schema/CKB_Base_GX.xml"
expect 1 "unknown field type 'Whatever'" "$host" library create "$file" --password "$secret"
left="$(made_by_role)"
[ "$left" = "$nothing" ] || fail "a failed create left $left on the server"
cp "$tmp/CKB_Base_GX.xml.good" "$schema/CKB_Base_GX.xml"

# A create killed or failing part way (the test hooks DRAVHOST_TEST_KILL_AT
# and DRAVHOST_TEST_FAIL_AT: in the middle of the upgrade, and with the
# library whole but not committed) leaves nothing on the server either.
for hook in KILL:137 FAIL:1; do
  for point in "Upgrading CKBFile table" "library made"; do
    status=0
    (env "DRAVHOST_TEST_${hook%:*}_AT=$point" "$host" library create "$file" --password "$secret" >/dev/null 2>&1
      exit $?) 2>/dev/null || status=$?
    [ "$status" = "${hook#*:}" ] || fail "$hook at '$point': status $status"
    # The server ends a killed session (and its locks) once it sees it gone.
    for _ in $(seq 100); do
      [ "$(sql -d "$db" -At -c "SELECT count(*) FROM pg_stat_activity WHERE usename = '$role'")" = 0 ] && break
      sleep 0.1
    done
    left="$(made_by_role)"
    [ "$left" = "$nothing" ] || fail "a create cut ($hook) at '$point' left $left on the server"
  done
done

# The library's whole life on the server: created (the base schema imported
# into the role's own schema), equal to this software afterwards, upgraded
# again without work.
expect 0 "^compare: equal" "$host" library create "$file" --password "$secret"
expect 0 "^compare: equal" "$host" library info "$file" --password "$secret"
expect 0 "^compare: equal" "$host" library upgrade "$file" --password "$secret"
tables="$(sql -d "$db" -At -c "SELECT count(*) FROM drav_catalog.datasets WHERE owner = '$role'")"
[ "$tables" -gt 5 ] || fail "the library's tables are not in the role's schema ($tables)"
names="$(sql -d "$db" -At -c "SELECT string_agg(upper(name), ' ' ORDER BY upper(name)) FROM drav_catalog.datasets
  WHERE owner = '$role'")"
[ "$names" = "CKB_DATABASE CKB_DATAMODEL CKB_DATAMODELVERSION CKB_DATASET CKB_FILE CKB_FILEDATA CKB_FILEVERSION CKB_RELMANAGER CKB_SPATIALREFERENCE CKB_TOOLVERSION CKB_USER ML_ENTRY MT_MASKINGRULE PCAT_CLASSVERSION PCAT_ENTRYTYPE PCAT_PERMISSION PCAT_PRODUCTCLASS PCAT_SOLUTION PN_CLASSVERSIONQUERY PN_CUSTOMOBJECT PN_EXTRACTIONEXCLUSION PN_EXTRACTIONQUERY PN_REPLICATIONHISTORY" ] ||
  fail "the library made after the failed and killed creates has the tables: $names"
granted="$(sql -d "$db" -At -c "SELECT count(DISTINCT table_name) FROM information_schema.role_table_grants
  WHERE grantee = 'CKB_USERS' AND table_schema = '$role'")"
[ "$granted" = "$tables" ] || fail "$granted of $tables tables are granted to CKB_USERS"

# Used by another user of the server (the superuser, who logs in by socket),
# who finds the library's tables by their plain names.
other="$tmp/other.conn"
expect 0 "connection file" "$host" connection create "$other" --server "$socket" --database "$db" --user drav
expect 0 "^compare: equal" "$host" library info "$other"
printf 'remote contents\n' >"$tmp/plan.txt"
out="$("$host" file add "$other" "$tmp/plan.txt" 2>&1)" || fail "file add: $out"
id="$(sed -n 's/^file \({[^}]*}\) .*/\1/p' <<<"$out" | tail -n 1)"
[ -n "$id" ] || fail "file add printed no ID: $out"
expect 0 "^1 file\(s\)$" "$host" file list "$other"
rm -rf "$tmp/out"
expect 0 "" "$host" file get "$other" "$id" "$tmp/out"
cmp -s "$tmp/plan.txt" "$tmp/out/plan.txt" || fail "the file came back different"
rows="$(sql -d "$db" -At -c "SELECT count(*) FROM \"$role\".\"CKB_FILE\"")"
[ "$rows" = 1 ] || fail "the file is not in the library's table ($rows rows)"

# The catalog on the server, made by the library's owner (whose password
# libpq finds in a password file outside the test's folder): a class's four
# datasets, as GDAL sees them.
pgpass="$(mktemp "${TMPDIR:-/tmp}/dravhost-pgpass-XXXXXX")"
trap 'rm -rf "$tmp" "$pgpass"' EXIT
printf '*:*:*:%s:%s\n' "$role" "$(sed 's/[\\:]/\\&/g' <<<"$secret")" >"$pgpass"
for p in Maps Maps::Topo Maps::Topo::T50 Maps::Topo::T50::2531 Maps::Topo::T50::2531::Ed1; do
  expect 0 "^added " env PGPASSFILE="$pgpass" "$host" catalog add "$file" "$p"
done
expect 0 "^    series T50$" env PGPASSFILE="$pgpass" "$host" catalog tree "$file"
# Another user adds areas of interest to the owner's catalog (in the class's
# own spatial reference, found in the owner's schema) and lists them.
inst=Maps::Topo::T50::2531::Ed1
expect 0 "^added aoi $inst::North " "$host" catalog aoi add "$other" "$inst::North" \
  --wkt "POLYGON((10 50,10.1 50,10.1 50.1,10 50.1,10 50))"
expect 0 "^aoi North  area " "$host" catalog aoi list "$other" "$inst"
if command -v ogrinfo >/dev/null 2>&1; then
  layers="$(ogrinfo -ro -q -oo LIST_ALL_TABLES=YES "PG:host=$socket dbname=$db user=drav" 2>&1)" ||
    fail "ogrinfo PG: $layers"
  for suffix in SERIES PRODUCT INSTANCE AOI; do
    grep -qi "PCAT_Topo_$suffix" <<<"$layers" || fail "ogrinfo PG: lacks PCAT_Topo_$suffix: $layers"
  done
else
  host_test_missing "ogrinfo is not installed"
fi

host_test_finish
