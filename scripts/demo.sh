#!/usr/bin/env bash
# The demo: publishes a generated sample game (with a news page) to a local update server,
# stamps the launcher with that server's addresses into a fresh installation folder and starts
# its window on the user's display: it brings the installation up to date, shows the news and
# starts the sample client with its Start buttons. The server runs while the window is open.
# Without a display (neither DISPLAY nor WAYLAND_DISPLAY set) the headless front end brings the
# installation up to date instead: a full installation, then a quick check.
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
# The sample client: says that it ran, on the terminal and in client.log of the installation.
cat > "$game/varo_system_en/tr.exe" <<'CLIENT'
#!/bin/sh
echo "Tavrune client started from $0" | tee -a "$(dirname "$0")/../client.log"
CLIENT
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

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "== No display (neither DISPLAY nor WAYLAND_DISPLAY is set): the headless front end"
  echo "   brings the installation up to date instead of the launcher window"
  "$build_dir/tools/kitmaker/tavrune-kitmaker" "$build_dir/src/cli/tavrune-update" \
    --news-url "${url}news.html" --base-url "$url" --client-exe 'varo_system_en\tr.exe' \
    -o "$install/tavrune-update"
  "$build_dir/tools/kitmaker/tavrune-kitmaker" --show "$install/tavrune-update"
  echo "== First run: a fresh installation in $install"
  (cd "$install" && ./tavrune-update)
  echo "== Second run: a quick check"
  (cd "$install" && ./tavrune-update)
  echo "== Done. The installation is in $install; the server's log is $log"
  exit 0
fi

# The launcher lives in the installation folder: it writes the game's files next to itself.
echo "== Stamping the launcher with the server's addresses into $install"
"$build_dir/tools/kitmaker/tavrune-kitmaker" "$build_dir/src/launcher/tavrune-launcher" \
  --news-url "${url}news.html" --base-url "$url" --client-exe 'varo_system_en\tr.exe' \
  -o "$install/tavrune-launcher"
chmod +x "$install/tavrune-launcher"
"$build_dir/tools/kitmaker/tavrune-kitmaker" --show "$install/tavrune-launcher"

if [ "$(id -u)" -eq 0 ] && [ -z "${QTWEBENGINE_DISABLE_SANDBOX:-}" ]; then
  echo "   Running as root: the web engine does not start sandboxed as root, so the news panel"
  echo "   stays empty. To see it in this local demo, run it with QTWEBENGINE_DISABLE_SANDBOX=1"
  echo "   (a web view without its sandbox: never do that for pages from elsewhere)."
fi
echo "== Starting the launcher window: it updates $install and shows the news."
echo "   Press Start to run the sample client, or the close button to end the demo."
status=0
(cd "$install" && ./tavrune-launcher) || status=$?
kill "$server_pid" 2>/dev/null || true
wait "$server_pid" 2>/dev/null || true
echo "== The launcher ended with exit code $status; the update server is stopped."
# A client started by Start runs on its own: give it a moment to report.
for _ in $(seq 1 20); do [ -f "$install/client.log" ] && break; sleep 0.1; done
if [ -f "$install/client.log" ]; then
  echo "   The sample client ran: $(tail -n 1 "$install/client.log")"
fi
echo "== The installation is in $install; the server's log is $log"
