#!/usr/bin/env bash
# Trains the body-part forest again exactly as the kept one was trained and checks the result
# against the kept file's hash. Takes about half an hour on two cores; not part of the tests.
#
#   bash tracker/models/rebuild.sh [BUILD_DIR]      (default build/release, built first)
#
# The new file is left in BUILD_DIR/body_parts.forest; copy it over tracker/models/body_parts.forest
# and write its hash to body_parts.forest.sha256 only when the training itself was meant to change.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build/release}
ninja -C "$build" tracker-train-body-parts
# The kept model's settings: change them only together with the kept file.
"$build/tracker/tracker-train-body-parts" "$build/body_parts.forest" \
  --frame-step 3 --samples 400 --trees 3 --features 600 --depth 20 --seed 20261217
expected=$(cut -d' ' -f1 "$top/tracker/models/body_parts.forest.sha256")
rebuilt=$(sha256sum "$build/body_parts.forest" | cut -d' ' -f1)
if [ "$rebuilt" = "$expected" ]; then
  echo "rebuilt forest matches the kept one ($rebuilt)"
else
  echo "rebuilt forest differs from the kept one: $rebuilt, kept $expected" >&2
  exit 1
fi
