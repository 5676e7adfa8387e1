#!/usr/bin/env bash
# Runs every golden case under tests/cases/ and compares its results with the case file.
# Usage: run-cases.sh <engine binary> <case_values tool> [case ...]
# A 32-bit engine is started through scripts/run-m32.sh (natively or under the emulator);
# when this machine can start it neither way the script prints why and exits with 77 (skip).
# A case folder holds case.txt and, unless case.txt names another with "database <path>",
# the database FOR003; other files of the folder (control files) are copied beside it.
# Lines of case.txt:
#   exit <code>                 exit code of the engine
#   stop <state> <code>         first record of the stop report "REMESH.SCR"
#   listing <text>              a listing line equal to <text> (after the one separating blank)
#   value <step> <ITEM> <first> <stride> <count> <scale> <expected> <rtol>
#                               scale x the sum of count entries of a real item of stored step
#                               <step>, within rtol (relative) of expected
#   file <name> <expected>      the file <name> written in the run folder equals the file
#                               <expected> of the case folder byte for byte
set -uo pipefail
engine=$(realpath "$1")
values=$(realpath "$2")
shift 2
here=$(cd "$(dirname "$0")" && pwd)
launch=()
if [ "$(head -c 5 "$engine" | od -An -tx1 | tr -d ' \n')" = 7f454c4601 ]; then
  launcher="$here/../../scripts/run-m32.sh"
  how=$("$launcher" --how "$engine") || exit 77
  echo "the 32-bit engine runs $how"
  launch=("$launcher")
fi
cases=("$@")
if [ ${#cases[@]} -eq 0 ]; then
  for d in "$here"/*/; do [ -f "$d/case.txt" ] && cases+=("$(basename "$d")"); done
fi
failures=0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for name in "${cases[@]}"; do
  dir="$here/$name"
  work="$scratch/$name"
  mkdir -p "$work"
  db="$dir/FOR003"
  while read -r key rest; do
    [ "$key" = database ] && db="$dir/$rest"
  done < "$dir/case.txt"
  cp "$db" "$work/FOR003"
  for f in "$dir"/*; do
    case "$(basename "$f")" in case.txt | FOR003) ;; *) cp "$f" "$work/" ;; esac
  done
  (cd "$work" && "${launch[@]}" "$engine" > listing.txt 2> errors.txt)
  code=$?
  bad=0
  fail() { echo "  $name: $*"; bad=1; }
  while IFS= read -r line; do
    case "$line" in '' | '#'*) continue ;; esac
    key=${line%% *}
    rest=${line#* }
    case "$key" in
      database) ;;
      exit) [ "$code" = "$rest" ] || fail "exit code $code, expected $rest" ;;
      stop)
        got=$(head -n 1 "$work/REMESH.SCR" 2> /dev/null | awk '{print $1, $2}')
        [ "$got" = "$rest" ] || fail "stop report '$got', expected '$rest'" ;;
      listing)
        grep -Fxq -- "$rest" "$work/listing.txt" || fail "no listing line '$rest'" ;;
      value)
        read -r step item first stride count scale expected rtol <<< "$rest"
        got=$("$values" "$work/FOR003" "$step" "$item" "$first" "$stride" "$count" "$scale") ||
          { fail "value $item of step $step not readable"; continue; }
        awk -v g="$got" -v e="$expected" -v r="$rtol" \
          'BEGIN { d = g - e; if (d < 0) d = -d; a = e < 0 ? -e : e; exit !(d <= r * a) }' ||
          fail "$item of step $step is $got, expected $expected (rtol $rtol)" ;;
      file)
        read -r written expected <<< "$rest"
        cmp -s -- "$work/$written" "$dir/$expected" || fail "$written differs from $expected" ;;
      *) fail "unknown line '$line'" ;;
    esac
  done < "$dir/case.txt"
  [ -s "$work/errors.txt" ] && fail "the engine wrote to standard error"
  if [ $bad -eq 0 ]; then echo "case $name: passed"; else
    kept="${TMPDIR:-/tmp}/kal-case-$name-failed"
    rm -rf "$kept" && cp -r "$work" "$kept"
    echo "case $name: FAILED (run folder kept in $kept)"
    failures=$((failures + 1))
  fi
done
[ $failures -eq 0 ]
