#!/bin/sh
# tracker/tools/body_parts_pictures.sh [BUILD_DIR] - draws docs/tracker-body-parts.png: what the
# body-part forest reads on two held-out drawn frames (arms across the body, a person turned away)
# and two real depth frames, each of the nearest person's cells coloured by its most likely class
# and each joint proposal marked with a white cross (tracker-draw --predicted), with the fitted
# skeleton in yellow. Needs BUILD_DIR (build/release unless given) built and ImageMagick.
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build/release}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
draw="$build/tracker/tracker-draw"

"$draw" --skeleton --predicted --drawn arm-work-2-s05-1.70m-60cm 100 "$tmp/a.ppm" >/dev/null
"$draw" --skeleton --predicted --drawn turning-3-s23-1.95m-109cm 150 "$tmp/b.ppm" >/dev/null
"$draw" --skeleton --predicted "$top/testdata/depth-frames/depth-data-1045879925.gz" 0 "$tmp/c.ppm" >/dev/null
"$draw" --skeleton --predicted "$top/testdata/depth-frames/depth-data-1070905432.gz" 0 "$tmp/d.ppm" >/dev/null
convert "$tmp/a.ppm" "$tmp/b.ppm" +append "$tmp/top.png"
convert "$tmp/c.ppm" "$tmp/d.ppm" +append "$tmp/bottom.png"
convert "$tmp/top.png" "$tmp/bottom.png" -append -resize 50% -define png:exclude-chunks=date,time \
  "$top/docs/tracker-body-parts.png"
echo "wrote docs/tracker-body-parts.png"
