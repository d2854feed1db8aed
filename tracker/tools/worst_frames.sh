#!/bin/sh
# tracker/tools/worst_frames.sh [BUILD_DIR] - draws docs/tracker-worst-frames.png: for each motion
# family of the held-out corpus, the frame whose mean joint error is the largest, with the fitted
# skeleton in yellow and the drawn person's true one in cyan, each labelled with its sequence,
# frame and error. Measures the whole held-out set first (a few minutes). Needs
# tracker-corpus-accuracy and tracker-draw built in BUILD_DIR (build/release unless given) and
# ImageMagick.
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build/release}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$build/tracker/tracker-corpus-accuracy" --set heldout --over-time "$tmp/over_time.dat" >/dev/null
# The over-time file has a block per sequence: its name, then lines of frame and mean error (mm).
# A sequence's family is its name up to the number before the body shape ("group-2-s26-...").
awk 'NF == 1 { seq = $1; fam = seq; sub(/-[0-9]+-s[0-9].*$/, "", fam); next }
     NF == 2 && (!(fam in worst) || $2 > worst[fam]) { worst[fam] = $2; at[fam] = seq " " $1 }
     END { for (f in worst) print f, at[f], worst[f] }' "$tmp/over_time.dat" | sort >"$tmp/worst.txt"
tiles=""
while read -r family sequence frame error; do
  "$build/tracker/tracker-draw" --skeleton --drawn "$sequence" "$frame" "$tmp/$family.ppm" >/dev/null
  label=$(printf '%s: mean %.0f mm\n%s, frame %s' "$family" "$error" "$sequence" "$frame")
  convert "$tmp/$family.ppm" -resize 50% -gravity North -background white -splice 0x30 \
    -font DejaVu-Sans -pointsize 11 -annotate +0+2 "$label" "$tmp/$family.png"
  tiles="$tiles $tmp/$family.png"
done <"$tmp/worst.txt"
# shellcheck disable=SC2086  # one tile per word
montage $tiles -tile 4x -geometry +3+3 -define png:exclude-chunks=date,time "$tmp/worst.png"
cp "$tmp/worst.png" "$top/docs/tracker-worst-frames.png"
cat "$tmp/worst.txt"
echo "written docs/tracker-worst-frames.png"
