#!/bin/sh
# wine_temp_folder.sh SMALL_MEMORY LIMIT WINE WINESERVER EXE NATIVE WORK
#
# Makes the input below and NATIVE's output of it first, outside the limit (a native build
# under a sanitizer needs more than 12 MiB for it), then runs the rest inside SMALL_MEMORY
# (wine_small_memory.sh) with LIMIT, so that EXE sorts the input in runs: EXE under WINE
# (the command that starts a program under wine, split at spaces), with an English ANSI code
# page (1252), given a temporary folder whose name that code page cannot hold, Cyrillic and
# then CJK. Missing, the folder is named right, in UTF-8, in the message that says it cannot
# be written; present, the output is NATIVE's to the byte (every line ends in CR LF, which
# Windows reads as LF and writes back as CR LF) and the folder is left empty.
set -eu
if [ "${1-}" != --inside ]; then
  small_memory=$1 limit=$2 wine=$3 wineserver=$4 exe=$5 native=$6 work=$7
  rm -rf "$work"
  mkdir -p "$work"
  # About 4 MB of Windows-1251 words, hyphens and spaces, well above what 12 MiB keeps in memory.
  LC_ALL=C awk 'BEGIN {
    srand(11)
    for (i = 0; i < 500000; i++) {
      n = 1 + int(rand() * 12)
      line = ""
      for (j = 0; j < n; j++) {
        r = rand()
        if (r < 0.03) line = line "-"
        else if (r < 0.05) line = line " "
        else if (r < 0.06) line = line sprintf("%c", 184)
        else line = line sprintf("%c", 192 + int(rand() * 64))
      }
      printf "%s\r\n", line
    }
  }' > "$work/input.txt"
  "$native" < "$work/input.txt" > "$work/expected.txt"
  exec sh "$small_memory" "$limit" "$wine" "$wineserver" sh "$0" --inside "$wine" "$exe" "$work"
fi
wine=$2 exe=$3 work=$4
fail() {
  printf '%s\n' "$1" >&2
  exit 1
}
# The folders go with the test, whatever a failed run left in them.
names="тест 日本"
trap 'for name in $names; do rm -rf "$WINEPREFIX/drive_c/tmp_$name"; done' EXIT

# Wine's ANSI code page under this locale is the English one, 1252, and it names files on
# Linux in UTF-8 (under LC_ALL=C it could not make such a folder at all).
export LC_ALL=C.UTF-8

for name in $names; do
  folder="$WINEPREFIX/drive_c/tmp_$name"
  shown="C:\\tmp_$name"
  # The prefix's environment, where wine takes TMP from (not from the Linux one).
  for variable in TMP TEMP; do
    $wine reg add 'HKCU\Environment' /v $variable /d "$shown" /f >/dev/null 2>&1 ||
      fail "cannot set $variable in the prefix"
  done

  rm -rf "$folder"
  status=0
  $wine "$exe" < "$work/input.txt" > "$work/out.txt" 2> "$work/err.txt" || status=$?
  printf 'a_sort: cannot write temporary file in %s: No such file or directory\r\n' "$shown" \
    > "$work/message.txt"
  [ $status -eq 2 ] && [ ! -s "$work/out.txt" ] && cmp -s "$work/err.txt" "$work/message.txt" ||
    fail "$shown missing: status $status, $(wc -c < "$work/out.txt") bytes out, said: $(cat "$work/err.txt")"

  mkdir "$folder"
  status=0
  $wine "$exe" < "$work/input.txt" > "$work/out.txt" 2> "$work/err.txt" || status=$?
  [ $status -eq 0 ] && [ ! -s "$work/err.txt" ] ||
    fail "$shown: status $status, said: $(cat "$work/err.txt")"
  cmp -s "$work/out.txt" "$work/expected.txt" ||
    fail "$shown: the output differs from the native build's"
  [ -z "$(ls -A "$folder")" ] || fail "$shown: files left behind: $(ls -A "$folder")"
  printf '%s: sorted in runs, nothing left\n' "$shown"
done
