#!/bin/sh
# wine_small_memory.sh LIMIT WINE WINESERVER COMMAND...
#
# Runs COMMAND where a_sort.exe under wine finds a control group memory limit of LIMIT
# bytes, so that it sorts larger inputs in runs through temporary files. The program reads
# the limit as on Linux, from /proc/self/cgroup and /sys/fs/cgroup; here a private mount
# namespace shows it a memory.max of LIMIT at the top of the groups. Wine opens files in its
# wineserver, so the server runs inside the same namespace, for a prefix of its own
# ($WINEPREFIX, made on first use), and ends with COMMAND. COMMAND finds the prefix's
# temporary folder in A_SORT_TEMP_DIR.
set -eu
limit=$1 wine=$2 wineserver=$3
shift 3
exec unshare --mount --propagation private sh -c '
  set -eu
  limit=$1 wine=$2 wineserver=$3
  shift 3
  mount -t tmpfs -o size=64k,mode=755 a_sort_test_cgroup /sys/fs/cgroup
  echo "$limit" > /sys/fs/cgroup/memory.max
  log="$WINEPREFIX.log"
  mkdir -p "$WINEPREFIX"
  "$wineserver" -p60 </dev/null >"$log" 2>&1
  trap "\"$wineserver\" -k >/dev/null 2>&1 || true" EXIT
  "$wine" wineboot --init </dev/null >>"$log" 2>&1
  for dir in "$WINEPREFIX"/drive_c/users/*/Temp; do
    [ -d "$dir" ] && A_SORT_TEMP_DIR=$dir
  done
  export A_SORT_TEMP_DIR
  "$@"
' sh "$limit" "$wine" "$wineserver" "$@"
