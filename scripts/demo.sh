#!/usr/bin/env bash
# The demo: publishes a generated sample game (with a news page) to a local update server,
# stamps the launcher with that server's addresses, and brings a fresh installation up to
# date with it: first a full installation, then a quick check that finds nothing to fetch.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build}
"$root/scripts/build.sh"

demo="$build_dir/demo"
game="$demo/game"
server_root="$demo/server"
install="$demo/install"
rm -rf "$demo"
mkdir -p "$game" "$server_root" "$install"

echo "== Generating a sample game in $game"
mkdir -p "$game/varo_system_en" "$game/data/maps" "$game/data/sounds" "$game/config"
for i in $(seq 1 40); do
  for j in $(seq 1 400); do echo "region $i, tile $j: grass, stone, river"; done \
    > "$game/data/maps/region$(printf %02d "$i").map"
done
head -c 3000000 /dev/urandom > "$game/data/sounds/ambience.ogg"
head -c 12000000 /dev/urandom > "$game/data/world.pak"   # larger than 9 MiB: fetched alone
printf 'fullscreen=1\nlanguage=en\n' > "$game/config/game.cfg"
printf 'name=\n' > "$game/user.ini"
printf '#!/bin/sh\necho "Tavrune client started"\n' > "$game/varo_system_en/tr.exe"
chmod +x "$game/varo_system_en/tr.exe"
echo "Welcome to the realm of Varo." > "$game/Tavrune & Varo.txt"

echo "== Publishing it to $server_root"
"$build_dir/tools/publish/tavrune-publish" "$game" "$server_root" \
  --critical '*.cfg' --once 'user.ini'
cp "$root/resources/demo/news.html" "$server_root/news.html"

echo "== Starting the update server"
log="$demo/server.log"
"$build_dir/tools/serve/tavrune-serve" "$server_root" --listen 127.0.0.1:0 >"$log" 2>&1 &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true' EXIT
url=""
for _ in $(seq 1 100); do
  url=$(sed -n 's/^listening on \(http[^ ]*\)$/\1/p' "$log" | head -n 1)
  [ -n "$url" ] && break
  sleep 0.1
done
[ -n "$url" ] || { echo "the update server did not start:"; cat "$log"; exit 1; }
echo "   $url"

echo "== Stamping the launcher with the server's addresses"
"$build_dir/tools/kitmaker/tavrune-kitmaker" "$build_dir/src/cli/tavrune-update" \
  --news-url "${url}news.html" --base-url "$url" --client-exe 'varo_system_en\tr.exe' \
  -o "$install/tavrune-update"
"$build_dir/tools/kitmaker/tavrune-kitmaker" --show "$install/tavrune-update"

echo "== First run: a fresh installation in $install"
(cd "$install" && ./tavrune-update)
echo "== Second run: a quick check"
(cd "$install" && ./tavrune-update)
echo "== Done. The installation is in $install; the server's log is $log"
