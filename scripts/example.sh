#!/usr/bin/env bash
# Installs the dependencies, builds the engine and runs it on the bundled example model in
# a fresh working folder under build/: KAL_SIM_64, or with --m32 the 32-bit KAL_SIM (started
# by scripts/run-m32.sh: natively, or through the emulator qemu-i386 where the kernel refuses
# 32-bit programs).
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in
  "") folder=release target=KAL_SIM_64 options=() launch=() ;;
  --m32) folder=m32 target=KAL_SIM options=(-DKAL_M32=ON) launch=("$PWD/scripts/run-m32.sh") ;;
  *)
    echo "Usage: scripts/example.sh [--m32]" >&2
    exit 2
    ;;
esac
scripts/install-deps.sh
cmake -S . -B "build/$folder" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAL_CHECK_BOUNDS=ON "${options[@]}"
cmake --build "build/$folder" -j "$(nproc)" --target "$target"
run="build/example-run-$(date +%Y%m%d-%H%M%S)-$$"
mkdir -p "$run"
if [ -f examples/upsetting/FOR003 ]; then
  cp examples/upsetting/* "$run"/
fi
cd "$run"
echo "Working folder: $PWD"
code=0
"${launch[@]}" "../$folder/app/$target" || code=$?
echo "Exit code: $code"
