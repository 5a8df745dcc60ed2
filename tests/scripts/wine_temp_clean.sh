#!/bin/sh
# wine_temp_clean.sh COMMAND...
#
# Runs one wine test's COMMAND with the temporary folder of its prefix ($WINEPREFIX) empty
# when it starts and again when it ends, passed to it as A_SORT_TEMP_DIR: a program killed
# or crashed under wine keeps its temporary files, and they would fail every test after it
# that looks for files left behind.
set -u
dir=
for user in "$WINEPREFIX"/drive_c/users/*/Temp; do
  [ -d "$user" ] && dir=$user
done
empty() { [ -z "$dir" ] || find "$dir" -mindepth 1 -delete; }
empty
status=0
A_SORT_TEMP_DIR=$dir "$@" || status=$?
empty
exit $status
