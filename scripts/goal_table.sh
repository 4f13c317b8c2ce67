#!/usr/bin/env bash
# Prints one table of the goal cases in Google Benchmark JSON files: the road
# (the case's label), its goal, this run's ratio, and whether it was met.
# A goal case reports goal_ratio and goal_max or goal_min (bench/support/goal.h).
#   scripts/goal_table.sh results.json...
# Exits non-zero when a goal case failed to run (a missed goal is a figure).
set -euo pipefail
awk '
  function value(line) { sub(/^[^:]*:[ \t]*/, "", line); sub(/,[ \t]*$/, "", line); gsub(/^"|"$/, "", line); return line }
  function flush() {
    if (name != "" && (ratio != "" || error != "")) {
      rows++
      if (error != "") { printf "%-64s  %-8s  %-10s  %s\n", (label != "" ? label : name), "-", "-", "error: " error; failed = 1 }
      else {
        met = (max != "" ? ratio + 0 <= max + 0 : ratio + 0 >= min + 0)
        printf "%-64s  %-8s  %-10.3f  %s\n", label, (max != "" ? "<= " max : ">= " min), ratio, (met ? "met" : "MISSED")
      }
    }
    name = label = ratio = max = min = error = ""
  }
  BEGIN { printf "%-64s  %-8s  %-10s  %s\n", "road", "goal", "ratio", "met"; failed = 0; rows = 0 }
  /^[ \t]*"name":/ { flush(); name = value($0); next }
  /^[ \t]*"label":/ { label = value($0); next }
  /^[ \t]*"goal_ratio":/ { ratio = value($0); next }
  /^[ \t]*"goal_max":/ { max = value($0) + 0; next }
  /^[ \t]*"goal_min":/ { min = value($0) + 0; next }
  /^[ \t]*"error_message":/ { error = value($0); next }
  END { flush(); if (rows == 0) print "(no goal case ran)"; exit failed }
' "$@"
