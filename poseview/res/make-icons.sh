#!/usr/bin/env bash
# Draws the application icon (a stick figure of green joints on black, as the viewer shows a person)
# at 256 pixels and scales it to the smaller sizes. Needs ImageMagick. The PNG files are kept in the
# repository; run this only to change the icon.
set -euo pipefail
cd "$(dirname "$0")"
bones="line 128,84 128,150 line 88,94 168,94 line 88,94 70,130 line 70,130 60,166
  line 168,94 186,130 line 186,130 196,166 line 128,150 104,156 line 128,150 152,156
  line 104,156 98,200 line 98,200 94,236 line 152,156 158,200 line 158,200 162,236"
joints=""
for p in 128,84 128,118 128,150 88,94 168,94 70,130 186,130 60,166 196,166 104,156 152,156 \
         98,200 158,200 94,236 162,236; do
  x=${p%,*}; y=${p#*,}
  joints="$joints circle $x,$y $((x + 10)),$y"
done
convert -size 256x256 xc:none \
  -fill black -stroke '#2a2a2a' -strokewidth 6 -draw "roundrectangle 6,6 249,249 36,36" \
  -stroke '#3f8a00' -strokewidth 9 -fill none -draw "$bones" \
  -stroke none -fill '#77ff00' -draw "circle 128,50 128,74" -draw "$joints" \
  poseview-256.png
for size in 48 32 24 16; do
  convert poseview-256.png -filter Lanczos -resize ${size}x${size} poseview-${size}.png
done
