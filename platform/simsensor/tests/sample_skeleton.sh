#!/bin/sh
# Debian's Sample-NiSimpleSkeleton against the module, with a short scene: it must report the new
# user, its calibration and joint lines. Usage: sample_skeleton.sh REGISTRY_ROOT WORK_DIR
set -eu
root=$1
work=$2
mkdir -p "$work"
scene=$work/sample_skeleton.scene
{
  echo "scene 1"
  echo "rate 30"
  echo "calibration 1 fail ok"
  i=0
  while [ $i -lt 60 ]; do
    echo "frame"
    printf 'user 1'
    j=1
    while [ $j -le 24 ]; do
      printf ' %d %d 2100' $((i * 2 + j)) $((j * 10))
      j=$((j + 1))
    done
    echo
    i=$((i + 1))
  done
} > "$scene"

out=$( (sleep 3; echo q) | OPEN_NI_INSTALL_PATH=$root SIMSENSOR_SCENE=$scene timeout 30 Sample-NiSimpleSkeleton 2>&1 ) || true
printf '%s\n' "$out" | head -20
status=0
for expected in "New User 1" "Calibration started for user 1" "Calibration failed for user 1" \
                "Calibration complete, start tracking user 1" "user 1: head at (" ; do
  if ! printf '%s\n' "$out" | grep -qF "$expected"; then
    echo "missing from the sample's output: $expected"
    status=1
  fi
done
# The sample prints the torso (joint 3) under "head": x = 2 i + 3, y = 30, z = 2100.
if ! printf '%s\n' "$out" | grep -qE "user 1: head at \( *[0-9]+\.00, *30\.00,2100\.00\)"; then
  echo "no joint line with the scene's torso position"
  status=1
fi
exit $status
