#!/bin/sh
# self_contained.sh SOURCE_DIR - the repository alone builds and tests: a copy of the source tree
# (without .git and build trees) in a fresh folder with nothing beside it configures, builds one test
# that reads the recorded data (testdata/) and passes it; neither the copy's files nor its build
# files name a path outside the copy (the data beside a developer's checkout, the original tree).
set -eu
src=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
copy="$work/posewire"
mkdir "$copy"
tar -C "$src" --exclude=./.git --exclude=./build --exclude='./build-*' -cf - . | tar -C "$copy" -xf -

# The folder once kept beside the checkout, by name (spelt in two parts so that this file does not
# match itself).
outside='\.\./shar''ed/\|/shar''ed/data'
if grep -rIn "$outside" "$copy"; then
  echo "FAIL: the files above name data outside the repository (keep it in testdata/)"
  exit 1
fi

# A plain build (no sanitizer, no viewer, no benchmarks): this test is about paths, not the code.
cmake -S "$copy" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPOSEWIRE_BUILD_VIEWER=OFF \
  -DPOSEWIRE_BUILD_BENCH=OFF >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
if grep -rlF "$src" "$work/build" --include=build.ninja --include='*.ninja' --include=CTestTestfile.cmake \
     --include=CMakeCache.txt; then
  echo "FAIL: the copy's build files above name the original tree $src"
  exit 1
fi
if grep -rlF "$copy/.." "$work/build" --include=build.ninja --include='*.ninja' --include=CTestTestfile.cmake; then
  echo "FAIL: the copy's build files above name a path beside the copy ($copy/..)"
  exit 1
fi
cmake --build "$work/build" --target tracker_real_data_test >"$work/build.log" 2>&1 ||
  { tail -n 50 "$work/build.log"; exit 1; }
ctest --test-dir "$work/build" --output-on-failure -R '^tracker_real_data_test$'
