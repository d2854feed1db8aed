#!/usr/bin/env bash
# The library must export the four functions of posewire.h and nothing else.
set -euo pipefail
actual=$(nm -D --defined-only "$1" | awk '{print $3}' | sort | tr '\n' ' ')
expected="pwKinectCopySkeletonData pwKinectCopyVideoData pwKinectInit pwKinectUnInit "
if [ "$actual" != "$expected" ]; then
  echo "exported: $actual"
  echo "expected: $expected"
  exit 1
fi
echo "exports: $actual"
