#!/bin/sh
# Builds and runs the publish/serve benchmark. Usage: bench/publish/run.sh [MEGABYTES]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${BUILD_DIR:-$top/build}
[ -f "$build/build.ninja" ] || cmake -S "$top" -B "$build" -G Ninja
cmake --build "$build" --target tavrune_bench_publish -j2
exec "$build/bench/publish/tavrune_bench_publish" "${1:-48}"
