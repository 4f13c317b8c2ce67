#!/usr/bin/env bash
# Runs the project: installs what is needed, builds the desktop client, the
# local stand-in services and the development messaging server, starts both
# services on loopback and the client pointed at them.
#   scripts/run.sh           with a display: the client opens for you to use
#                            (log in with 13800000000 / demo1234; it signs in
#                            to messaging on the development server, and the
#                            demo lesson's live room has a teacher writing in
#                            its chat)
#   scripts/run.sh --shots   without a display (or when asked): the client runs
#                            under Xvfb, walks through its pages and leaves
#                            screenshots in shots/ (or $VORLIN_SHOTS_OUT), then
#                            exits
#   --prebuilt DIR           use the programs already built in DIR (no package
#                            installation, no build): the end-to-end suite
#                            runs the set-up this way
# Everything a run leaves (the logs of the client, the messaging library,
# both servers and the demo room's teacher, the client's settings and the
# library's databases) is kept in demo-run/ of the checkout (or
# $VORLIN_RUN_DIR); git ignores it. The next run empties that folder only when
# an earlier run made it (it leaves the marker file .vorlin-demo-run there); a
# folder that holds anything else is refused, never emptied.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

shots=0
build=""
usage="usage: scripts/run.sh [--shots] [--prebuilt BUILD_DIR] | --help"
# Help is answered only when asked alone: help with something more is a
# command line not understood, refused like any other before a build starts.
case "$*" in
  -h | --help) echo "$usage"; exit 0 ;;
esac
while [ $# -gt 0 ]; do
  case "$1" in
    --shots) shots=1 ;;
    --prebuilt)
      [ $# -ge 2 ] && [ -n "$2" ] || { echo "run: --prebuilt needs a build folder" >&2; echo "$usage" >&2; exit 2; }
      build="$2"
      shift
      ;;
    *) echo "run: unknown argument: $1" >&2; echo "$usage" >&2; exit 2 ;;
  esac
  shift
done
if [ -z "${DISPLAY:-}" ]; then shots=1; fi

if [ -z "$build" ]; then
  bash scripts/install-deps.sh
  build="build/run"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZORVANE_BUILD_TESTS=ON -DZORVANE_BUILD_BENCH=OFF -DZORVANE_BUILD_CLIENT=ON >/dev/null
  cmake --build "$build" -j "$(nproc)" --target VorlinDesk vorlin_standin yub_devserver vorlin_room_peer
fi

# The run's folder: this run's logs and data only, kept after it ends.
work="${VORLIN_RUN_DIR:-$root/demo-run}"
marker=".vorlin-demo-run"
if [ -e "$work" ] || [ -L "$work" ]; then
  if [ -d "$work" ] && [ ! -L "$work" ] && [ -f "$work/$marker" ]; then
    find "$work" -mindepth 1 -delete
  elif [ -d "$work" ] && [ ! -L "$work" ] && [ -z "$(ls -A "$work")" ]; then
    :
  else
    echo "run.sh: $work exists and was not made by an earlier demo run (no $marker in it);" >&2
    echo "run.sh: it is left as it is. Point VORLIN_RUN_DIR at a new or empty folder, or move that one away." >&2
    exit 1
  fi
fi
mkdir -p "$work/runtime"
chmod 700 "$work" "$work/runtime"
echo "made by scripts/run.sh; the next run empties this folder" >"$work/$marker"
echo "run folder (logs, settings, databases): $work"

# The stand-in services and the development messaging server, each on free
# loopback ports; each prints how to reach it once ready.
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  echo "run folder kept: $work (client and library logs under data/, servers' logs beside)"
}
trap cleanup EXIT
# start NAME PATTERN COMMAND...: runs COMMAND with what it announces (its
# addresses) in $work/NAME.out and its log (a time on every line) in
# $work/NAME.log, and waits for an announcement matching PATTERN.
start() {
  local name="$1" pattern="$2"
  shift 2
  "$@" >"$work/$name.out" 2>"$work/$name.log" &
  pids+=($!)
  for _ in $(seq 1 200); do
    grep -q "$pattern" "$work/$name.out" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "$name did not start:" >&2
  cat "$work/$name.out" "$work/$name.log" >&2
  exit 1
}
# The stand-in services also offer an upgrade, signed with a key made for
# this run only, so that the client's settings page shows the upgrader.
start standin '^listening on ' "$build/bin/vorlin_standin" --port 0 --offer-upgrade
start devserver '^init json: ' "$build/bin/yub_devserver" --port 0 \
  --accounts "$root/tests/data/devserver/standin_accounts.json"
