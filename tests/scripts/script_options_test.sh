#!/usr/bin/env bash
# ScriptOptions: scripts/SCRIPT.sh --help prints its usage and exits 0, and an
# argument it does not take is refused with the usage and status 2; neither
# installs, configures, builds nor runs anything (a cmake, apt-get or sudo
# called meanwhile leaves a mark and fails the case).
#   script_options_test.sh SOURCE_DIR SCRIPT
set -uo pipefail
source_dir="$1" script="$2"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
mkdir "$out/bin"
for tool in cmake ctest ninja apt-get sudo dpkg-query xvfb-run; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/started"\nexit 1\n' "$tool" "$out" >"$out/bin/$tool"
  chmod +x "$out/bin/$tool"
done
export PATH="$out/bin:$PATH"

fail() { echo "scripts/$script.sh $*"; exit 1; }
call() {
  bash "$source_dir/scripts/$script.sh" "$@" >"$out/stdout" 2>"$out/stderr"
}
started() { [ -e "$out/started" ] && { echo "started:"; cat "$out/started"; } }

for help in --help -h; do
  call "$help"
  status=$?
  [ "$status" -eq 0 ] || fail "$help: exit $status, stderr: $(cat "$out/stderr")"
  grep -q "^usage: scripts/$script.sh" "$out/stdout" || fail "$help printed no usage: $(cat "$out/stdout")"
  started && fail "$help started something"
done

# Extra arguments of the test script are ctest's; only help is its own.
[ "$script" = test ] && { echo "scripts/test.sh: help answered at once"; exit 0; }
for wrong in --no-such-option "--fault nope" "--goals --x"; do
  # shellcheck disable=SC2086  # each case is its own words
  call $wrong
  status=$?
  [ "$status" -eq 2 ] || fail "$wrong: exit $status, expected 2 (stdout: $(head -c 300 "$out/stdout"))"
  grep -q "^usage: scripts/$script.sh" "$out/stderr" || fail "$wrong: no usage on stderr: $(cat "$out/stderr")"
  started && fail "$wrong started something"
done
echo "scripts/$script.sh: help and wrong arguments answered at once"
