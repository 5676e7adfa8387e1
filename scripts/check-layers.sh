#!/usr/bin/env bash
# Fails when a source of the engine includes a header of a folder above its own.
#
# The folders and their order come from the layer list KAL_LAYERS of the top-level
# CMakeLists.txt (lowest first; app/ comes last). A file of folder F may include headers of
# F and of the folders before F in the list; every engine source must lie in a listed
# folder, and every header it includes from the repository must too. The build enforces
# the finer rule (each folder library sees only the folders it names in DEPENDS); this
# check needs no build and names every wrong-way include at once.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t layers < <(awk '/^set\(KAL_LAYERS/ { on = 1; next }
  on { sub(/#.*/, ""); n = split($0, w, /[ \t)]+/)
       for (i = 1; i <= n; i++) if (w[i] != "") print w[i]
       if ($0 ~ /\)/) exit }' CMakeLists.txt)
layers+=(app)
if [ ${#layers[@]} -lt 2 ]; then
  echo "check-layers: no layer list KAL_LAYERS in CMakeLists.txt" >&2
  exit 2
fi
declare -A rank
for i in "${!layers[@]}"; do rank[${layers[$i]}]=$i; done

roots=()
for l in "${layers[@]}"; do roots+=("${l%%/*}"); done
mapfile -t roots < <(printf '%s\n' "${roots[@]}" | sort -u)

bad=0
while IFS= read -r file; do
  from=${file%/*}
  if [ -z "${rank[$from]+x}" ]; then
    echo "$file: folder $from is not in the layer list KAL_LAYERS of CMakeLists.txt"
    bad=1
    continue
  fi
  while IFS=: read -r line header; do
    [ -f "$header" ] || continue  # a system or third-party header, or one of the build folder
    to=${header%/*}
    if [ -z "${rank[$to]+x}" ]; then
      echo "$file:$line: includes $header, whose folder $to is not in the layer list"
      bad=1
    elif [ "${rank[$to]}" -gt "${rank[$from]}" ]; then
      echo "$file:$line: includes $header of $to, a layer above $from"
      bad=1
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
    sed 's/^\([0-9]*\):[^"]*"\([^"]*\)".*/\1:\2/' || true)
done < <(git ls-files --cached --others --exclude-standard -- "${roots[@]/%//*.h}" "${roots[@]/%//*.cpp}" "${roots[@]/%//*.c}")

if [ $bad -ne 0 ]; then
  echo "check-layers: wrong-way includes (see the layer table in docs/ARCHITECTURE.md)" >&2
  exit 1
fi
echo "check-layers: ${#layers[@]} layers, no wrong-way include"
