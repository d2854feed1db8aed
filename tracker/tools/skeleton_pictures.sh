#!/bin/sh
# tracker/tools/skeleton_pictures.sh [BUILD_DIR] - draws docs/tracker-skeleton.png: a frame of the
# drawn dance and a real depth frame side by side, the user's pixels coloured, the fitted skeleton in
# yellow (the drawn person's true skeleton in cyan). Needs tracker-draw built in BUILD_DIR
# (build/release unless given) and ImageMagick.
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build/release}
draw="$build/tracker/tracker-draw"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The dance at 6.7 s (an arm out, mid-step) and a real upper body with one arm raised.
"$draw" --skeleton --drawn dance 200 "$tmp/drawn.ppm" >/dev/null
"$draw" --skeleton "$top/testdata/depth-frames/depth-data-1038901490.gz" 0 "$tmp/real.ppm" >/dev/null
# Without ImageMagick's time stamps, and replaced only when the picture changed, so that a run that
# changes nothing leaves the tracked file as it was.
convert "$tmp/drawn.ppm" "$tmp/real.ppm" -bordercolor white -border 4 +append -resize 80% \
  -define png:exclude-chunks=date,time "$tmp/tracker-skeleton.png"
if cmp -s "$tmp/tracker-skeleton.png" "$top/docs/tracker-skeleton.png"; then
  echo "docs/tracker-skeleton.png unchanged"
else
  cp "$tmp/tracker-skeleton.png" "$top/docs/tracker-skeleton.png"
  echo "written docs/tracker-skeleton.png"
fi
