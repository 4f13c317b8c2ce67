#!/usr/bin/env bash
# MainJobE2E: the whole set-up of scripts/run.sh under Xvfb (the client, the
# stand-in services and the development messaging server) from the programs
# of one build: the client logs in, signs in to messaging and shows the
# unread count on its chat label, and enters the demo lesson's live room, where
# the teacher's messages show; the tour's screenshots are left in a temporary
# folder.
#   main_job_e2e.sh SOURCE_DIR BUILD_DIR EXPECTED_LABEL_PATTERN (extended regex)
set -euo pipefail
source_dir="$1" build_dir="$2" expected="$3"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
# The X and web-engine stacks keep allocations until exit that the leak
# checker cannot trace; the other sanitizer checks stay on.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:strict_string_checks=0"
export QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu --no-zygote"
unset DISPLAY
VORLIN_RUN_DIR="$out/run" VORLIN_SHOTS_OUT="$out" bash "$source_dir/scripts/run.sh" --shots --prebuilt "$build_dir" >"$out/run.log" 2>&1 || {
  echo "run.sh failed:"
  cat "$out/run.log"
  exit 1
}
label="$(sed -n 's/^screenshot tour: messaging label: //p' "$out/run.log")"
echo "messaging label: ${label:-<none>}"
for shot in login.png chat_badge.png chat_window.png live_room.png main_nav_light.png courses_dark.png; do
  [ -s "$out/$shot" ] || { echo "missing screenshot $shot"; cat "$out/run.log"; exit 1; }
done
# The run's folder stays with every log: the servers', the client's and the
# messaging library's.
grep -q "^run folder kept: $out/run" "$out/run.log" || { echo "run folder not reported"; cat "$out/run.log"; exit 1; }
grep -q "login of vorlin_10086 on connection" "$out/run/devserver.log" || {
  echo "the development server did not log the login"; cat "$out/run/devserver.log"; exit 1; }
[ -n "$(find "$out/run/data" -path '*/log/*' -type f -size +0)" ] || { echo "no client log kept"; exit 1; }
# The demo lesson's live room: the student entered its chatroom, where the
# teacher's greeting showed, and left it when the room closed.
shown="$(sed -n 's/^screenshot tour: live room messages: //p' "$out/run.log")"
[ "${shown:-0}" -ge 3 ] || { echo "the live room showed ${shown:-no} messages"; cat "$out/run.log"; exit 1; }
for line in "vorlin_10086 (connection [0-9]*) entered room 1001" "vorlin_10086 (connection [0-9]*) left room 1001"; do
  grep -q "$line" "$out/run/devserver.log" || { echo "the development server did not log: $line"; cat "$out/run/devserver.log"; exit 1; }
done
if ! printf '%s\n' "$label" | grep -Eq "^($expected)\$"; then
  echo "expected the chat label to match \"$expected\""
  cat "$out/run.log"
  exit 1
fi