base="$(sed -n 's/^listening on \(http:[^ ]*\)$/\1/p' "$work/standin.out")"
echo "stand-in services: $base (login ${base}login/, course ${base}course/, upgrade ${base}upgrade/)"
echo "development messaging server: $(sed -n 's/^discovery: //p' "$work/devserver.out")"
# The messaging library's server settings (discovery, link, its key).
export VORLIN_IM_SETTINGS="$(sed -n 's/^init json: //p' "$work/devserver.out")"
# The upgrade server and the publisher key the client pins for this run.
export VORLIN_UPGRADE_URL="${base}upgrade/"
export VORLIN_UPGRADE_PUBLIC_KEY="$(sed -n 's/^upgrade key: //p' "$work/standin.out")"

# The demo lesson's live room (room 1001 of the stand-in course service) with
# its teacher in it: another IM and chatroom library in their own process
# (vorlin_room_peer), signed in as vorlin_teacher_li, who enters the room,
# greets it and then writes a line every few seconds; the client shows what
# was written before it came from the room's history.
room_script() {
  local lines=(
    "同学们好，欢迎来到今晚的直播课。"
    "今天我们讲资金时间价值，请先打开课前资料。"
    "有问题可以随时在聊天区提问。"
    "先来看第一道例题：复利终值怎么计算？"
    "记住公式：F = P × (1 + i)^n。"
    "大家可以在聊天区写下自己的答案。"
    "下课前我们会做一个小测验。"
  )
  echo "role teacher"
  echo "enter 1001 李老师"
  local i
  for i in "${!lines[@]}"; do
    [ "$i" -ge 3 ] && sleep 3
    echo "send demo-teacher-$i ${lines[$i]}"
  done
  # The teacher stays until the run ends (the end of this input would let it go).
  while :; do sleep 1; done
}
mkfifo "$work/teacher.in"
mkdir -p "$work/teacher"
# The teacher's token goes through the environment: a command line is
# readable by every user of the machine.
YUB_PEER_TOKEN=standin-teacher-token "$build/bin/vorlin_room_peer" "$work/teacher" "$VORLIN_IM_SETTINGS" \
  vorlin_teacher_li <"$work/teacher.in" >"$work/teacher.log" 2>&1 &
pids+=($!)
room_script >"$work/teacher.in" &
pids+=($!)
for _ in $(seq 1 200); do
  grep -q '^entered ' "$work/teacher.log" 2>/dev/null && break
  sleep 0.1
done
grep -q '^entered ' "$work/teacher.log" || { echo "the demo room's teacher did not enter:" >&2; cat "$work/teacher.log" >&2; exit 1; }
echo "demo live room: 1001, with its teacher vorlin_teacher_li"

export VORLIN_LOGIN_SERVICE_URL="${base}login/"
export VORLIN_COURSE_SERVICE_URL="${base}course/"
export VORLIN_LIVE_SERVICE_URL="${base}live/"
export VORLIN_PRODUCT_SITE_URL="${base}site/"
# The web engine's sandbox cannot start for root.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi

# A private profile in the run's folder, so that an earlier session changes
# nothing and what this one wrote stays to be read.
export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"
# The client's desktop entry and its URL-scheme handler are registered in that
# profile only: the user's own applications folder and default handlers stay
# as they were. A registration that fails is said so; the demo goes on.
bash scripts/register_url_scheme.sh "$build/share/applications/VorlinDesk.desktop"
if [ "$shots" -eq 0 ]; then
  "$build/bin/VorlinDesk" > >(tee "$work/client.log") 2>&1
  exit $?
fi

shots_dir="${VORLIN_SHOTS_OUT:-$root/shots}"
mkdir -p "$shots_dir"
export XDG_RUNTIME_DIR="$work/runtime"
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu}"
# Xvfb has no graphics card: the web pages are drawn by the software scene
# graph, and the client makes no OpenGL context (nor runs a software
# rasterizer's threads) at all.
export QT_XCB_GL_INTEGRATION="${QT_XCB_GL_INTEGRATION:-none}" QT_QUICK_BACKEND="${QT_QUICK_BACKEND:-software}"
export VORLIN_SCREENSHOT_DIR="$shots_dir"
xvfb-run -a -s "-screen 0 1600x1000x24" "$build/bin/VorlinDesk" > >(tee "$work/client.log") 2>&1
echo "screenshots:"
ls -1 "$shots_dir"/*.png
