#!/usr/bin/env bash
# Runs the benchmarks of the native build in one go, each timing what the
# player waits for beside its anchor, and prints their figures:
#
#   bench/run-all.sh [build folder]      default: build/native
#
# digest vs md5sum, the install's locate vs dd, key 3 vs its bare work, the
# clean-up of 100,000 leftover files vs rm -rf, install-text over a game
# update vs over the English original, and the peak memory of status and
# install-text on the largest text regions. It takes a few minutes and
# several GiB of free space in the temporary folder.
set -euo pipefail
build="${1:-build/native}"
for bench in md5_bench locator_bench key3_bench cleanup_bench text_update_bench memory_bench; do
    echo "== $bench"
    "$build/bench/$bench"
done
