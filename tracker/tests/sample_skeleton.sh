#!/bin/sh
# Debian's Sample-NiSimpleSkeleton, unchanged, with the open tracker reading the simulated sensor's
# depth (its built-in scene): it must report the new user, calibrate it without a pose, and print
# the tracked head. Usage: sample_skeleton.sh REGISTRY_ROOT
set -eu
out=$( (sleep 4; echo q) | OPEN_NI_INSTALL_PATH=$1 OPENTRACKER_ON_ALL_DEPTH=1 timeout 30 Sample-NiSimpleSkeleton 2>&1 ) || true
printf '%s\n' "$out" | head -10
status=0
for expected in "New User 1" "Calibration complete, start tracking user 1" "user 1: head at ("; do
  if ! printf '%s\n' "$out" | grep -qF "$expected"; then
    echo "missing from the sample's output: $expected"
    status=1
  fi
done
# The head lies about 2.2 m away (the scene's person), in millimetres.
if ! printf '%s\n' "$out" | grep -F "user 1: head at (" | tail -1 | grep -qE ',2[0-9]{3}\.[0-9]+\)$'; then
  echo "the head is not about 2 m away"
  status=1
fi
exit $status
