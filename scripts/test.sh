#!/usr/bin/env bash
# Installs the dependencies, builds the engine and its tests (Release with bounds checks,
# the 32-bit KAL_SIM, and a sanitizer build of the tests) and runs every test. The
# end-to-end tests run against both KAL_SIM_64 and the 32-bit KAL_SIM (tests "m32.*"),
# which scripts/run-m32.sh starts natively or, where the kernel refuses 32-bit programs,
# through the emulator qemu-i386; there only the emulated set of tests/CMakeLists.txt runs
# (the label m32-native marks the rest), and where neither works the m32 tests are skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/check-format.sh
scripts/check-layers.sh
JOBS=$(nproc)

cmake -S . -B build/m32 -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAL_CHECK_BOUNDS=ON -DKAL_M32=ON
cmake --build build/m32 -j "$JOBS"

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAL_CHECK_BOUNDS=ON -DKAL_BUILD_BENCH=ON \
  -DKAL_M32_ENGINE="$PWD/build/m32/app/KAL_SIM"
cmake --build build/release -j "$JOBS"
leave_out=()
if how=$(scripts/run-m32.sh --how build/m32/app/KAL_SIM); then
  echo "The 32-bit KAL_SIM runs here: $how"
  [ "$how" = native ] || leave_out=(-LE m32-native)
else
  echo "The 32-bit KAL_SIM cannot run here (reason above): the m32 tests are skipped"
fi
ctest --test-dir build/release --output-on-failure -j "$JOBS" "${leave_out[@]}"

cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DKAL_CHECK_BOUNDS=ON -DKAL_SANITIZE=ON -DKAL_BUILD_BENCH=OFF
cmake --build build/sanitize -j "$JOBS"
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/sanitize --output-on-failure -j "$JOBS"
