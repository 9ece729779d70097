#!/bin/sh
# Screenshot of the running launcher window: runs a stamped copy of the launcher against a
# local update server under Xvfb (with the xcompmgr compositing manager, so that per-pixel alpha
# blends) and writes what the screen shows to a PNG file.
set -eu

usage() {
    cat <<'TEXT'
Usage: tools/screenshot/screenshot.sh OUT.png [options]

  --build DIR         build folder holding the launcher, tavrune-kitmaker, tavrune-serve
                      and tavrune-screen-grab (default: ./build)
  --server-root DIR   server root (made by tavrune-publish) for the local update server
                      (default: one whose files.xml lists no file, with the demo's news page)
  --base-url URL      stamp this update server instead of starting a local one
  --wait SECONDS      time the launcher runs before the shot (default: 4)
  --window            crop the shot to the launcher's window (default: the whole screen)
  --no-compositor     no compositing manager: shows how a plain X desktop draws the window
  --help              show this text

Needs xvfb-run, xcompmgr and xdotool, as installed by scripts/install-deps.sh.
Run as root, the launcher shows no news panel unless QTWEBENGINE_DISABLE_SANDBOX=1 is set.
TEXT
}

out=""
build="./build"
server_root=""
base_url=""
wait_seconds=4
crop=0
compositor=1
inside=0
while [ $# -gt 0 ]; do
    case "$1" in
        --help|-h) usage; exit 0 ;;
        --build) build="$2"; shift ;;
        --server-root) server_root="$2"; shift ;;
        --base-url) base_url="$2"; shift ;;
        --wait) wait_seconds="$2"; shift ;;
        --window) crop=1 ;;
        --no-compositor) compositor=0 ;;
        --inside) inside=1 ;;
        -*) echo "screenshot.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
        *) [ -z "$out" ] || { echo "screenshot.sh: more than one output" >&2; exit 2; }; out="$1" ;;
    esac
    shift
done
[ -n "$out" ] || { usage >&2; exit 2; }

if [ "$inside" -eq 0 ]; then
    build=$(cd "$build" && pwd)
    launcher="$build/src/launcher/tavrune-launcher"
    kitmaker="$build/tools/kitmaker/tavrune-kitmaker"
    serve="$build/tools/serve/tavrune-serve"
    for tool in "$launcher" "$kitmaker" "$serve" "$build/tools/screenshot/tavrune-screen-grab"; do
        [ -x "$tool" ] || { echo "screenshot.sh: $tool is not built" >&2; exit 1; }
    done
    work=$(mktemp -d)
    server_pid=""
    cleanup() {
        [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null || true
        rm -rf "$work"
    }
    trap cleanup EXIT INT TERM

    if [ -z "$base_url" ]; then
        if [ -z "$server_root" ]; then
            server_root="$work/server"
            mkdir -p "$server_root"
            printf '<?xml version="1.0" encoding="UTF-8"?>\n<files>\n</files>\n' \
                > "$server_root/files.xml"
            news="$(dirname "$0")/../../resources/demo/news.html"
            [ ! -f "$news" ] || cp "$news" "$server_root/news.html"
        fi
        # A free port, picked by the server itself.
        "$serve" "$server_root" --listen "127.0.0.1:0" --quiet > "$work/server.log" 2>&1 &
        server_pid=$!
        for _ in $(seq 1 100); do
            base_url=$(sed -n 's/^listening on \(http[^ ]*\)$/\1/p' "$work/server.log" | head -n 1)
            [ -z "$base_url" ] || break
            sleep 0.1
        done
        [ -n "$base_url" ] || { echo "screenshot.sh: the update server did not start" >&2; exit 1; }
    fi
    mkdir -p "$work/launcher"
    "$kitmaker" "$launcher" --base-url "$base_url" --news-url "${base_url}news.html" \
        -o "$work/launcher/tavrune-launcher" > /dev/null
    chmod +x "$work/launcher/tavrune-launcher"

    case "$out" in /*) ;; *) out="$(pwd)/$out" ;; esac
    set -- "$out" --build "$build" --wait "$wait_seconds" --inside
    [ "$crop" -eq 0 ] || set -- "$@" --window
    [ "$compositor" -eq 1 ] || set -- "$@" --no-compositor
    LAUNCHER_COPY="$work/launcher/tavrune-launcher" \
        xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
    exit $?
fi

# Inside the X server.
compositor_pid=""
if [ "$compositor" -eq 1 ]; then
    xcompmgr > /dev/null 2>&1 &
    compositor_pid=$!
    sleep 0.5
fi
"$LAUNCHER_COPY" > /dev/null 2>&1 &
launcher_pid=$!
sleep "$wait_seconds"
if [ "$crop" -eq 1 ]; then
    window=$(xdotool search --name '^Tavrune Varo$' | head -n 1)
    eval "$(xdotool getwindowgeometry --shell "$window")"
    "$build/tools/screenshot/tavrune-screen-grab" "$out" "$X" "$Y" "$WIDTH" "$HEIGHT"
else
    "$build/tools/screenshot/tavrune-screen-grab" "$out"
fi
status=$?
kill "$launcher_pid" 2>/dev/null || true
[ -z "$compositor_pid" ] || kill "$compositor_pid" 2>/dev/null || true
exit $status
