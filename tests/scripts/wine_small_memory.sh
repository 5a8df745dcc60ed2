#!/bin/sh
# wine_small_memory.sh LIMIT WINE WINESERVER COMMAND...
#
# WINE is the command that starts a program under wine (wine_launch.sh and wine), split at
# spaces.
# Runs COMMAND where a_sort.exe under wine finds a control group memory limit of LIMIT
# bytes, so that it sorts larger inputs in runs through temporary files. The program reads
# the limit as on Linux, from /proc/self/cgroup and /sys/fs/cgroup; here a private mount
# namespace shows it a memory.max of LIMIT at the top of the groups. Wine opens files in its
# wineserver, so the server runs inside the same namespace, for a prefix of its own
# ($WINEPREFIX, made on first use), kept up for the whole of COMMAND and ended with it.
set -eu
exec unshare --mount --propagation private sh -c '
  set -eu
  limit=$1 wine=$2 wineserver=$3
  shift 3
  mount -t tmpfs -o size=64k,mode=755 a_sort_test_cgroup /sys/fs/cgroup
  echo "$limit" > /sys/fs/cgroup/memory.max
  log="$WINEPREFIX.log"
  mkdir -p "$WINEPREFIX"
  "$wineserver" -p1800 </dev/null >"$log" 2>&1
  trap "\"$wineserver\" -k >/dev/null 2>&1 || true" EXIT
  $wine wineboot --init </dev/null >>"$log" 2>&1
  "$@"
' sh "$@"
