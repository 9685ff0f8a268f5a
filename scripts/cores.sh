#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Prints how many jobs a build or test run may use: the processors this
# process may run on (nproc honours the affinity mask and OMP_NUM_THREADS),
# fewer when a cgroup CPU quota allows fewer (a container limited to two
# CPUs of a larger machine), and fewer still when JOBS asks for fewer.
# CGROUP_DIR names the cgroup folder to read (the tests give a fake one).
set -euo pipefail
cgroup=${CGROUP_DIR:-/sys/fs/cgroup}

cores=$(nproc)

# The quota in whole CPUs, rounded up: cgroup v2, then v1.
quota=
if [ -r "$cgroup/cpu.max" ]; then
    read -r q period < "$cgroup/cpu.max" || true
    if [[ "${q:-max}" =~ ^[0-9]+$ && "${period:-0}" =~ ^[1-9][0-9]*$ ]]; then
        quota=$(( (q + period - 1) / period ))
    fi
elif [ -r "$cgroup/cpu/cpu.cfs_quota_us" ] && [ -r "$cgroup/cpu/cpu.cfs_period_us" ]; then
    q=$(cat "$cgroup/cpu/cpu.cfs_quota_us")
    period=$(cat "$cgroup/cpu/cpu.cfs_period_us")
    if [[ "$q" =~ ^[0-9]+$ && "$period" =~ ^[1-9][0-9]*$ ]]; then
        quota=$(( (q + period - 1) / period ))
    fi
fi
if [ -n "$quota" ] && [ "$quota" -ge 1 ] && [ "$quota" -lt "$cores" ]; then
    cores=$quota
fi

if [ -n "${JOBS:-}" ]; then
    if ! [[ "$JOBS" =~ ^[1-9][0-9]*$ ]]; then
        echo "JOBS must be a positive number, not '$JOBS'" >&2
        exit 2
    fi
    if [ "$JOBS" -lt "$cores" ]; then
        cores=$JOBS
    fi
fi
echo "$cores"
