#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The job count of scripts/cores.sh: the processors given, cut down by a
# cgroup CPU quota and by JOBS, never raised by either.
set -uo pipefail
script="$(dirname "$0")/../scripts/cores.sh"
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
failures=0

# expect WANT CPUS V2_CPU_MAX V1_QUOTA V1_PERIOD JOBS: runs the script on
# the first CPUS processors with the given cgroup files ("-": absent).
expect() {
    local want=$1 cpus=$2 v2=$3 q1=$4 p1=$5 jobs=$6
    rm -rf "$fake"/*
    [ "$v2" != - ] && echo "$v2" > "$fake/cpu.max"
    if [ "$q1" != - ]; then
        mkdir -p "$fake/cpu"
        echo "$q1" > "$fake/cpu/cpu.cfs_quota_us"
        echo "$p1" > "$fake/cpu/cpu.cfs_period_us"
    fi
    local env=(CGROUP_DIR="$fake")
    [ "$jobs" != - ] && env+=(JOBS="$jobs")
    local got
    got=$(env "${env[@]}" taskset -c "0-$((cpus - 1))" bash "$script")
    if [ "$got" != "$want" ]; then
        echo "FAIL: cpus $cpus, cpu.max '$v2', v1 $q1/$p1, JOBS $jobs: got $got, want $want"
        failures=$((failures + 1))
    fi
}

max=$(nproc)
if [ "$max" -lt 4 ]; then
    echo "needs 4 processors, has $max: skipped"
    exit 0
fi
#      want cpus cpu.max         v1-quota v1-period JOBS
expect 4    4    -               -        -         -
expect 4    4    "max 100000"    -        -         -
expect 2    4    "200000 100000" -        -         -
expect 2    4    "150000 100000" -        -         -    # 1.5 CPUs: rounded up
expect 1    4    "50000 100000"  -        -         -    # half a CPU: at least one
expect 4    4    "800000 100000" -        -         -    # a quota above the processors given
expect 3    4    -               300000   100000    -    # cgroup v1
expect 4    4    -               -1       100000    -    # v1 without a quota
expect 2    4    "300000 100000" -        -         2
expect 4    4    -               -        -         8    # JOBS never raises the count
expect 1    1    -               -        -         -
exit $((failures > 0))
