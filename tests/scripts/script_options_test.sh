#!/usr/bin/env bash
# ScriptOptions: every script a reader runs answers --help (alone) with its
# usage on standard output and exit 0, and refuses what it does not take with
# a usage line on standard error and exit 2, before it installs, configures,
# builds, draws or runs anything; what it does take gets past that check.
#   script_options_test.sh SOURCE_DIR SCRIPT   SCRIPT as in the table below
# The scripts run from a copy of the tree, with cmake, ctest, ninja, apt-get,
# sudo, dpkg-query, xvfb-run and xdg-mime replaced by stand-ins that leave a
# mark and fail: a case that must start nothing fails on a mark or on a file
# the script wrote in its copy, and nothing is ever installed or built.
set -uo pipefail
source_dir="$1" script="$2"

# script | arguments | exit (a number, or "starts": it got past its options
# and started something) | stream (out, err) | what the stream must match.
# In the arguments, @desktop is a desktop file and @missing a file that is not
# there.
cases='
scripts/test.sh|--help|0|out|^usage: scripts/test.sh
scripts/test.sh|-h|0|out|^usage: scripts/test.sh
scripts/test.sh|--help extra|2|err|^usage: scripts/test.sh
scripts/test.sh|--bogus|2|err|^usage: scripts/test.sh
scripts/test.sh|unit|2|err|^usage: scripts/test.sh
scripts/test.sh|-L|2|err|^usage: scripts/test.sh
scripts/test.sh|-R X --test-dir /tmp|2|err|^usage: scripts/test.sh
scripts/test.sh|-L unit|starts||
scripts/test.sh|-R X|starts||
scripts/test.sh|-j4 --output-on-failure -R X -E Y -LE slow|starts||
scripts/run.sh|--help|0|out|^usage: scripts/run.sh
scripts/run.sh|-h|0|out|^usage: scripts/run.sh
scripts/run.sh|--help extra|2|err|^usage: scripts/run.sh
scripts/run.sh|--no-such-option|2|err|^usage: scripts/run.sh
scripts/run.sh|--prebuilt|2|err|^usage: scripts/run.sh
scripts/run.sh|--shots|starts||
scripts/bench.sh|--help|0|out|^usage: scripts/bench.sh
scripts/bench.sh|-h|0|out|^usage: scripts/bench.sh
scripts/bench.sh|--help extra|2|err|^usage: scripts/bench.sh
scripts/bench.sh|--goals --x|2|err|^usage: scripts/bench.sh
scripts/bench.sh|one two|2|err|^usage: scripts/bench.sh
scripts/bench.sh|--goals link|starts||
scripts/readme_try_it.sh|--help|0|out|^usage: scripts/readme_try_it.sh
scripts/readme_try_it.sh|-h|0|out|^usage: scripts/readme_try_it.sh
scripts/readme_try_it.sh|--help extra|2|err|^usage: scripts/readme_try_it.sh
scripts/readme_try_it.sh|--no-such-option|2|err|^usage: scripts/readme_try_it.sh
scripts/readme_try_it.sh|--fault nope|2|err|^usage: scripts/readme_try_it.sh
scripts/readme_try_it.sh|--fault|2|err|^usage: scripts/readme_try_it.sh
scripts/install-deps.sh|--help|0|out|^usage: scripts/install-deps.sh
scripts/install-deps.sh|-h|0|out|^usage: scripts/install-deps.sh
scripts/install-deps.sh|--help extra|2|err|^usage: scripts/install-deps.sh
scripts/install-deps.sh|--bogus|2|err|^usage: scripts/install-deps.sh
scripts/install-deps.sh||starts||
scripts/goal_table.sh|--help|0|out|^usage: scripts/goal_table.sh
scripts/goal_table.sh|-h|0|out|^usage: scripts/goal_table.sh
scripts/goal_table.sh|--help extra|2|err|^usage: scripts/goal_table.sh
scripts/goal_table.sh|--bogus /dev/null|2|err|^usage: scripts/goal_table.sh
scripts/goal_table.sh|--expect|2|err|^usage: scripts/goal_table.sh
scripts/goal_table.sh||2|err|^usage: scripts/goal_table.sh
scripts/goal_table.sh|@missing|2|err|^usage: scripts/goal_table.sh
scripts/goal_table.sh|--expect /dev/null /dev/null|0|out|^0 goals met, 0 missed
scripts/register_url_scheme.sh|--help|0|out|^usage: scripts/register_url_scheme.sh
scripts/register_url_scheme.sh|-h|0|out|^usage: scripts/register_url_scheme.sh
scripts/register_url_scheme.sh|--help extra|2|err|^usage: scripts/register_url_scheme.sh
scripts/register_url_scheme.sh|--bogus|2|err|^usage: scripts/register_url_scheme.sh
scripts/register_url_scheme.sh|@desktop extra|2|err|^usage: scripts/register_url_scheme.sh
scripts/register_url_scheme.sh||2|err|^usage: scripts/register_url_scheme.sh
scripts/register_url_scheme.sh|@desktop|starts||
.ci/run|--help|0|out|^usage: .ci/run
.ci/run|-h|0|out|^usage: .ci/run
.ci/run|--bogus|2|err|^usage: .ci/run
.ci/run|-L unit|2|err|^usage: .ci/run
.ci/run||starts||
desktop_client/shell/resources/draw_images.py|--help|0|out|^usage: draw_images.py
desktop_client/shell/resources/draw_images.py|--bogus|2|err|^usage: draw_images.py
desktop_client/shell/resources/draw_images.py|extra|2|err|^usage: draw_images.py
desktop_client/study/resources/draw_study_images.py|--help|0|out|^usage: draw_study_images.py
desktop_client/study/resources/draw_study_images.py|--bogus|2|err|^usage: draw_study_images.py
'

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
fail() { echo "$script $*"; exit 1; }

