# shellcheck shell=bash disable=SC2154,SC2086,SC2034
# Sourced by run.sh in full mode: a 2 GB realistic input under a 256 MB limit on address
# space (`ulimit -v`), a_sort against `LC_ALL=C sort -S 200M` with the same limit and the same
# TMPDIR: wall time, peak resident memory, peak temporary space, and whether a_sort's output
# is that of its in-memory sort of the same input, and the bytes each wrote and read (through
# io_count, where it was built). Needs: a_sort, gen, words, work, say, io_count.
# Sets external_rows (Markdown table rows) and external_failed (yes when outputs differ).

external_bytes=${A_SORT_BENCH_EXTERNAL_BYTES:-2000000000}
external_limit_kb=262144
external_dir=$work/external
mkdir -p "$external_dir/tmp"
external_input=$external_dir/input

# Realistic lines until the input has external_bytes bytes.
say "generating $((external_bytes / 1000000)) MB for the larger-than-memory run"
"$gen" realistic 100000 1 $words >"$external_dir/sample"
sample_bytes=$(stat -c %s "$external_dir/sample")
# The generator stops at the cut (SIGPIPE); the last, cut line is dropped.
("$gen" realistic "$((external_bytes / (sample_bytes / 100000) + 1000))" 2 $words || true) |
  head -c "$external_bytes" | LC_ALL=C sed '$d' >"$external_input"
rm -f "$external_dir/sample"

# The largest temporary space in use while `pid` runs: files in the folder, and files it
# holds open that are gone from it (a_sort's are unlinked as soon as they are open).
temp_space_peak() {  # pid folder -> bytes
  local pid=$1 dir=$2 peak=0 now
  while kill -0 "$pid" 2>/dev/null; do
    local visible hidden
    visible=$(du -sb "$dir" | cut -f1)
    hidden=$(for fd in /proc/"$pid"/fd/*; do
      case $(readlink "$fd" 2>/dev/null) in
        "$dir"/*"(deleted)") stat -L -c %s "$fd" 2>/dev/null ;;
      esac
    done | awk '{ s += $1 } END { print s + 0 }')
    now=$((visible + hidden))
    [ "$now" -gt "$peak" ] && peak=$now
    sleep 0.2
  done
  echo "$peak"
}

external_run() {  # name command... -> "wall rss_kb temp_bytes written read status"
  local name=$1
  shift
  rm -rf "${external_dir:?}/tmp"/*
  local counted=()
  [ -x "$io_count" ] && counted=("$io_count" "$external_dir/$name.io")
  echo "0 0" >"$external_dir/$name.io"
  (
    ulimit -v "$external_limit_kb"
    TMPDIR=$external_dir/tmp exec /usr/bin/time -f '%e %M' -o "$external_dir/$name.time" \
      "${counted[@]}" "$@" <"$external_input" >"$external_dir/$name.out"
  ) &
  local runner=$!
  sleep 0.1
  # The subshell became /usr/bin/time; the program is its child, or io_count's.
  local pid
  pid=$(pgrep -P "$runner" -n 2>/dev/null || echo "$runner")
  if [ ${#counted[@]} -gt 0 ]; then pid=$(pgrep -P "$pid" -n 2>/dev/null || echo "$pid"); fi
  local peak
  peak=$(temp_space_peak "$pid" "$external_dir/tmp")
  local status=0
  wait "$runner" || status=$?
  echo "$(tail -n1 "$external_dir/$name.time") $peak $(cat "$external_dir/$name.io") $status"
}

say "a_sort under a $((external_limit_kb / 1024)) MB limit"
read -r a_wall a_rss a_temp a_written a_read a_status < <(external_run a_sort "$a_sort")
say "LC_ALL=C sort -S 200M under the same limit"
read -r c_wall c_rss c_temp c_written c_read c_status < \
  <(external_run c_sort env LC_ALL=C sort -S 200M)
say "a_sort in memory, without the limit, for its output and its time"
/usr/bin/time -f '%e' -o "$external_dir/in_memory.time" "$a_sort" <"$external_input" \
  >"$external_dir/in_memory.out"
m_wall=$(tail -n1 "$external_dir/in_memory.time")
external_same=no
cmp -s "$external_dir/a_sort.out" "$external_dir/in_memory.out" && external_same=yes
external_failed=no
[ "$external_same" = yes ] || external_failed=yes
input_bytes=$(stat -c %s "$external_input")
rm -f "$external_dir"/*.out

external_rows=$(
  awk -v aw="$a_wall" -v cw="$c_wall" -v mw="$m_wall" -v ar="$a_rss" -v cr="$c_rss" -v at="$a_temp" \
    -v ct="$c_temp" -v n="$input_bytes" -v lim="$external_limit_kb" -v same="$external_same" \
    -v as="$a_status" -v cs="$c_status" -v aw_="$a_written" -v ar_="$a_read" -v cw_="$c_written" \
    -v cr_="$c_read" 'BEGIN {
    label = sprintf("%.1f GB realistic lines, ulimit -v %d MB", n / 1e9, lim / 1024)
    printf "| %s | wall, a_sort / a_sort in memory without the limit | 1.3 | %.2f (%.1f s / %.1f s) | %s |\n",
      label, aw / mw, aw, mw, (aw / mw <= 1.3) ? "met" : "missed"
    printf "| same | wall, a_sort / LC_ALL=C sort -S 200M | 0.25 | %.2f (%.1f s / %.1f s) | %s |\n",
      aw / cw, aw, cw, (aw / cw <= 0.25) ? "met" : "missed"
    printf "| same | peak RSS, a_sort (MB) | %d | %.0f (sort: %.0f) | %s |\n",
      lim / 1024, ar / 1024, cr / 1024, (ar <= lim) ? "met" : "missed"
    printf "| same | peak temporary space / input | 1.1 | %.2f (sort: %.2f) | %s |\n",
      at / n, ct / n, (at / n <= 1.1) ? "met" : "missed"
    # Each byte read from the input, written to its run and read back, and written out: 2
    # each way, and 1 more for each level of merges while reading (n/a without io_count).
    if (aw_ > 0) {
      printf "| same | bytes written / input (sort: the same) | 3 | %.2f (sort: %.2f) | %s |\n",
        aw_ / n, cw_ / n, (aw_ / n <= 3) ? "met" : "missed"
      printf "| same | bytes read / input (sort: the same) | 3 | %.2f (sort: %.2f) | %s |\n",
        ar_ / n, cr_ / n, (ar_ / n <= 3) ? "met" : "missed"
    } else {
      printf "| same | bytes written and read / input | 3 | n/a | n/a |\n"
    }
    printf "| same | output = in-memory sort (exit status a_sort %d, sort %d) | yes | %s | %s |\n",
      as, cs, same, (same == "yes") ? "met" : "missed"
  }')
rm -rf "$external_dir"
