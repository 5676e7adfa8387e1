#!/usr/bin/env bash
# Fails when a C or C++ source of the project differs from its clang-format layout.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c')
clang-format --dry-run --Werror "${files[@]}"
# Items, object-table, object-record and die-record words by name only (see the script).
scripts/check-items.sh
