#!/bin/sh
# tracker/tools/sample_pictures.sh [BUILD_DIR] - takes the screenshots of Debian's
# Sample-NiUserTracker, unchanged, running on the open tracker: docs/tracker-user-tracker.png
# (playing testdata/user_new.oni) and docs/tracker-sample-dance.png (the recorded dancer of
# testdata/dance.osceleton drawn depth-only by the simulated sensor, its noise on). Needs BUILD_DIR
# (build/release unless given) built, xvfb-run and ImageMagick.
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build/release}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The sample's window at the screen's top left, taken after WAIT seconds: OUT.
shoot() {
  export WAIT=$1 OUT=$2
  shift 2
  xvfb-run -a -s "-screen 0 800x600x24" sh -c '
    "$@" >/dev/null 2>&1 &
    pid=$!
    sleep "$WAIT"
    kill -0 $pid || exit 1
    import -window root "$OUT.full.png"
    kill $pid
    wait $pid 2>/dev/null
    exit 0' sh "$@"
  convert "$OUT.full.png" -crop 640x480+0+0 +repage -define png:exclude-chunks=date,time "$OUT"
}

OPEN_NI_INSTALL_PATH="$build/openni-tracker-plain" \
  shoot 5 "$tmp/user-tracker.png" Sample-NiUserTracker "$top/testdata/user_new.oni"
"$build/platform/simsensor/simsensor-scene" --osceleton "$top/testdata/dance.osceleton" "$tmp/dance.scene"
# About 8 s in: calibrated in the dancer's first second, then dancing.
OPEN_NI_INSTALL_PATH="$build/openni-simtracker-plain" SIMSENSOR_SCENE="$tmp/dance.scene" \
  shoot 8 "$tmp/sample-dance.png" Sample-NiUserTracker
cp "$tmp/user-tracker.png" "$top/docs/tracker-user-tracker.png"
cp "$tmp/sample-dance.png" "$top/docs/tracker-sample-dance.png"
echo "written docs/tracker-user-tracker.png and docs/tracker-sample-dance.png"
