#!/bin/sh
# wine_launch.sh WINE PROGRAM [ARGUMENT...]
#
# Runs the Windows PROGRAM under WINE so that a test sees the program's own status, output
# and messages, never wine's failure to start it:
# - with address space randomisation off for wine (setarch -R): this wine has no preloader
#   to reserve the page of the shared user data at its fixed address before the Linux loader
#   lays out the process, and a randomised layout now and then puts something there;
# - with wine's error lines shown (the err class of every channel but those that only say
#   that there is no display, as a test has none), which WINEDEBUG=-all alone hides, so
#   that a failure of wine's own can be told from the program's;
# - a start that wine itself failed, known by the line it writes for that (below) and a
#   status other than 0, begun again, up to five starts in all, each noted in
#   $WINEPREFIX.retries. Wine fails so before the program runs: it has read no input and
#   written no output. Any other failure, and the last of five, goes to the test as it was.
# Standard error is kept in a file until wine ends, then passed on.
set -u
wine=$1
shift
export WINEDEBUG="${WINEDEBUG:+$WINEDEBUG,}err+all,err-winediag,err-systray,err-ole"
launch() { setarch "$(uname -m)" -R "$wine" "$@"; }

# With standard error closed there is nothing to tell a start by, and a terminal's is left to
# the program (wine gives a program a console of its own only where one of its standard
# streams is a terminal, and a console test types into it): the program runs once.
if ! { true >&2; } 2>/dev/null || [ -t 2 ]; then
  launch "$@"
  exit
fi

# Wine's own failures to start: the page of the shared user data already taken, and the
# server gone before the process was given its first thread's number (0).
started_by_wine_failed() {
  [ "$1" -ne 0 ] &&
    grep -q -E -e '^([0-9a-f]+:)*err:virtual:virtual_alloc_first_teb' -e '^wine client error:0: ' "$2"
}

errors=$(mktemp "${TMPDIR:-/tmp}/wine_launch.XXXXXX")
trap 'rm -f "$errors"' EXIT
start=1
while :; do
  status=0
  launch "$@" 2>"$errors" || status=$?
  if [ $start -lt 5 ] && started_by_wine_failed $status "$errors"; then
    { echo "$(date -u '+%F %T') start $start of $*: status $status"; cat "$errors"; } \
      >>"${WINEPREFIX:-$HOME/.wine}.retries"
    start=$((start + 1))
    continue
  fi
  cat "$errors" >&2
  exit $status
done
