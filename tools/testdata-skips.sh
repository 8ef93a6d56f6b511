#!/usr/bin/env bash
# Lists everything a test run skipped and ends with a line that counts it: the CTest entries a JUnit
# report (ctest --output-junit) gives as not run, each with the path of the test data it looked for
# (cmake/testdata-gate.sh); the lines of SKIP_LOG (tools/sanitize-fuzz.sh's runs and
# tools/window-check.sh, skipped for want of the data or a tool); and, from the GoogleTest reports in
# GTEST_REPORTS (the test binaries run with GTEST_OUTPUT=xml:GTEST_REPORTS/), each case a binary
# skipped, with what it said it misses (tests/support/Prerequisite.h). CTest counts a binary whose
# cases skipped as passed: only these reports show them.
# Exits 1 when something was skipped and BRINVALE_REQUIRE_TESTDATA is set (CI, which has the data and
# every tool).
#   tools/testdata-skips.sh JUNIT_REPORT [SKIP_LOG [GTEST_REPORTS]]
set -euo pipefail
report=$1
log=${2:-}
gtest_reports=${3:-}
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
# A skipped case's report: <testcase name="Case" ... result="skipped" ... classname="Suite"> and then
# <skipped message="FILE:LINE&#x0A;what it said">.
cases=
if [[ -n $gtest_reports && -d $gtest_reports ]]; then
  for xml in "$gtest_reports"/*.xml; do
    [[ -e $xml ]] || continue
    binary=$(basename "$xml" .xml)
    binary=${binary%_[0-9]*}
    found=$(awk -v binary="$binary" '
      function attribute(line, key) {
        if (!match(line, key "=\"[^\"]*\"")) return ""
        return substr(line, RSTART + length(key) + 2, RLENGTH - length(key) - 3)
      }
      function plain(text) {
        gsub(/&#x0A;/, " ", text); gsub(/&quot;/, "\"", text); gsub(/&apos;/, "\047", text)
        gsub(/&lt;/, "<", text); gsub(/&gt;/, ">", text); gsub(/&amp;/, "\\&", text)
        return text
      }
      /<testcase / { skipped = $0 ~ /result="skipped"/; name = attribute($0, "classname") "." attribute($0, "name") }
      skipped && /<skipped message=/ {
        said = attribute($0, "message"); sub(/^[^&]*&#x0A;/, "", said); said = plain(said)
        print binary " " name ": " (said == "" ? "skipped without saying why" : said)
        skipped = 0
      }
    ' "$xml")
    [[ -n $found ]] && cases+=${cases:+$'\n'}$found
  done
  [[ -n $cases ]] && cases=$(sort -u <<<"$cases")
fi
[[ -n $cases ]] && skipped+=${skipped:+$'\n'}$cases
count=0
[[ -n $skipped ]] && count=$(wc -l <<<"$skipped")
if ((count == 0)); then
  echo "Nothing skipped: every part that needs the test data found it in ${testdata:-BRINVALE_TESTDATA_DIR}${gtest_reports:+, and every case found what it needs}."
  exit 0
fi
echo "Skipped, each with what it missed:"
sed 's/^/  /' <<<"$skipped"
if [[ -n ${BRINVALE_REQUIRE_TESTDATA:-} ]]; then
  echo "$count skipped although BRINVALE_REQUIRE_TESTDATA is set: the test data and every tool must be here." >&2
  exit 1
fi
echo "$count skipped, each for want of what it names (the test data, looked for in ${testdata:-BRINVALE_TESTDATA_DIR}: README.md, \"Test data\"; a tool: tools/install-deps.sh); the rest ran."
