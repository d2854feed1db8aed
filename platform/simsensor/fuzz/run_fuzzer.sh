#!/bin/sh
# run_fuzzer.sh FUZZER FUZZ_DIR WORK_DIR SECONDS
# Replays every case in FUZZ_DIR/regressions (inputs that once crashed the reader), then fuzzes for
# SECONDS from the seed corpus FUZZ_DIR/seeds with the format's words as a dictionary. A crash
# leaves its input in WORK_DIR as crash-*: copy it into regressions/ once the reader is fixed.
set -eu
fuzzer=$1 dir=$2 work=$3 seconds=$4
rm -rf "$work"
mkdir -p "$work/corpus"
cases=$(find "$dir/regressions" -type f ! -name '.*' | sort)
if [ -n "$cases" ]; then
  # shellcheck disable=SC2086
  "$fuzzer" $cases
fi
"$fuzzer" -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=1024 \
  -dict="$dir/scene.dict" -artifact_prefix="$work/" -print_final_stats=1 \
  "$work/corpus" "$dir/seeds"
