#!/usr/bin/env bash
# The program's options, as a user types them: --help and --version answer and end the program,
# any other option is refused with a message; none opens the window. Runs without a display.
#   command_line_test.sh PROGRAM
set -euo pipefail
program=$1
export QT_QPA_PLATFORM=offscreen
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "$*" >&2
  echo "--- standard output:" >&2
  cat "$work/out" >&2
  echo "--- standard error:" >&2
  cat "$work/err" >&2
  exit 1
}

# Runs the program with `arguments`; a program that opened its window instead of answering is
# stopped at the deadline and fails.
run() {  # expected status, arguments...
  local expected=$1 status=0
  shift
  timeout 120 "$program" "$@" >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -ne 124 ] || fail "\"$*\" opened the window instead of answering"
  [ "$status" -eq "$expected" ] || fail "\"$*\" ended with status $status, not $expected"
}

for help in --help -h; do
  run 0 "$help"
  grep -q '^用法：.*veskaro \[选项\] \[图片文件或文件夹\.\.\.\]$' "$work/out" || fail "$help: no usage line"
  grep -q -- '--version' "$work/out" || fail "$help: --version is not listed"
  grep -q '图片文件' "$work/out" || fail "$help: the picture argument is not described"
done

run 0 --version
[ "$(cat "$work/out")" = "veskaro 2.0" ] || fail "--version does not say \"veskaro 2.0\""

run 1 --bogus
grep -q '未知选项“bogus”' "$work/err" || fail "--bogus is not refused by name"

run 1 -x picture.png
grep -q '未知选项“x”' "$work/err" || fail "-x is not refused by name"
echo "options answered"
