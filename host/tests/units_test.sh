#!/usr/bin/env bash
# `dravhost convert` and `dravhost round` at a terminal: a fresh install in a
# temporary prefix, its two libraries registered into a hive of its own with
# dravregsvr, then conversions and roundings by a definitions file, and the
# answers to mistakes a user makes.
#
#   units_test.sh <cmake> <build dir> <definitions file>
set -euo pipefail
source "$(dirname "$0")/host_test_env.sh"
definitions="$3"
host_test_install units "$1" "$2"

# check <expected status> <expected output> <command...>: standard output
# and error together.
check() {
  local want_status="$1" want="$2" status=0 got
  shift 2
  got="$("$@" 2>&1)" || status=$?
  if [ "$status" -ne "$want_status" ] || [ "$got" != "$want" ]; then
    echo "units_test: $*" >&2
    echo "  expected status $want_status and:" >&2
    echo "$want" | sed 's/^/    /' >&2
    echo "  got status $status and:" >&2
    echo "$got" | sed 's/^/    /' >&2
    failures=$((failures + 1))
  fi
}

# Before registration the classes are not there: say what to do.
check 1 "dravhost convert: cannot create OndrelCOM.UnitsConverter (0x80040154 Class not registered); register the components library first, for example with dravregsvr <prefix>/lib/libOndrelCOM.so" \
  "$host" convert 1 --factor 2

host_test_register

check 0 "66" "$host" convert 5.5 --factor 12
check 0 $'66\n24' "$host" convert 5.5 2 --definitions "$definitions" --from 1 --to 2
check 0 "3.048" "$host" convert 10 --definitions "$definitions" --id 11
check 0 $'5.5 -> 5\' 6\n5.97 -> 6\' \n5.04 -> 5\' ' \
  "$host" round 5.5 5.97 5.04 --definitions "$definitions" --rule 1 --delimiter "' "
check 0 $'5.5 -> 5.6\n0.9 -> .11' "$host" round 5.5 0.9 --definitions "$definitions" --rule 1
check 1 $'3.37 -> 3.25\n0.1 -> 0\n3.9 -> 4\n150 -> cannot round: ERROR: Value fell outside of rounding rule domain.' \
  "$host" round 3.37 0.1 3.9 150 --definitions "$definitions" --rule 2

# Mistakes.
check 1 "dravhost convert: no conversion from units 3 to units 2 in $definitions" \
  "$host" convert 1 --definitions "$definitions" --from 3 --to 2
check 1 "dravhost convert: conversion 99: Invalid conversion ID" "$host" convert 1 --definitions "$definitions" --id 99
check 1 "dravhost round: the definitions hold several rules: name one with --rule" \
  "$host" round 1 --definitions "$definitions"
check 1 "dravhost round: no rule 7 in $definitions" "$host" round 1 --definitions "$definitions" --rule 7
check 2 "dravhost: round: 'abc' is no number
dravhost round: values rounded by a rule
usage:
  dravhost round VALUE... --definitions FILE [--rule RULE] [--delimiter TEXT]" "$host" round abc --definitions "$definitions"
check 1 "dravhost round: cannot read the definitions file $tmp/none.txt" "$host" round 1 --definitions "$tmp/none.txt"
printf 'rule 1 1\n  interval [0,1) conversion 4\n    primary x\n' >"$tmp/bad.txt"
check 1 "dravhost round: $tmp/bad.txt:3: not a number for the precision: x" "$host" round 1 --definitions "$tmp/bad.txt"
printf 'rule 1 1\n  interval [0,1\n' >"$tmp/bad.txt"
check 1 "dravhost round: $tmp/bad.txt:2: not a range such as [0,1): [0,1" "$host" round 1 --definitions "$tmp/bad.txt"
printf 'rule 1 1\n  interval [0,1)\n  secondary 1\n' >"$tmp/bad.txt"
check 1 "dravhost round: $tmp/bad.txt:2: the interval has no primary mappings" "$host" round 1 --definitions "$tmp/bad.txt"
printf 'conversion 1 1 2 3\nconversion 1 1 2 4\n' >"$tmp/bad.txt"
check 1 "dravhost convert: $tmp/bad.txt:2: ERROR: IUnitConversion with matching id already added.
Error occurred in CUnitConversionsCollection::AddUnitConversion(IUnitConversion *)" \
  "$host" convert 1 --definitions "$tmp/bad.txt" --id 1
check 2 "dravhost: round: VALUE is missing
dravhost round: values rounded by a rule
usage:
  dravhost round VALUE... --definitions FILE [--rule RULE] [--delimiter TEXT]" "$host" round

host_test_finish
