#!/bin/sh
# testdata-gate.sh PATH... -- COMMAND [ARG...]
# Runs COMMAND when every PATH exists. Otherwise it names each missing one and exits 77, which CTest
# reports as skipped (SKIP_RETURN_CODE, cmake/TestData.cmake); with BRINVALE_REQUIRE_TESTDATA set
# (CI, which has the data) it exits 1, so a wrong path fails instead of skipping.
missing=
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  [ -e "$1" ] || missing="$missing $1"
  shift
done
if [ $# -eq 0 ]; then
  echo "usage: testdata-gate.sh PATH... -- COMMAND [ARG...]" >&2
  exit 2
fi
shift
if [ -n "$missing" ]; then
  if [ -n "${BRINVALE_REQUIRE_TESTDATA:-}" ]; then
    echo "test data not found:$missing (BRINVALE_REQUIRE_TESTDATA is set: nothing may be skipped)"
    exit 1
  fi
  echo "skipped: test data not found:$missing"
  exit 77
fi
exec "$@"
