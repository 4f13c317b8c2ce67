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
# The run touches nothing of the user's own: its home is a folder of this test.
export HOME="$out/home"
mkdir -p "$HOME"

# A folder the demo run did not make is refused, kept as it was.
mkdir -p "$out/precious"
echo keep >"$out/precious/important.txt"
chmod 755 "$out/precious"
if VORLIN_RUN_DIR="$out/precious" bash "$source_dir/scripts/run.sh" --shots --prebuilt "$build_dir" >"$out/refused.log" 2>&1; then
  echo "run.sh used a folder it did not make"; cat "$out/refused.log"; exit 1
fi
grep -q "not made by an earlier demo run" "$out/refused.log" || { echo "no reason given:"; cat "$out/refused.log"; exit 1; }
[ "$(cat "$out/precious/important.txt" 2>/dev/null)" = keep ] || { echo "important.txt was lost"; exit 1; }
[ "$(stat -c %a "$out/precious")" = 755 ] || { echo "the refused folder's mode changed"; exit 1; }

# A folder an earlier run made (its marker) is emptied and used again.
mkdir -p "$out/run"
echo "made by scripts/run.sh; the next run empties this folder" >"$out/run/.vorlin-demo-run"
echo stale >"$out/run/stale.log"

# The teacher's token must never be on a command line (readable by every
# user): the processes are watched while the demo runs.
(
  while :; do
    if ps -eo args= | grep -v grep | grep -q "standin-teacher-token"; then echo seen >"$out/token_seen"; fi
    sleep 0.2
  done
) &
watcher=$!
trap 'kill "$watcher" 2>/dev/null || true; rm -rf "$out"' EXIT
# A run that has not ended well within the test's own limit shows where the
# client stands (every thread's stack, its log's last lines) before it is
# stopped: a hang otherwise leaves nothing to read.
descendants() {
  local child
  for child in $(pgrep -P "$1" || true); do echo "$child"; descendants "$child"; done
}
show_stuck_client() {
  local pid task stacks
  for pid in $(descendants "$1"); do
    [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = VorlinDesk ] || continue
    echo "--- the client ($pid), its threads:"
    stacks=""
    if command -v gdb >/dev/null; then
      stacks="$(gdb -p "$pid" -batch -ex "thread apply all bt" 2>&1 | grep -E '^(Thread|#)' || true)"
    fi
    if [ -n "$stacks" ]; then
      echo "$stacks"
    else  # no debugger, or one that may not attach here
      for task in /proc/"$pid"/task/*; do
        echo "$(cat "$task/comm") waits in $(cat "$task/wchan") (syscall: $(cut -d' ' -f1 "$task/syscall"))"
      done
    fi
  done
  echo "--- screenshots so far: $(cd "$out" && ls ./*.png 2>/dev/null | tr '\n' ' ')"
  echo "--- the client's log, last lines:"
  find "$out/run/data" -name vorlin.log -exec tail -n 30 {} \; 2>/dev/null
}
VORLIN_RUN_DIR="$out/run" VORLIN_SHOTS_OUT="$out" bash "$source_dir/scripts/run.sh" --shots --prebuilt "$build_dir" >"$out/run.log" 2>&1 &
run=$!
limit=420 waited=0
while kill -0 "$run" 2>/dev/null && [ "$waited" -lt "$limit" ]; do sleep 1; waited=$((waited + 1)); done
if kill -0 "$run" 2>/dev/null; then
  echo "the demo run had not ended after $limit s"
  show_stuck_client "$run"
  for pid in $(descendants "$run"); do kill "$pid" 2>/dev/null || true; done
  kill "$run" 2>/dev/null || true
  wait "$run" 2>/dev/null || true
  cat "$out/run.log"
  exit 1
fi
wait "$run" || {
  echo "run.sh failed:"
  cat "$out/run.log"
  exit 1
}
kill "$watcher" 2>/dev/null || true
[ ! -e "$out/token_seen" ] || { echo "the teacher's token was on a command line"; exit 1; }
[ ! -e "$out/run/stale.log" ] || { echo "the earlier run's folder was not emptied"; exit 1; }
[ -f "$out/run/.vorlin-demo-run" ] || { echo "the run folder has no marker"; exit 1; }
[ -f "$out/run/data/applications/VorlinDesk.desktop" ] || { echo "desktop entry not in the run's profile"; cat "$out/run.log"; exit 1; }
[ ! -e "$HOME/.local/share/applications" ] || { echo "the user's applications folder was written"; exit 1; }
# The URL-scheme handler the README promises, in the run's profile only.
grep -q "^URL-scheme handler registered in the run's own profile" "$out/run.log" || {
  echo "the URL-scheme handler was not registered:"; grep "URL-scheme" "$out/run.log"; exit 1; }
grep -qx "x-scheme-handler/zeltovorlin=VorlinDesk.desktop" "$out/run/config/mimeapps.list" 2>/dev/null || {
  echo "the run's profile names no handler of zeltovorlin://"; cat "$out/run/config/mimeapps.list" 2>/dev/null; exit 1; }
[ ! -e "$HOME/.config/mimeapps.list" ] || { echo "the user's own handlers were written"; exit 1; }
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
# The servers' logs: a time on every line; a line for each room message, each
# sign-in and course request; never a token, a password or a message body.
stamp='^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}Z '
for log in devserver standin; do
  [ -s "$out/run/$log.log" ] || { echo "no $log log"; exit 1; }
  if grep -Evq "$stamp" "$out/run/$log.log"; then
    echo "$log log lines without a time:"; grep -Ev "$stamp" "$out/run/$log.log" | head; exit 1
  fi
  if grep -Eq "standin-im-token|standin-teacher-token|demo1234|sign=|VSESSION|同学们好|复利终值" "$out/run/$log.log"; then
    echo "the $log log shows a secret or a message body:"
    grep -E "standin-im-token|standin-teacher-token|demo1234|sign=|VSESSION|同学们好|复利终值" "$out/run/$log.log" | head
    exit 1
  fi
done
grep -q "room message demo-teacher-0 from vorlin_teacher_li in room 1001" "$out/run/devserver.log" || {
  echo "the development server did not log the room message"; cat "$out/run/devserver.log"; exit 1; }
grep -q "standin: sign-in POST /login/app_user/user_login/: answered" "$out/run/standin.log" || {
  echo "the stand-in did not log the sign-in"; cat "$out/run/standin.log"; exit 1; }
grep -q "standin: course request GET /course/" "$out/run/standin.log" || {
  echo "the stand-in did not log the course requests"; cat "$out/run/standin.log"; exit 1; }

# The upgrader: the stand-in offered a signed release; the settings page
# showed the download's progress and then the offer.
progress="$(sed -n 's/^screenshot tour: upgrade progress: //p' "$out/run.log")"
awk -v p="${progress:-0}" 'BEGIN { exit !(p > 0 && p < 100) }' || { echo "no upgrade progress shown (${progress:-none})"; cat "$out/run.log"; exit 1; }
grep -q "^screenshot tour: upgrade offered: yes" "$out/run.log" || { echo "no upgrade offered"; cat "$out/run.log"; exit 1; }
# The offer on the page and the question name the version offered.
offered="$(sed -n 's/^screenshot tour: upgrade offer: .*新版本 \([0-9][0-9.]*\) 已下载.*/\1/p' "$out/run.log")"
[ -n "$offered" ] || { echo "the upgrade offer names no version:"; grep "upgrade offer" "$out/run.log"; exit 1; }
grep -q "^screenshot tour: upgrade question: 新版本 $offered 已下载" "$out/run.log" || {
  echo "the upgrade question does not name version $offered:"; grep "upgrade question" "$out/run.log"; exit 1; }
for shot in settings_upgrade_progress.png settings_upgrade_offer.png; do
  [ -s "$out/$shot" ] || { echo "missing screenshot $shot"; exit 1; }
done
# One shot per page: no two screenshots are the same picture.
dupes="$(cd "$out" && md5sum ./*.png | sort | awk '{ if ($1 == last) print name " " $2; last = $1; name = $2 }')"
[ -z "$dupes" ] || { echo "identical screenshots: $dupes"; exit 1; }

if ! printf '%s\n' "$label" | grep -Eq "^($expected)\$"; then
  echo "expected the chat label to match \"$expected\""
  cat "$out/run.log"
  exit 1
fi

