#!/usr/bin/env bash
# Installs the dependencies, builds KAL_SIM_64 and runs it on the bundled example
# model in a fresh working folder under build/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAL_CHECK_BOUNDS=ON
cmake --build build/release -j "$(nproc)" --target KAL_SIM_64
run="build/example-run-$(date +%Y%m%d-%H%M%S)-$$"
mkdir -p "$run"
if [ -f examples/upsetting/FOR003 ]; then
  cp examples/upsetting/* "$run"/
fi
cd "$run"
echo "Working folder: $PWD"
../release/app/KAL_SIM_64
echo "Exit code: $?"
