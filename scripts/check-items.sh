#!/usr/bin/env bash
# Fails when engine, test or bench code reaches a work-array item, an object-table word, a
# die-record word or an object-record word by a bare number, converts a stored real to an
# integer outside fem2d/common/stored_words.h, or writes its own table lookup: every such
# access goes through the names and the one accessor of fem2d/common.
set -uo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h' | grep -E '^(fem2d|lib2d|pre2d3d|run|user_routine|app|tests|bench)/')
# The homes of the names and accessors.
homes='^fem2d/common/(item_names\.h|items\.(h|cpp)|object_table\.h|stored_words\.h|die_words\.h|object_record\.h|table_helpers\.(h|cpp))$'
checked=()
for f in "${files[@]}"; do [[ $f =~ $homes ]] || checked+=("$f"); done
engine=()
for f in "${checked[@]}"; do [[ $f =~ ^(tests|bench)/ ]] || engine+=("$f"); done

status=0
report() {  # report <what> <pattern> <files...>
  local what=$1 pattern=$2
  shift 2
  local hits
  hits=$(grep -nE -- "$pattern" "$@" | grep -vE ':[0-9]+:\s*//')
  if [ -n "$hits" ]; then
    echo "$what:"
    echo "$hits" | sed 's/^/  /'
    status=1
  fi
}
report "work-array item by number" \
  '\b(ritem|iitem|itemStart|rowLength|itemValue)\s*\(\s*(static_cast<[^>]*>\s*\(\s*)?[0-9]' "${checked[@]}"
# Calls whose last argument names a word: the object-table and die-record accessors.
lastArgLiteral() {  # lastArgLiteral <function names as a|b> <files...>
  local names=$1
  shift
  perl -ne '
    BEGIN { $n = shift @ARGV }
    while (/\b(?:'"$names"')\s*(\((?:[^()]++|(?1))*\))/g) {
      my $args = substr($1, 1, -1);
      my ($depth, $last) = (0, 0);
      for my $i (0 .. length($args) - 1) {
        my $c = substr($args, $i, 1);
        $depth++ if $c eq "(";
        $depth-- if $c eq ")";
        $last = $i + 1 if $c eq "," && $depth == 0;
      }
      my $w = substr($args, $last);
      if ($w =~ /^\s*(static_cast<\w+>\(\s*)?\d+\s*\)?\s*$/) { print "$ARGV:$.:$_"; last }
    }
    close ARGV if eof;' "$names" "$@"
}
hits=$(lastArgLiteral 'objWord|dieWord|primaryDieWord|bndWord' "${checked[@]}")
if [ -n "$hits" ]; then
  echo "object-table or die-record word by number:"
  echo "$hits" | sed 's/^/  /'
  status=1
fi
report "die-record word by number" \
  '\bBNDRY\s*\(\s*[0-9]' "${engine[@]}"
report "object-record word by number" \
  '(itemValue\s*\(\s*item::OBJREC\s*,[^,]+,|\bOBJREC\s*\()\s*[0-9]' "${engine[@]}"
report "stored real converted outside truncWord/nearestWord" \
  '\bl?lround\s*\(|static_cast<(std::)?int(32_t)?>\s*\(\s*std::(round|trunc)\s*\(' "${engine[@]}"
report "table lookup outside tableStart/tableLength" 'TABDIR\s*\(\s*2\s*\*' "${engine[@]}"
[ $status -eq 0 ] && echo "check-items: no item, word or table reached by a bare number"
exit $status
