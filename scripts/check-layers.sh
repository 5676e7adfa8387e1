#!/usr/bin/env bash
# Fails when a source of the engine includes a header of a folder above its own, or of a
# lower folder that its library does not declare.
#
# The folders and their order come from the layer list KAL_LAYERS of the top-level
# CMakeLists.txt (lowest first; app/ comes last and may use every folder). Each folder's
# CMakeLists.txt declares its library with kal_add_library(<name> DEPENDS <library>...).
# The check, without a build:
#   - every engine source lies in a listed folder, and so does every header it includes;
#   - a folder includes headers only of its own folder and of folders before it in the list;
#   - a folder includes headers only of the folders its library reaches through DEPENDS
#     (directly or not), as the build requires (each library compiles against an include
#     root that shows just those folders);
#   - DEPENDS names only libraries of folders before the folder's own.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t layers < <(awk '/^set\(KAL_LAYERS/ { on = 1; next }
  on { sub(/#.*/, ""); n = split($0, w, /[ \t)]+/)
       for (i = 1; i <= n; i++) if (w[i] != "") print w[i]
       if ($0 ~ /\)/) exit }' CMakeLists.txt)
if [ ${#layers[@]} -lt 1 ]; then
  echo "check-layers: no layer list KAL_LAYERS in CMakeLists.txt" >&2
  exit 2
fi
declare -A rank lib folderOf reach
for i in "${!layers[@]}"; do rank[${layers[$i]}]=$i; done

bad=0
fail() {
  echo "$*"
  bad=1
}

# The library of each folder and the folders it reaches (its own and those of its DEPENDS,
# transitively); the folders come lowest first, so every dependency is known already.
for f in "${layers[@]}"; do
  # kal_add_library(...) of the folder's CMakeLists.txt as one line of words.
  words=$(tr '\n' ' ' < "$f/CMakeLists.txt" | sed -n 's/.*kal_add_library(\([^)]*\)).*/\1/p')
  read -r -a w <<< "$words"
  if [ ${#w[@]} -eq 0 ]; then
    fail "$f/CMakeLists.txt: no kal_add_library(...)"
    continue
  fi
  lib[$f]=${w[0]}
  folderOf[${w[0]}]=$f
  reach[$f]=" $f "
  mode=
  for word in "${w[@]:1}"; do
    case "$word" in
      DEPENDS | SOURCES) mode=$word ;;
      *)
        [ "$mode" = DEPENDS ] || continue
        dep=${folderOf[$word]:-}
        if [ -z "$dep" ]; then
          fail "$f/CMakeLists.txt: DEPENDS $word, which is not the library of a folder before $f"
        else
          reach[$f]+="${reach[$dep]} "
        fi
        ;;
    esac
  done
done
reach[app]=" ${layers[*]} "
layers+=(app)
rank[app]=$((${#layers[@]} - 1))

roots=()
for l in "${layers[@]}"; do roots+=("${l%%/*}"); done
mapfile -t roots < <(printf '%s\n' "${roots[@]}" | sort -u)

while IFS= read -r file; do
  from=${file%/*}
  if [ -z "${rank[$from]+x}" ]; then
    fail "$file: folder $from is not in the layer list KAL_LAYERS of CMakeLists.txt"
    continue
  fi
  while IFS=: read -r line header; do
    [ -f "$header" ] || continue  # a system or third-party header, or one of the build folder
    to=${header%/*}
    if [ -z "${rank[$to]+x}" ]; then
      fail "$file:$line: includes $header, whose folder $to is not in the layer list"
    elif [ "${rank[$to]}" -gt "${rank[$from]}" ]; then
      fail "$file:$line: includes $header of $to, a layer above $from"
    elif [[ "${reach[$from]}" != *" $to "* ]]; then
      fail "$file:$line: includes $header, but ${lib[$from]} does not depend on ${lib[$to]}" \
        "(add it to DEPENDS in $from/CMakeLists.txt)"
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
    sed 's/^\([0-9]*\):[^"]*"\([^"]*\)".*/\1:\2/' || true)
done < <(git ls-files --cached --others --exclude-standard -- \
  "${roots[@]/%//*.h}" "${roots[@]/%//*.cpp}" "${roots[@]/%//*.c}")

if [ $bad -ne 0 ]; then
  echo "check-layers: wrong-way or undeclared includes (see the layer table in docs/ARCHITECTURE.md)" >&2
  exit 1
fi
echo "check-layers: ${#layers[@]} layers, no wrong-way or undeclared include"