# Every script of scripts/ has its rows, so a new one cannot go unchecked.
for file in "$source_dir"/scripts/*; do
  grep -q "^scripts/$(basename "$file")|" <<<"$cases" || fail "(table): scripts/$(basename "$file") has no rows"
done
grep -q "^$script|" <<<"$cases" || fail "has no rows in the table"

mkdir "$out/bin" "$out/home"
for tool in cmake ctest ninja apt-get sudo dpkg-query xvfb-run xdg-mime; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/started"\nexit 1\n' "$tool" "$out" >"$out/bin/$tool"
  chmod +x "$out/bin/$tool"
done
export PATH="$out/bin:$PATH" HOME="$out/home" XDG_DATA_HOME="$out/home/data" XDG_CONFIG_HOME="$out/home/config"
export PYTHONDONTWRITEBYTECODE=1
printf '[Desktop Entry]\nType=Application\nName=VorlinDesk\n' >"$out/VorlinDesk.desktop"

while IFS='|' read -r path words expected stream pattern; do
  [ "$path" = "$script" ] || continue
  # A fresh copy per case: what the script writes there shows, and the
  # checkout stays as it was whatever the script does.
  rm -rf "$out/tree" "$out/started" "$out/home/data" "$out/home/config"
  mkdir -p "$out/tree/$(dirname "$path")"
  cp -r "$source_dir/scripts" "$source_dir/.ci" "$source_dir/README.md" "$out/tree/"
  case "$path" in
    desktop_client/*)
      for py in shell/resources/draw_images.py study/resources/draw_study_images.py; do
        mkdir -p "$out/tree/desktop_client/$(dirname "$py")"
        cp "$source_dir/desktop_client/$py" "$out/tree/desktop_client/$py"
      done
      ;;
  esac
  (cd "$out/tree" && find . | sort) >"$out/before"
  args=()
  for word in $words; do
    case "$word" in
      @desktop) args+=("$out/VorlinDesk.desktop") ;;
      @missing) args+=("$out/no-such-file") ;;
      *) args+=("$word") ;;
    esac
  done
  interpreter=bash
  [[ "$path" == *.py ]] && interpreter=python3
  (cd "$out/tree" && timeout 60 "$interpreter" "$path" "${args[@]}") >"$out/stdout" 2>"$out/stderr" </dev/null
  status=$?
  (cd "$out/tree" && find . | sort) >"$out/after"
  what="[$words]"
  said="stdout: $(head -c 400 "$out/stdout"); stderr: $(head -c 400 "$out/stderr")"
  if [ "$expected" = starts ]; then
    [ -e "$out/started" ] || ! cmp -s "$out/before" "$out/after" ||
      fail "$what: refused or ended before starting anything (exit $status; $said)"
    continue
  fi
  [ "$status" -eq "$expected" ] || fail "$what: exit $status, expected $expected ($said)"
  grep -Eq "$pattern" "$out/std$stream" || fail "$what: no line matching \"$pattern\" on std$stream ($said)"
  [ ! -e "$out/started" ] || fail "$what: started $(tr '\n' ';' <"$out/started")"
  cmp -s "$out/before" "$out/after" || fail "$what: wrote $(diff "$out/before" "$out/after" | grep '^>' | head -5 | tr '\n' ' ')"
done <<<"$cases"
echo "$script: every case of the table answered as expected"
