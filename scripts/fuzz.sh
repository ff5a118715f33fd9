#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/, native clang with libFuzzer, ASan, UBSan) and
# runs them one at a time.
#
#   scripts/fuzz.sh [seconds [runs]]
#                               fuzz each target that long (default 20), or until
#                               it has run that many inputs, starting from its
#                               seeds (fuzz/corpus/<target>) and regression
#                               inputs (tests/fixtures/fuzz/<target>); new inputs
#                               go to <build>/corpus/<target>, crashes, leaks,
#                               time-outs and memory overruns to <build>/findings/<target>/
#   scripts/fuzz.sh --replay    run each target once over its regression inputs and
#                               seeds, no fuzzing
#
# Exits non-zero when any target finds something (or a replayed input fails).
# ZRL_FUZZ_BUILD sets the build folder (default build-fuzz), ZRL_FUZZ_TARGETS a
# subset ("svg layout"), ZRL_FUZZ_NICE the niceness (default 10).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZRL_FUZZ_BUILD:-$root/build-fuzz}
targets=${ZRL_FUZZ_TARGETS:-payload7z skinzip layout svg imagedesc commandline}
niceness=${ZRL_FUZZ_NICE:-10}
mode=fuzz
seconds=20
runs_cap=-1
usage() { echo "usage: $0 [seconds [runs]] | --replay" >&2; exit 2; }
case "${1:-}" in
    --replay) mode=replay ;;
    "") ;;
    *[!0-9]*) usage ;;
    *) seconds=$1 ;;
esac
case "${2:-}" in
    "") ;;
    *[!0-9]*) usage ;;
    *) [[ $mode == fuzz ]] || usage; runs_cap=$2 ;;
esac

# Each input ends in bounded time and memory, or it is a finding.
limits=(-rss_limit_mb=2048 -timeout=10)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

if [[ ! -f $build/build.ninja ]]; then
    cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE= \
        -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang >/dev/null
fi
nice -n "$niceness" ninja -C "$build" -j2 >/dev/null

failed=()
for t in $targets; do
    fuzzer=$build/${t}_fuzz
    seeds=$root/fuzz/corpus/$t
    regressions=$root/tests/fixtures/fuzz/$t
    if [[ $mode == replay ]]; then
        mapfile -t inputs < <(find "$seeds" "$regressions" -type f 2>/dev/null | sort)
        if ((${#inputs[@]} == 0)); then echo "$t: no inputs"; continue; fi
        if nice -n "$niceness" "$fuzzer" "${limits[@]}" "${inputs[@]}" >"$build/$t.replay.log" 2>&1; then
            echo "$t: ${#inputs[@]} inputs replayed, all ended cleanly"
        else
            echo "$t: FAILED on replay, see $build/$t.replay.log"
            grep -E "Running:|ERROR|SUMMARY" "$build/$t.replay.log" | tail -5 || true
            failed+=("$t")
        fi
        continue
    fi
    work=$build/corpus/$t
    findings=$build/findings/$t
    mkdir -p "$work" "$findings"
    dirs=("$work" "$seeds")
    [[ -d $regressions ]] && dirs+=("$regressions")
    log=$build/$t.fuzz.log
    if nice -n "$niceness" "$fuzzer" "${limits[@]}" -max_total_time="$seconds" -runs="$runs_cap" -print_final_stats=1 \
            -dict="$root/fuzz/dict/$t.dict" -artifact_prefix="$findings/" "${dirs[@]}" >"$log" 2>&1; then
        status=clean
    else
        status=FINDING
        failed+=("$t")
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    cov=$( (grep -o 'cov: [0-9]*' "$log" || true) | tail -1 | cut -d' ' -f2)
    ft=$( (grep -o 'ft: [0-9]*' "$log" || true) | tail -1 | cut -d' ' -f2)
    took=?
    [[ ${runs:-0} -gt 0 && ${speed:-0} -gt 0 ]] && took=$((runs / speed))
    echo "$t: about ${took}s of ${seconds}s, ${runs:-?} runs, ${speed:-?} execs/s, cov ${cov:-?}, ft ${ft:-?}: $status"
    if [[ $status != clean ]]; then
        grep -E "ERROR|SUMMARY|artifact_prefix|Test unit written" "$log" | tail -5 || true
    fi
done

if ((${#failed[@]} > 0)); then
    echo "findings in: ${failed[*]}"
    exit 1
fi
