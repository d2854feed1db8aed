#!/usr/bin/env bash
# Against an installed posewire: the installed posewire-simsensor registers the installed module in
# a registry of its own; the C example is built through find_package(posewire) and through
# pkg-config and runs on it; so does the installed posecat; then the module is unregistered.
# usage: consumers_test.sh PREFIX LIBDIR EXAMPLES_DIR SCENE WORK_DIR [SANITIZER_FLAGS]
set -euo pipefail
prefix=$1 libdir=$2 examples=$3 scene=$4 work=$5 san=${6:-}
rm -rf "$work"
mkdir -p "$work"
export OPEN_NI_INSTALL_PATH="$work/openni" SIMSENSOR_SCENE="$scene"
module="$prefix/$libdir/posewire/libsimsensor.so"

echo "== posewire-simsensor register"
"$prefix/bin/posewire-simsensor" register
"$prefix/bin/posewire-simsensor" status
grep -qF "path=\"$module\"" "$OPEN_NI_INSTALL_PATH/var/lib/ni/modules.xml"

echo "== find_package(posewire)"
cmake -S "$examples/c" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_FLAGS="$san -Wall -Wextra -Werror" -DCMAKE_EXE_LINKER_FLAGS="$san" >/dev/null
cmake --build "$work/cmake" >/dev/null
grep -qF "posewire_DIR:PATH=$prefix/$libdir/cmake/posewire" "$work/cmake/CMakeCache.txt"
"$work/cmake/frames" 3

echo "== pkg-config posewire"
export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
# shellcheck disable=SC2046,SC2086
cc $san -Wall -Wextra -Werror "$examples/c/frames.c" $(pkg-config --cflags --libs posewire) \
  -o "$work/frames-pkg-config"
[ "$(readlink -f "$(pkg-config --variable=libdir posewire)")" = "$(readlink -f "$prefix/$libdir")" ]
LD_LIBRARY_PATH="$(pkg-config --variable=libdir posewire)" "$work/frames-pkg-config" 3

echo "== the installed posecat"
# A sanitizer's dlopen does not apply the program's run path: there the library path stands in.
if [ -n "$san" ]; then export LD_LIBRARY_PATH="$prefix/$libdir"; fi
"$prefix/bin/posecat" --json --frames 3 > "$work/posecat.json"
[ "$(wc -l < "$work/posecat.json")" -eq 3 ]
grep -q '"head":\[-0.1[0-9]*,0.6[0-9]*,2.2[0-9]*,1\]' <(tail -1 "$work/posecat.json")
unset LD_LIBRARY_PATH

echo "== posewire-simsensor unregister"
"$prefix/bin/posewire-simsensor" unregister
if "$prefix/bin/posewire-simsensor" status; then exit 1; fi
echo "consumers: all passed"
