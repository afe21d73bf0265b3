#!/usr/bin/env bash
# A bounded fuzz run from the seed corpus: fails on any crash, sanitizer report, leak or hang.
# Usage: fuzz/run_fuzzer.sh FUZZER SECONDS [CORPUS]   (CORPUS keeps what it finds between runs)
set -euo pipefail
fuzzer=$(realpath "$1")  # both paths still hold after the cd below
seconds=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
corpus=$(realpath -m "${3:-$work/corpus}")
mkdir -p "$corpus"
"$(dirname "$0")/make_seeds" "$work/seeds" >/dev/null
cd "$work"  # crash reproducers land here and are printed below
status=0
# An input may take as long as an SVG drawing's own deadline (20 s), which ends it with a message.
"$fuzzer" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
  "$corpus" "$work/seeds" 2>"$work/log" || status=$?
grep -E '^(stat::|Done )' "$work/log" || true
if [ "$status" -ne 0 ]; then
  tail -60 "$work/log"
  for reproducer in crash-* leak-* timeout-* oom-*; do
    [ -e "$reproducer" ] && { echo "$reproducer:"; od -A d -t x1 "$reproducer" | head -20; }
  done
  exit "$status"
fi
