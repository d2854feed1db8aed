#!/bin/sh
# tracker/tools/body_parts_pictures.sh [BUILD_DIR] - draws docs/tracker-body-parts.png: what the
# body-part forest reads on three held-out drawn frames (arms across the body, a person turned side
# on, a person sitting; the drawn skeleton in cyan) and three real depth frames, each of the
# nearest person's cells coloured by its most likely class and each joint proposal marked with a
# white cross (tracker-draw --predicted), the fitted skeleton in yellow. Each drawn picture is cut
# to the 320 × 480 around its person, each real one (a close upper body) shown whole at half size.
# Needs BUILD_DIR (build/release unless given) built and ImageMagick.
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build/release}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
draw="$build/tracker/tracker-draw"

# NAME FRAME LEFT: the drawn frame, cut from LEFT px.
cut() {
  "$draw" --skeleton --predicted --drawn "$1" "$2" "$tmp/$1.ppm" >/dev/null
  convert "$tmp/$1.ppm" -crop "320x480+$3+0" +repage "$tmp/$1.png"
}
# NAME FILE: a real frame, at half size.
half() {
  "$draw" --skeleton --predicted "$2" 0 "$tmp/$1.ppm" >/dev/null
  convert "$tmp/$1.ppm" -resize 50% "$tmp/$1.png"
}
cut arm-work-2-s05-1.70m-60cm 100 200
cut turning-2-s12-1.67m-87cm-skirt 120 170
cut sitting-2-s05-1.70m-60cm 150 200
half real-a "$top/testdata/depth-frames/depth-data-1045879925.gz"
half real-b "$top/testdata/depth-frames/depth-data-1070905432.gz"
half real-c "$top/testdata/depth-frames/depth-data-1028894671.gz"
convert "$tmp/arm-work-2-s05-1.70m-60cm.png" "$tmp/turning-2-s12-1.67m-87cm-skirt.png" \
  "$tmp/sitting-2-s05-1.70m-60cm.png" +append "$tmp/top.png"
convert "$tmp/real-a.png" "$tmp/real-b.png" "$tmp/real-c.png" +append "$tmp/bottom.png"
convert "$tmp/top.png" "$tmp/bottom.png" -append -resize 67% -define png:exclude-chunks=date,time \
  "$top/docs/tracker-body-parts.png"
echo "wrote docs/tracker-body-parts.png"
