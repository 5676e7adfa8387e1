#!/usr/bin/env bash
# Installs every package the build and the tests need (Debian). Safe to run again.
set -euo pipefail
PACKAGES=(
  g++ gfortran cmake ninja-build clang-format
  libgtest-dev libgmock-dev
  libmumps-seq-dev libspooles-dev
  libopenblas-dev liblapack-dev
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
