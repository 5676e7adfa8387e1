#!/usr/bin/env bash
# Installs every package the build and the tests need (Debian). Safe to run again.
#
# The 32-bit KAL_SIM (cmake -DKAL_M32=ON) needs g++-multilib and the i386 runtime libraries
# of MUMPS (sequential) and OpenBLAS/LAPACK beside the amd64 packages; their i386 -dev
# packages cannot be installed beside the amd64 ones, so the build links the versioned i386
# shared objects with the amd64 headers. SPOOLES is left out on purpose: its i386 runtime
# package needs OpenMPI's i386 runtime, which cannot be installed beside the amd64 OpenMPI
# that the amd64 SPOOLES and MUMPS packages need (installing it would remove them).
# qemu-user brings the user-mode emulator qemu-i386, which starts the 32-bit program on
# machines whose kernel refuses 32-bit programs (scripts/run-m32.sh).
set -euo pipefail
PACKAGES=(
  g++ gfortran cmake ninja-build clang-format
  libgtest-dev libgmock-dev
  libmumps-seq-dev libspooles-dev
  libopenblas-dev liblapack-dev
  g++-multilib
  libmumps-seq-5.5:i386 libopenblas0-pthread:i386 liblapack3:i386 libgfortran5:i386
  qemu-user
)
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
update=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
  update=1
fi
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ] || [ $update -eq 1 ]; then
  $SUDO apt-get update
fi
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
