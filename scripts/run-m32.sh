#!/usr/bin/env bash
# Starts a 32-bit program of this project (the 32-bit KAL_SIM): natively when this machine
# runs 32-bit programs, else through the user-mode emulator qemu-i386 (Debian's qemu-user)
# when it is installed. Kernels may be set to refuse 32-bit programs ("Exec format error").
#
#   scripts/run-m32.sh PROGRAM [ARG...]   runs PROGRAM in the current folder (exec: the exit
#                                         code and signals are the program's own)
#   scripts/run-m32.sh --how PROGRAM      prints "native" or "qemu-i386"
# When neither way works both print the reason on standard error and exit with 77.
#
# Which way works is found by running the tiny program kal_m32_probe that a KAL_M32 build
# folder builds beside KAL_SIM (KAL_M32_PROBE names another), never by reading kernel files.
set -uo pipefail
how_only=0
if [ "${1:-}" = --how ]; then
  how_only=1
  shift
fi
if [ $# -lt 1 ]; then
  echo "Usage: scripts/run-m32.sh [--how] PROGRAM [ARG...]" >&2
  exit 2
fi
program=$1
shift
probe=${KAL_M32_PROBE:-$(dirname -- "$program")/kal_m32_probe}
if [ ! -f "$probe" ]; then
  echo "run-m32: no 32-bit probe at $probe (build the target kal_m32_probe of the KAL_M32 folder)" >&2
  exit 77
fi
if "$probe" > /dev/null 2>&1; then
  how=native
elif command -v qemu-i386 > /dev/null 2>&1 && qemu-i386 -L / "$probe" > /dev/null 2>&1; then
  how=qemu-i386
else
  if command -v qemu-i386 > /dev/null 2>&1; then
    echo "run-m32: this machine does not run 32-bit programs, and qemu-i386 cannot run the probe $probe" >&2
  else
    echo "run-m32: this machine does not run 32-bit programs and qemu-i386 (Debian package qemu-user) is not installed" >&2
  fi
  exit 77
fi
if [ $how_only -eq 1 ]; then
  echo "$how"
  exit 0
fi
if [ $how = native ]; then
  exec "$program" "$@"
fi
exec qemu-i386 -L / "$program" "$@"
