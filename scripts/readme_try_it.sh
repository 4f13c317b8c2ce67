#!/usr/bin/env bash
# Runs the README's "Try it" block (the first ```sh block after the line that
# starts with "Try it") as it stands, from the repository root, the way a
# reader pastes it into a fresh clone. Exits with the block's status.
# Bounded: after ZORVANE_TRY_IT_SECONDS (default 600) the block and everything
# it started (the server, the hosts) are ended, so a run never hangs and never
# leaves a server behind.
set -euo pipefail
cd "$(dirname "$0")/.."

block="$(awk '
  /^Try it/ { after = 1; next }
  after && !inside && /^```sh$/ { inside = 1; next }
  inside && /^```$/ { exit }
  inside { print }
' README.md)"
if [ -z "$block" ]; then
  echo "readme_try_it: README.md has no \`\`\`sh block after a line starting with \"Try it\"" >&2
  exit 1
fi

script="$(mktemp)"
trap 'rm -f "$script"' EXIT
printf '%s\n' "$block" >"$script"
echo "readme_try_it: running the README's Try it block"
# timeout runs the block in a process group of its own and signals the whole
# group when the time is up; whatever of that group is still there when the
# block has ended (a server it failed to stop) is ended here as well.
seconds="${ZORVANE_TRY_IT_SECONDS:-600}"
timeout --kill-after=10 "$seconds" bash "$script" </dev/null &
group=$!
trap 'kill -KILL -- "-$group" 2>/dev/null || true; rm -f "$script"' EXIT
status=0
wait "$group" || status=$?
if [ "$status" -eq 0 ]; then
  echo "readme_try_it: the block ran to its end"
elif [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
  echo "readme_try_it: the block did not end within $seconds s and was stopped" >&2
else
  echo "readme_try_it: the block failed with status $status" >&2
fi
exit "$status"
