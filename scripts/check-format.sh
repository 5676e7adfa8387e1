#!/usr/bin/env bash
# Fails when a C or C++ source of the project differs from its clang-format layout.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c')
clang-format --dry-run --Werror "${files[@]}"
