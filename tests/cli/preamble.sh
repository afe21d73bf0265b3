# Sourced by the shell tests once they have read their arguments: a scratch folder as the current
# folder, removed at exit; a count of failures; and whether a program is built with a sanitizer.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
instrumented() { ldd "$1" | grep -E 'lib[at]san' >/dev/null; }
