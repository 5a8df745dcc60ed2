#!/bin/sh
# console_test.sh WINE EXE NATIVE WORDS WORK [WINESERVER PREFIX]
#
# a_sort.exe under wine with a console window: wine gives a program started in a terminal a
# console of its own, here a tmux pane that the test types into and reads. Standard output
# a console shows the words as characters, from Windows-1251 and from UTF-8 input and from
# the two joined; lines typed at the console end at Ctrl-Z on a line of its own and are
# sorted, shown again or written to a file in UTF-8 with CR LF. NATIVE is the native build, whose order of WORDS
# (Windows-1251) is the expected one.
set -eu
wine=$1 exe=$2 native=$3 words=$4 work=$5
rm -rf "$work"
mkdir -p "$work"
socket=a_sort_console_$$
tmux() { command tmux -L "$socket" -u "$@"; }
trap 'tmux kill-server 2>/dev/null || true' EXIT
# A session of its own keeps the server up between the cases: a server whose last session
# ends exits, and one starting at that moment would find it going.
tmux new-session -d -s keep "sleep 600"
fail() {
  echo "$1" >&2
  echo "--- the console shows:" >&2
  tmux capture-pane -p -t "$session" >&2 || true
  exit 1
}

# Waits up to a minute until row $1 of the console shows exactly $2.
wait_for_row() {
  tries=0
  until [ "$(tmux capture-pane -p -t "$session" | sed -n "$1p")" = "$2" ]; do
    tries=$((tries + 1))
    [ $tries -le 300 ] || fail "row $1 never showed: $2"
    sleep 0.2
  done
}

# Starts COMMAND in a new console; it prints its exit status when it ends. Ctrl-Z is made
# no signal of the terminal's, so that it reaches the program as typed.
start() {
  session=$1
  tmux new-session -d -s "$session" -x 120 -y 60 \
    "stty susp undef; env LANG=C.UTF-8 $2; echo status \$?; sleep 300"
}

# The console's rows from $1 on, up to its last row that is not empty.
rows_from() {
  tmux capture-pane -p -t "$session" | sed -n "$1,\$p" | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'
}

"$native" < "$words" | iconv -f CP1251 -t UTF-8 > "$work/expected.txt"
lines=$(wc -l < "$work/expected.txt")
{ cat "$work/expected.txt"; echo "status 0"; } > "$work/shown.txt"
iconv -f CP1251 -t UTF-8 < "$words" > "$work/words-utf8.txt"

# Standard output a console, standard input a file in either encoding, or the two files
# joined, either first: each line is shown in the encoding it is written in, whichever the
# input is read as: the native build's order, each line that is not UTF-8 from Windows-1251.
for first in 1251 utf8; do
  if [ $first = 1251 ]; then
    cat "$words" "$work/words-utf8.txt" > "$work/joined-$first.txt"
  else
    cat "$work/words-utf8.txt" "$words" > "$work/joined-$first.txt"
  fi
  "$native" < "$work/joined-$first.txt" | while IFS= read -r line; do
    if printf '%s\n' "$line" | iconv -f UTF-8 -t UTF-8 > /dev/null 2>&1; then
      printf '%s\n' "$line"
    else
      printf '%s\n' "$line" | iconv -f CP1251 -t UTF-8
    fi
  done > "$work/shown-joined-$first.txt"
  echo "status 0" >> "$work/shown-joined-$first.txt"
done
for input in "$words" "$work/words-utf8.txt" "$work/joined-1251.txt" "$work/joined-utf8.txt"; do
  shown="$work/shown.txt"
  case $input in */joined-*) shown="$work/shown-$(basename "$input")" ;; esac
  start out "$wine $exe < $input"
  wait_for_row $(wc -l < "$shown") "status 0"
  rows_from 1 > "$work/console.txt"
  cmp -s "$work/console.txt" "$shown" ||
    fail "$input: the console does not show the sorted words"
  tmux kill-session -t out
done

# Lines typed at the console, sorted to the console and to a file.
typed="жаба ёлка авиа- Ежевика авиабаза авиа"
printf 'авиа\nавиа-\nавиабаза\nЕжевика\nёлка\nжаба\n' > "$work/typed-sorted.txt"
printf 'авиа\r\nавиа-\r\nавиабаза\r\nЕжевика\r\nёлка\r\nжаба\r\n' > "$work/typed-expected.txt"
for out in console file; do
  redirect=""
  [ $out = console ] || redirect="> $work/typed.txt"
  start "typed_$out" "$wine $exe $redirect"
  # The console reads the terminal once wine has made it raw; each line goes once the one
  # before it shows, as a typist's would (wine drops lines typed ahead all at once).
  terminal=$(tmux display -p -t "$session" '#{pane_tty}')
  tries=0
  until stty -F "$terminal" -a | grep -q -- -icanon; do
    tries=$((tries + 1))
    [ $tries -le 300 ] || fail "the console never read the terminal"
    sleep 0.2
  done
  row=0
  for word in $typed; do
    row=$((row + 1))
    tmux send-keys -t "$session" -l "$word"
    tmux send-keys -t "$session" Enter
    wait_for_row $row "$word"
  done
  tmux send-keys -t "$session" C-z
  tmux send-keys -t "$session" Enter
  if [ $out = console ]; then
    # The echo of Ctrl-Z takes a row; then the sorted lines.
    wait_for_row $((row + 8)) "status 0"
    rows_from $((row + 2)) > "$work/console.txt"
    { cat "$work/typed-sorted.txt"; echo "status 0"; } > "$work/typed-shown.txt"
    cmp -s "$work/console.txt" "$work/typed-shown.txt" ||
      fail "the typed lines are not shown sorted"
  else
    wait_for_row $((row + 2)) "status 0"
    cmp -s "$work/typed.txt" "$work/typed-expected.txt" ||
      fail "the typed lines are not written sorted in UTF-8: $(od -c "$work/typed.txt" | head)"
  fi
  tmux kill-session -t "$session"
done

# With WINESERVER and PREFIX (where a private mount namespace can be had): a line far longer
# than a merge's buffer, sorted in runs under the memory limit wine_small_memory.sh shows, in
# PREFIX, and so handed to the console writer in pieces, most of them ending inside a
# character (ё, л, к and а take two bytes, – three): shown whole, each character once.
if [ $# -ge 7 ]; then
  wineserver=$6 prefix=$7
  scripts=$(dirname "$0")
  { echo я; awk 'BEGIN { for (i = 0; i < 560000; i++) printf "ёлка–"; print ""; print "а" }'; } \
    > "$work/long.txt"
  "$native" < "$work/long.txt" | tr -d '\n' > "$work/long-expected.txt"
  tmux set -g history-limit 40000
  start long "WINEPREFIX=$prefix sh $scripts/wine_small_memory.sh 12582912 '$wine' $wineserver \
sh $scripts/wine_temp_clean.sh $wine $exe < $work/long.txt"
  tries=0
  until tmux capture-pane -p -t "$session" | grep -q '^status [0-9]*$'; do
    tries=$((tries + 1))
    [ $tries -le 600 ] || fail "the long line never ended"
    sleep 0.2
  done
  tmux capture-pane -p -S - -E - -t "$session" | sed '/^status [0-9]*$/,$d' | tr -d '\n' \
    > "$work/long-console.txt"
  tmux capture-pane -p -t "$session" | grep -qx 'status 0' || fail "the long line: not status 0"
  cmp -s "$work/long-console.txt" "$work/long-expected.txt" ||
    fail "the console does not show the long line whole: $(cmp "$work/long-console.txt" "$work/long-expected.txt")"
  tmux kill-session -t long
fi
