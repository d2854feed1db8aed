#!/bin/sh
# Debian's Sample-NiUserTracker playing a recording with the open tracker, under a virtual display:
# it draws the depth with each user's pixels in the user's colour (GetUserPixels). It must still
# be running after a few seconds. Usage: sample_user_tracker.sh REGISTRY_ROOT RECORDING [SHOT.png]
set -u
export OPEN_NI_INSTALL_PATH=$1 ONI=$2 SHOT=${3:-}
xvfb-run -a -s "-screen 0 800x600x24" sh -c '
  Sample-NiUserTracker "$ONI" &
  pid=$!
  sleep 5
  if ! kill -0 $pid 2>/dev/null; then wait $pid; echo "Sample-NiUserTracker ended early: $?"; exit 1; fi
  if [ -n "$SHOT" ] && command -v import >/dev/null; then import -window root "$SHOT"; fi
  kill $pid
  wait $pid 2>/dev/null
  exit 0'
