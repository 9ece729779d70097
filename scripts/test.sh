#!/usr/bin/env bash
# Builds everything and runs the whole test suite. Extra arguments go to ctest (e.g. -R engine).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build}
"$root/scripts/build.sh"
cd "$build_dir"
ctest --output-on-failure --timeout 900 -j "$(nproc)" "$@"
