#!/usr/bin/env bash
# DemoBuild.SecondConfigureRelinksNothing: scripts/run.sh (and scripts/test.sh)
# configure their build again on every run. With nothing changed, that
# configure must leave the client's inputs as they were, so that a second run
# neither rebuilds nor relinks the client. (A dry run cannot tell: the build
# checks its globbed folders first, so it is built for real, which with the
# client up to date does nothing.)
#   second_build_test.sh SOURCE_DIR BUILD_DIR NINJA
set -uo pipefail
source_dir="$1" build="$2" ninja="$3"
client="$build/bin/VorlinDesk"
configure() {
  cmake -S "$source_dir" -B "$build" >/dev/null 2>"$build/second_configure.err" || {
    echo "the configure failed:"; cat "$build/second_configure.err"; exit 1; }
}
build_client() { "$ninja" -C "$build" -j 2 VorlinDesk 2>&1; }
# The first run: a configure (it also takes in a commit made since the last
# one, which rightly rebuilds what reports the revision) and a build.
configure
first="$(build_client)" || { echo "the client does not build:"; echo "$first"; exit 1; }
before="$(stat -c %Y.%y "$client")" || exit 1
# The second run, with nothing changed in between.
configure
second="$(build_client)" || { echo "the client does not build after the configure:"; echo "$second"; exit 1; }
if echo "$second" | grep -q "Linking CXX executable bin/VorlinDesk" || [ "$(stat -c %Y.%y "$client")" != "$before" ]; then
  echo "a configure with nothing changed made the client's build do this again:"
  echo "$second"
  exit 1
fi
echo "DemoBuild: a second configure leaves the client as built"
