#!/bin/sh
# testdata-gate.sh DATA_DIR PATH... -- COMMAND [ARG...]
# Runs COMMAND when every PATH exists, with BRINVALE_TESTDATA_DIR set to the data's folder: the one
# in the environment, else DATA_DIR (the build's). A relative PATH is taken below that folder ("."
# is the folder itself), an absolute one as it is (a file the build makes from the data). Otherwise
# it names each missing one and exits 77, which CTest reports as skipped (SKIP_RETURN_CODE,
# cmake/TestData.cmake); with BRINVALE_REQUIRE_TESTDATA set (CI, which has the data) it exits 1, so a
# wrong path fails instead of skipping.
if [ $# -lt 1 ]; then
  echo "usage: testdata-gate.sh DATA_DIR PATH... -- COMMAND [ARG...]" >&2
  exit 2
fi
data=${BRINVALE_TESTDATA_DIR:-$1}
shift
missing=
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  case $1 in
    .) path=$data ;;
    /*) path=$1 ;;
    *) path=$data/$1 ;;
  esac
  [ -e "$path" ] || missing="$missing $path"
  shift
done
if [ $# -eq 0 ]; then
  echo "usage: testdata-gate.sh DATA_DIR PATH... -- COMMAND [ARG...]" >&2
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
BRINVALE_TESTDATA_DIR=$data
export BRINVALE_TESTDATA_DIR
exec "$@"
