#!/usr/bin/env bash
# Installs what is needed, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test. Exits non-zero on any failure.
# The benchmark programs are built too, and each runs once for a moment
# (ctest label bench), so they cannot rot; their figures come from bench.sh.
# First it configures the default configuration as a fresh clone does
# (build/default, no options) and builds what is shipped from it, the three
# libraries, with the development server, so a link or dependency fault of
# the plain build cannot hide behind the sanitizer build. Its test programs
# are not built there: every suite runs in the sanitizer build, and compiling
# them a second time only to run them without the checks cost a seventh of
# a cold CI run. There it also runs the README's "Try it" block as it stands
# (scripts/readme_try_it.sh), so the block cannot drift from what works, and
# again with a failing build and with a broken accounts file.
#   scripts/test.sh                 all tests
#   scripts/test.sh -L unit         extra arguments go to ctest (of the sanitizer build):
#                                   ctest's options that choose tests or shape
#                                   their output (-L, -R, -E, -j, -V, ...);
#                                   anything else is refused before anything
#                                   is installed or built
#   ZORVANE_SANITIZE=thread scripts/test.sh   the TSan variant (build/tsan)
#   ZORVANE_DEFAULT_BUILD=0 scripts/test.sh   without the default configuration
set -euo pipefail
cd "$(dirname "$0")/.."
usage="usage: scripts/test.sh [ctest options] | --help   (ZORVANE_SANITIZE=thread, ZORVANE_DEFAULT_BUILD=0)"
refuse() {
  echo "test: $1" >&2
  echo "$usage" >&2
  echo "ctest options taken: $with_value (each with its value), -jN, $flags" >&2
  exit 2
}
# The ctest options that choose tests, repeat them or shape their output, so
# a mistyped one is refused here, before anything is installed or built,
# rather than by ctest at the end of a build of an hour. Those that choose
# another build or test folder, or run ctest's dashboard and script modes,
# are not taken: this script decides what is built and where.
with_value="-C --build-config -L --label-regex -R --tests-regex -E --exclude-regex -LE --label-exclude
  -FA --fixture-exclude-any -FS --fixture-exclude-setup -FC --fixture-exclude-cleanup -I --tests-information
  -j --parallel --timeout --stop-time --repeat --repeat-until-fail --test-load --max-width -O --output-log
  --output-junit --resource-spec-file --test-output-size-passed --test-output-size-failed --test-output-truncation"
flags="-V --verbose -VV --extra-verbose -Q --quiet -N --show-only --progress --output-on-failure
  --stop-on-failure -F -U --union --rerun-failed --schedule-random --print-labels --no-label-summary
  --no-subproject-summary --no-tests=error --no-tests=ignore --debug"
# Said on one line each.
with_value="$(echo $with_value)" flags="$(echo $flags)"
case "$*" in
  -h | --help)
    echo "$usage"
    echo "Installs what is needed, builds with the sanitizers and runs every test; see the comment at its top."
    echo "ctest options taken: $with_value (each with its value), -jN, $flags"
    exit 0
    ;;
esac
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  arg="${args[i]}"
  if [[ " $with_value " == *" $arg "* ]]; then
    ((i + 1 < ${#args[@]})) || refuse "$arg needs a value"
    ((i++)) || true
  elif [[ " $flags " == *" $arg "* || "$arg" =~ ^-j[0-9]+$ || "$arg" =~ ^--show-only=(human|json-v1)$ ]]; then
    :
  else
    refuse "not a ctest option this script takes: $arg"
  fi
done
bash scripts/install-deps.sh

sanitize="${ZORVANE_SANITIZE:-address}"
build="build/${sanitize/address/asan}"
build="${build/thread/tsan}"
jobs="$(nproc)"
# Most tests wait on sockets, child processes or the disk rather than
# compute, so twice as many run at once as there are cores.
test_jobs="${ZORVANE_TEST_JOBS:-$((2 * jobs))}"

# What ccache did for this run alone (the cache and its totals may be
# shared with other builds), printed when the script ends however it ends.
if command -v ccache >/dev/null; then
  export CCACHE_STATSLOG="$PWD/$build/ccache-stats.log"
  mkdir -p "$build"
  rm -f "$CCACHE_STATSLOG"
  # No log when ccache compiled nothing (CCACHE_DISABLE, say): ccache
  # crashes when asked for the figures of a missing log.
  trap '[ -f "$CCACHE_STATSLOG" ] && { echo "ccache, this run:"; ccache --show-log-stats; } || true' EXIT
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
export QTWEBENGINE_DISABLE_SANDBOX=1
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu}"

if [ "${ZORVANE_DEFAULT_BUILD:-1}" != 0 ]; then
  cmake -S . -B build/default
  cmake --build build/default -j "$jobs" --target zorvane yub_sdk yub_chatroom_sdk yub_devserver
  # The README's "Try it" block as a reader pastes it: in build/default it
  # only adds the first host, then runs two of them against the server.
  bash scripts/readme_try_it.sh
  # And as a reader meets it when a step fails: it must stop there, with an
  # error, and leave nothing behind. Both find the build above up to date.
  bash scripts/readme_try_it.sh --fault build
  bash scripts/readme_try_it.sh --fault accounts
fi

# Configured for /usr, so the install suites check the layout a /usr install
# gets (libraries in lib/<multiarch>), staged below a temporary folder.
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_INSTALL_PREFIX=/usr \
  -DZORVANE_SANITIZE="$sanitize" \
  -DZORVANE_BUILD_TESTS=ON -DZORVANE_BUILD_BENCH=ON
cmake --build "$build" -j "$jobs"

cd "$build"
ctest --output-on-failure -j "$test_jobs" --timeout 300 "$@"
