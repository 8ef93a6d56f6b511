#!/usr/bin/env bash
# Lists what was skipped for want of the test data and ends with a line that counts it: the CTest
# entries a JUnit report (ctest --output-junit) gives as not run, each with the path it looked for
# (cmake/testdata-gate.sh), and the lines of SKIP_LOG (tools/sanitize-fuzz.sh's skipped runs).
# Exits 1 when something was skipped and BRINVALE_REQUIRE_TESTDATA is set (CI, which has the data).
#   tools/testdata-skips.sh JUNIT_REPORT [SKIP_LOG]
set -euo pipefail
report=$1
log=${2:-}
testdata=$(sed -n 's/^BRINVALE_TESTDATA_DIR:PATH=//p' "$(dirname "$report")/CMakeCache.txt" 2>/dev/null || true)
[[ -n $testdata ]] && testdata=$(realpath -m "$testdata")
skipped=$(awk '
  /<testcase / {
    match($0, /name="[^"]*"/); name = substr($0, RSTART + 6, RLENGTH - 7)
    notrun = ($0 ~ /status="notrun"/); said = 0
  }
  notrun && /skipped: test data not found:/ {
    line = $0; sub(/.*skipped: test data not found: */, "", line); sub(/<\/system-out>.*/, "", line)
    print name ": " line; said = 1
  }
  notrun && /<\/testcase>/ { if (!said) print name ": skipped without naming a path"; notrun = 0 }
' "$report")
if [[ -n $log && -s $log ]]; then
  skipped+=${skipped:+$'\n'}$(cat "$log")
fi
count=0
[[ -n $skipped ]] && count=$(wc -l <<<"$skipped")
if ((count == 0)); then
  echo "Nothing skipped: every part that needs the test data found it in ${testdata:-BRINVALE_TESTDATA_DIR}."
  exit 0
fi
echo "Skipped, for want of the test data:"
sed 's/^/  /' <<<"$skipped"
if [[ -n ${BRINVALE_REQUIRE_TESTDATA:-} ]]; then
  echo "$count skipped although BRINVALE_REQUIRE_TESTDATA is set: the test data must be complete here." >&2
  exit 1
fi
echo "$count skipped: they need the test data, which is not in ${testdata:-BRINVALE_TESTDATA_DIR} (README.md, \"Test data\"); the rest ran."
