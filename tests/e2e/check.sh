# shellcheck shell=bash
# What the end-to-end scripts share: `check NAME EXPECTED ACTUAL` prints "ok" or "FAIL" with both
# values and counts the failures in $failures.
failures=0
check() {  # check NAME EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    echo "FAIL $1"; echo "  expected: $(printf %q "$2")"; echo "  actual:   $(printf %q "$3")"
    failures=$((failures + 1))
  else
    echo "ok   $1"
  fi
}
