#!/bin/sh
# Debian's Sample-NiSimpleSkeleton with the open tracker reading the simulated sensor's depth (its
# built-in scene): it must report the new user; calibration fails, as no joints are tracked yet.
# Usage: sample_skeleton.sh REGISTRY_ROOT
set -eu
out=$( (sleep 3; echo q) | OPEN_NI_INSTALL_PATH=$1 OPENTRACKER_ON_ALL_DEPTH=1 timeout 30 Sample-NiSimpleSkeleton 2>&1 ) || true
printf '%s\n' "$out" | head -10
status=0
for expected in "New User 1" "Calibration failed for user 1"; do
  if ! printf '%s\n' "$out" | grep -qF "$expected"; then
    echo "missing from the sample's output: $expected"
    status=1
  fi
done
exit $status
