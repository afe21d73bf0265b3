# Sourced by the shell tests once they have read their arguments: a scratch folder as the current
# folder, removed at exit; a count of failures; and whether a program is built with a sanitizer.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
instrumented() { ldd "$1" | grep -E 'lib[at]san' >/dev/null; }

# The test's groups, each registered as a test of its own: the one named after the program (its
# second argument), or with none every one in turn; with "--list", their names. A group is a
# function of the test's, or a table (an array) of rows whose first field, up to "|", names the
# fixture the row needs: the test's make_fixtures makes them, and check_row checks each row.
run_groups() {  # wanted group...
  local wanted=$1 group ran=0
  shift
  if [ "$wanted" = --list ]; then
    printf '%s\n' "$@"
    exit 0
  fi
  for group in "$@"; do
    [ -z "$wanted" ] || [ "$wanted" = "$group" ] || continue
    ran=1
    echo "== $group"
    if declare -F "$group" >/dev/null; then "$group"; else run_table "$group"; fi
  done
  [ "$ran" -eq 1 ] || { echo "no group named $wanted; the groups: $*"; exit 2; }
}
run_table() {  # table
  local -n rows=$1
  local row
  make_fixtures $(printf '%s\n' "${rows[@]%%|*}" | sort -u)
  for row in "${rows[@]}"; do check_row "$row"; done
}
