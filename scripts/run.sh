#!/usr/bin/env bash
# Runs the project: installs what is needed, builds the desktop client and the
# local stand-in services, starts the services on loopback and the client
# pointed at them.
#   scripts/run.sh           with a display: the client opens for you to use
#                            (log in with 13800000000 / demo1234)
#   scripts/run.sh --shots   without a display (or when asked): the client runs
#                            under Xvfb, walks through its pages and leaves
#                            screenshots in shots/, then exits
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

shots=0
if [ "${1:-}" = "--shots" ] || [ -z "${DISPLAY:-}" ]; then shots=1; fi

bash scripts/install-deps.sh

build="build/run"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZORVANE_BUILD_TESTS=ON -DZORVANE_BUILD_BENCH=OFF -DZORVANE_BUILD_CLIENT=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target VorlinDesk vorlin_standin

# The stand-in services on a free loopback port.
work="$(mktemp -d)"
standin_log="$work/standin.log"
"$build/bin/vorlin_standin" --port 0 >"$standin_log" 2>&1 &
standin_pid=$!
cleanup() {
  kill "$standin_pid" 2>/dev/null || true
  wait "$standin_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 1 100); do
  grep -q '^listening on ' "$standin_log" 2>/dev/null && break
  sleep 0.1
done
base="$(sed -n 's/^listening on \(http:[^ ]*\)$/\1/p' "$standin_log")"
if [ -z "$base" ]; then
  echo "vorlin_standin did not start:" >&2
  cat "$standin_log" >&2
  exit 1
fi
echo "stand-in services: $base (login ${base}login/, course ${base}course/)"

export VORLIN_LOGIN_SERVICE_URL="${base}login/"
export VORLIN_COURSE_SERVICE_URL="${base}course/"
export VORLIN_LIVE_SERVICE_URL="${base}live/"
export VORLIN_PRODUCT_SITE_URL="${base}site/"
# The web engine's sandbox cannot start for root.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi

if [ "$shots" -eq 0 ]; then
  apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
  mkdir -p "$apps"
  cp "$build/share/applications/VorlinDesk.desktop" "$apps/"
  if command -v xdg-mime >/dev/null; then
    xdg-mime default VorlinDesk.desktop x-scheme-handler/zeltovorlin || true
  fi
  "$build/bin/VorlinDesk"
  exit $?
fi

# Headless: a private profile so that an earlier session changes nothing.
mkdir -p "$root/shots" "$work/runtime"
chmod 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu}"
export VORLIN_SCREENSHOT_DIR="$root/shots"
xvfb-run -a -s "-screen 0 1600x1000x24" "$build/bin/VorlinDesk"
echo "screenshots:"
ls -1 "$root/shots"/*.png
