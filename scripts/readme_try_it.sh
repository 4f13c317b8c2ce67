#!/usr/bin/env bash
# Runs the README's "Try it" block (the first ```sh block after the line that
# starts with "Try it") as it stands, from the repository root, the way a
# reader pastes it into a fresh clone. Exits with the block's status.
# Bounded: after ZORVANE_TRY_IT_SECONDS (default 600) the block and everything
# it started (the server, the hosts) are ended, so a run never hangs and never
# leaves a server behind. The block's temporary folders go to a folder of this
# run's own, which must be empty when the block has ended.
#
#   scripts/readme_try_it.sh                   the block as it stands
#   scripts/readme_try_it.sh --fault build     its build fails (a cmake that
#                                              fails every --build)
#   scripts/readme_try_it.sh --fault accounts  its server is given an accounts
#                                              file it cannot read
# With a fault, the run passes only when the block stops with a non-zero
# status and a line on standard error, no host says "done" (no program of an
# earlier build ran) and the block left nothing in its temporary folder.
# Meant to follow a run without a fault, whose build the faults then find.
set -euo pipefail
cd "$(dirname "$0")/.."

usage="usage: scripts/readme_try_it.sh [--fault build|accounts] | --help"
fault=""
what=""
# Only the options above run anything: help and every argument not understood
# must never start the block's build and servers.
case "$#:${1:-}" in
  0:) ;;
  1:-h | 1:--help)
    echo "$usage"
    echo "Runs README.md's \"Try it\" block as it stands, bounded to ZORVANE_TRY_IT_SECONDS (default 600);"
    echo "with --fault, checks that a failing build or an unreadable accounts file stops it cleanly."
    exit 0
    ;;
  2:--fault)
    fault="$2"
    case "$fault" in
      build | accounts) ;;
      *)
        echo "readme_try_it: unknown fault \"$fault\"" >&2
        echo "$usage" >&2
        exit 2
        ;;
    esac
    ;;
  *)
    echo "readme_try_it: unknown arguments: $*" >&2
    echo "$usage" >&2
    exit 2
    ;;
esac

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

# What a newcomer reads beside the block must match the programs: the
# server's usage line as the server prints it (the block built it), and every
# setting the desktop client reads in the client's configuration list.
check_readme_lists() {
  local synopsis key missing=""
  synopsis="$(build/default/bin/yub_devserver 2>&1 >/dev/null | sed -n 's/^usage: //p' || true)"
  if [ -z "$synopsis" ] || ! grep -qF "\`$synopsis\`" README.md; then
    echo "readme_try_it: README.md does not give the server's usage line \`${synopsis:-?}\`" >&2
    return 1
  fi
  for key in $(grep -rhoE '(ConfigValue|ConfiguredBaseUrl)\("[a-z_]+"' desktop_client | sed 's/.*("//; s/"$//' | sort -u); do
    key="VORLIN_${key^^}"
    sed -n '/^## Desktop client configuration/,/^## /p' README.md | grep -qw "$key" || missing+=" $key"
  done
  if [ -n "$missing" ]; then
    echo "readme_try_it: README.md's client configuration does not name:$missing" >&2
    return 1
  fi
  echo "readme_try_it: README.md names the server's options and the client's settings as the programs read them"
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/tmp" "$work/bin"
# The block's own temporary folders land here, and only there.
block_tmp="$work/tmp"

case "$fault" in
  build)
    what="a failing build"
    # Every other cmake command runs as usual; the block's build fails.
    real_cmake="$(command -v cmake)"
    cat >"$work/bin/cmake" <<EOF
#!/bin/sh
for arg in "\$@"; do
  if [ "\$arg" = --build ]; then
    echo "readme_try_it: this build fails on purpose" >&2
    exit 2
  fi
done
exec "$real_cmake" "\$@"
EOF
    chmod +x "$work/bin/cmake"
    ;;
  accounts)
    what="an unreadable accounts file"
    accounts_path="tests/data/devserver/accounts.json"
    case "$block" in
      *"$accounts_path"*) ;;
      *)
        echo "readme_try_it: the block no longer names $accounts_path; the accounts fault cannot be placed" >&2
        exit 1
        ;;
    esac
    printf '{"app_key": "devappkey", "accounts": [' >"$work/broken_accounts.json"
    block="${block//"$accounts_path"/"$work/broken_accounts.json"}"
    ;;
esac

script="$work/block.sh"
printf '%s\n' "$block" >"$script"
echo "readme_try_it: running the README's Try it block${fault:+ with $what}"
# timeout runs the block in a process group of its own and signals the whole
# group when the time is up; whatever of that group is still there when the
# block has ended (a server it failed to stop) is ended here as well.
seconds="${ZORVANE_TRY_IT_SECONDS:-600}"
# Its output is kept to be read and shown once it has ended.
PATH="$work/bin:$PATH" TMPDIR="$block_tmp" timeout --kill-after=10 "$seconds" bash "$script" </dev/null \
  >"$work/out" 2>"$work/err" &
group=$!
trap 'kill -KILL -- "-$group" 2>/dev/null || true; rm -rf "$work"' EXIT
status=0
wait "$group" || status=$?
cat "$work/out"
cat "$work/err" >&2

left="$(ls -A "$block_tmp")"
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
  echo "readme_try_it: the block did not end within $seconds s and was stopped" >&2
  exit "$status"
fi
if [ -n "$left" ]; then
  echo "readme_try_it: the block left its temporary files behind: $left" >&2
  exit 1
fi
if [ -z "$fault" ]; then
  if [ "$status" -ne 0 ]; then
    echo "readme_try_it: the block failed with status $status" >&2
    exit "$status"
  fi
  echo "readme_try_it: the block ran to its end"
  check_readme_lists
  exit 0
fi
if [ "$status" -eq 0 ]; then
  echo "readme_try_it: with $what the block still ended with status 0" >&2
  exit 1
fi
if grep -qx done "$work/out"; then
  echo "readme_try_it: with $what the block still ran hosts to \"done\"" >&2
  exit 1
fi
if [ ! -s "$work/err" ]; then
  echo "readme_try_it: with $what the block stopped without a word on standard error" >&2
  exit 1
fi
echo "readme_try_it: with $what the block stopped (status $status), said why and left nothing behind"
