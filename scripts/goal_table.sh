#!/usr/bin/env bash
# Prints one table of the goal cases in Google Benchmark JSON files: the road
# (the case's label), its goal, this run's ratio, whether it was met, and the
# figures the case put beside it (counters "row:<what>").
# A goal case reports goal_ratio and goal_max or goal_min (bench/support/goal.h).
#   scripts/goal_table.sh [--expect cases.txt] results.json...
# A case that could not measure (its error says why) is a missed goal, and
# so is a case named in cases.txt (one name a line, as --benchmark_list_tests
# prints them) that left no result at all (its program failed before it).
# Ends with a count of met and missed goals; exits non-zero when a case could
# not measure (a goal missed by its figure is a figure).
set -euo pipefail
usage="usage: scripts/goal_table.sh [--expect cases.txt] results.json... | --help"
refuse() { echo "goal_table: $1" >&2; echo "$usage" >&2; exit 2; }
case "$*" in
  -h | --help) echo "$usage"; exit 0 ;;
esac
expect=/dev/null
if [[ "${1:-}" == "--expect" ]]; then
  [ $# -ge 2 ] || refuse "--expect needs a file"
  expect="$2"
  shift 2
fi
# With no file awk would read the terminal; a name awk cannot read, or an
# option, would end in an error of awk's own after part of the table.
[ $# -ge 1 ] || refuse "no results file"
for file in "$expect" "$@"; do
  [[ "$file" != -* ]] || refuse "unknown option: $file"
  [ -r "$file" ] || refuse "cannot read $file"
done
awk '
  function value(line) { sub(/^[ \t]*"[^"]*"[ \t]*:[ \t]*/, "", line); sub(/,[ \t]*$/, "", line); gsub(/^"|"$/, "", line); return line }
  function row(road, goal, ratio, met, beside) {
    printf "%-66s  %-8s  %-9s  %-6s  %s\n", road, goal, ratio, met, beside
  }
  function flush() {
    if (name != "" && (ratio != "" || error != "")) {
      seen[name] = 1
      if (error != "") { row((label != "" ? label : name), "-", "-", "MISSED", "not measured: " error); missed++; unmeasured++ }
      else {
        ok = (max != "" ? ratio + 0 <= max + 0 : ratio + 0 >= min + 0)
        row(label, (max != "" ? "<= " max : ">= " min), sprintf("%.3f", ratio), (ok ? "met" : "MISSED"), beside)
        if (ok) met++; else missed++
      }
    }
    name = label = ratio = max = min = error = beside = ""
  }
  BEGIN { row("road", "goal", "ratio", "met", "beside it"); met = missed = unmeasured = 0 }
  FILENAME == expect_file { if ($0 != "") expected[$0] = 1; next }
  /^[ \t]*"name":/ { flush(); name = value($0); next }
  /^[ \t]*"label":/ { label = value($0); next }
  /^[ \t]*"goal_ratio":/ { ratio = value($0); next }
  /^[ \t]*"goal_max":/ { max = value($0) + 0; next }
  /^[ \t]*"goal_min":/ { min = value($0) + 0; next }
  /^[ \t]*"error_message":/ { error = value($0); next }
  /^[ \t]*"row:/ {
    what = $0; sub(/^[ \t]*"row:/, "", what); sub(/".*$/, "", what)
    beside = beside (beside != "" ? "  " : "") what " " sprintf("%.4g", value($0) + 0)
    next
  }
  END {
    flush()
    for (case_name in expected)
      if (!(case_name in seen)) { row(case_name, "-", "-", "MISSED", "not measured: its program ended before it ran"); missed++; unmeasured++ }
    if (met + missed == 0) print "(no goal case ran)"
    printf "\n%d goals met, %d missed (%d of them not measured)\n", met, missed, unmeasured
    exit unmeasured > 0
  }
' expect_file="$expect" "$expect" "$@"
