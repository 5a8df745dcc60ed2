#!/usr/bin/env bash
# Benchmark of a_sort against GNU sort (byte order and the Russian CP1251 locale) on generated
# Windows-1251 input: wall time (hyperfine), peak memory and CPU time (/usr/bin/time),
# instruction count (callgrind), a check of every output against the reference sort, a table
# of the goals and a log-log plot of time against input size.
#
#   bench/run.sh            full run, about 10 minutes; the plot goes to docs/scaling.png
#   bench/run.sh --smoke    tiny inputs, one run each: proves the script works, in seconds
#
# Other options: --no-install (never call apt-get), --keep (leave the generated data).
# A_SORT_BENCH_DIR names the folder for the data (default: a new one under $TMPDIR or /tmp).
# Exit status 1 when an output differs from the reference; missed goals are only reported.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
mode=full
install=yes
keep=no
for arg in "$@"; do
  case $arg in
    --smoke) mode=smoke ;;
    --full) mode=full ;;
    --no-install) install=no ;;
    --keep) keep=yes ;;
    *) echo "usage: bench/run.sh [--smoke|--full] [--no-install] [--keep]" >&2; exit 2 ;;
  esac
done

if [ "$mode" = full ]; then
  scaling_sizes=(100000 300000 1000000 3000000 10000000)
  main_size=1000000 big_size=10000000 callgrind_size=100000 hostile_size=1000000
  long_bytes=100000000 runs=5
  plot=$repo/docs/scaling.png
else
  scaling_sizes=(1000 3000 10000)
  main_size=3000 big_size=10000 callgrind_size=1000 hostile_size=2000
  long_bytes=100000 runs=1
  plot=
fi

say() { printf '%s\n' "$*" >&2; }
have() { command -v "$1" >/dev/null 2>&1; }

# --- tools -----------------------------------------------------------------------------------

apt_updated=no
apt_install() {
  [ "$install" = yes ] && [ "$(id -u)" = 0 ] && have apt-get || return 1
  export DEBIAN_FRONTEND=noninteractive
  if [ "$apt_updated" = no ]; then
    apt-get update -qq >/dev/null 2>&1 || true
    apt_updated=yes
  fi
  say "installing $*"
  apt-get install -y -qq --no-install-recommends "$@" >/dev/null 2>&1
}

# Each tool that is missing is installed when possible; without it its figures read n/a.
ensure() {
  local tool=$1 package=$2
  have "$tool" || [ -x "$tool" ] || apt_install "$package" || true
  have "$tool" || [ -x "$tool" ] || say "no $tool (package $package): what needs it is skipped"
}

have cmake || apt_install cmake make g++ || true
ensure hyperfine hyperfine
ensure /usr/bin/time time
ensure valgrind valgrind
ensure gnuplot gnuplot-nox
ensure iconv libc-bin
[ -r /usr/share/hunspell/ru_RU.dic ] || apt_install hunspell-ru || true

# GNU sort needs the locale compiled; as root it is added to the system, otherwise it is built
# into the data folder and found through LOCPATH.
ru_locale=ru_RU.CP1251
ru_locale_path=
locale_ready() {
  env LC_ALL="$ru_locale" ${ru_locale_path:+LOCPATH="$ru_locale_path"} locale charmap 2>/dev/null |
    grep -qx CP1251
}

# --- build -----------------------------------------------------------------------------------

cd "$repo"
say "building (preset bench)"
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)" --target a_sort a_sort_gen a_sort_reference >/dev/null
a_sort=$repo/build/bench/a_sort
gen=$repo/build/bench/bench/a_sort_gen
reference=$repo/build/bench/bench/a_sort_reference

work=${A_SORT_BENCH_DIR:-}
if [ -z "$work" ]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/a_sort_bench.XXXXXX")
else
  mkdir -p "$work"
fi
cleanup() { [ "$keep" = yes ] || rm -rf "$work"; }
trap cleanup EXIT

if ! locale_ready; then
  if [ "$(id -u)" = 0 ]; then
    { [ -r /usr/share/i18n/locales/ru_RU ] || apt_install locales; } || true
    localedef -i ru_RU -f CP1251 "$ru_locale" >/dev/null 2>&1 || true
  fi
  if ! locale_ready; then
    mkdir -p "$work/locale"
    localedef -i ru_RU -f CP1251 "$work/locale/$ru_locale" >/dev/null 2>&1 || true
    ru_locale_path=$work/locale
  fi
fi
locale_ready || { say "no $ru_locale locale: the Russian locale sort is n/a"; ru_locale=; }

# --- data ------------------------------------------------------------------------------------

words=
dic=/usr/share/hunspell/ru_RU.dic
if [ -r "$dic" ]; then
  # The .aff file names the encoding; affix flags follow a slash.
  encoding=$(sed -n 's/^SET[[:space:]]*//p' "${dic%.dic}.aff" 2>/dev/null | head -n1 | tr -d '\r')
  words=$work/words.txt
  tail -n +2 "$dic" | cut -d/ -f1 | iconv -f "${encoding:-UTF-8}" -t CP1251 -c >"$words" || words=
fi
words_note="words from $dic"
[ -n "$words" ] || words_note="words from syllables (no hunspell-ru)"
say "generating data in $work ($words_note)"

seed=1
make_data() {  # name kind count
  "$gen" "$2" "$3" "$seed" $words >"$work/$1"
}
for n in $(printf '%s\n' "${scaling_sizes[@]}" "$main_size" "$big_size" "$callgrind_size" \
  "$hostile_size" | sort -un); do
  make_data "real-$n" realistic "$n"
done
"$a_sort" <"$work/real-$hostile_size" >"$work/sorted"
tac "$work/sorted" >"$work/reverse"
make_data equal equal "$hostile_size"
make_data shared-prefix shared-prefix "$hostile_size"
make_data equal-keys equal-keys "$hostile_size"
make_data latin latin "$hostile_size"
make_data long-line long-line "$long_bytes"

# --- measuring -------------------------------------------------------------------------------

# One line per program run: file program round wall user sys rss_kb ("-" when unknown).
results=$work/results.tsv
: >"$results"
failed=()

command_of() {  # program -> command words
  case $1 in
    a_sort) printf '%q' "$a_sort" ;;
    c_sort) printf 'env LC_ALL=C sort' ;;
    ru_sort)
      printf 'env LC_ALL=%s %s sort' "$ru_locale" \
        "${ru_locale_path:+LOCPATH=$(printf %q "$ru_locale_path")}"
      ;;
  esac
}

check_output() {  # file
  "$reference" <"$work/$1" >"$work/expected"
  "$a_sort" <"$work/$1" >"$work/actual"
  if cmp -s "$work/expected" "$work/actual"; then
    echo "$1 identical" >>"$work/checks"
  else
    echo "$1 DIFFERS" >>"$work/checks"
    failed+=("$1")
  fi
  rm -f "$work/expected" "$work/actual"
}

# Programs take turns within each round, so drift on a shared machine hits them alike.
measure() {  # file programs...
  local file=$1 round program
  shift
  local programs=()
  for program in "$@"; do
    [ "$program" = ru_sort ] && [ -z "$ru_locale" ] && continue
    programs+=("$program")
  done
  say "measuring $file: ${programs[*]}"
  for ((round = 1; round <= runs; round++)); do
    local walls=() args=()
    if have hyperfine; then
      for program in "${programs[@]}"; do
        args+=(-n "$program" "$(command_of "$program") < $(printf '%q' "$work/$file")")
      done
      # Its warning about runs under 5 ms concerns only the smallest inputs.
      hyperfine --runs 1 --style none --output null --export-csv "$work/round.csv" "${args[@]}" \
        >/dev/null 2>"$work/hyperfine.log" || { cat "$work/hyperfine.log" >&2; exit 1; }
      mapfile -t walls < <(tail -n +2 "$work/round.csv" | cut -d, -f4)
    else
      for program in "${programs[@]}"; do
        local start end
        start=$(date +%s%N)
        eval "$(command_of "$program")" <"$work/$file" >/dev/null
        end=$(date +%s%N)
        walls+=("$(awk -v ns=$((end - start)) 'BEGIN { printf "%.6f", ns / 1e9 }')")
      done
    fi
    local i=0
    for program in "${programs[@]}"; do
      local usage="- - -"
      if [ -x /usr/bin/time ]; then
        eval "/usr/bin/time -f '%U %S %M' -o $(printf '%q' "$work/time.txt")" \
          "$(command_of "$program")" <"$work/$file" >/dev/null
        usage=$(tail -n1 "$work/time.txt")
      fi
      echo "$file $program $round ${walls[$i]} $usage" >>"$results"
      i=$((i + 1))
    done
  done
}

callgrind() {  # file command... -> instruction count
  local file=$1
  shift
  if have valgrind; then
    "$@" <"$work/$file" 2>/dev/null >/dev/null  # warm the page cache
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" <"$work/$file" \
      2>"$work/callgrind.log" >/dev/null
    sed -n 's/.*Collected : *\([0-9]*\).*/\1/p' "$work/callgrind.log" | tail -n1
  else
    echo -
  fi
}

load_start=$(cut -d' ' -f1-3 /proc/loadavg)
: >"$work/checks"
shapes=("real-$hostile_size" sorted reverse equal shared-prefix equal-keys latin long-line)
for file in $(printf '%s\n' "${scaling_sizes[@]/#/real-}" "real-$main_size" "real-$big_size" \
  "real-$callgrind_size" "${shapes[@]}" | awk '!seen[$0]++'); do
  check_output "$file"
done
for n in "${scaling_sizes[@]}"; do measure "real-$n" a_sort c_sort ru_sort; done
for file in "real-$main_size" "real-$big_size"; do
  grep -q "^$file " "$results" || measure "$file" a_sort c_sort ru_sort
done
for file in "${shapes[@]}"; do
  grep -q "^$file " "$results" || measure "$file" a_sort c_sort
done
say "counting instructions"
cg_a_sort=$(callgrind "real-$callgrind_size" "$a_sort")
cg_c_sort=$(LC_ALL=C callgrind "real-$callgrind_size" sort --parallel=1)
external_rows=
if [ "$mode" = full ]; then
  # shellcheck source=bench/larger_than_memory.sh
  . "$repo/bench/larger_than_memory.sh"
  [ "$external_failed" = no ] || failed+=("larger-than-memory")
fi
load_end=$(cut -d' ' -f1-3 /proc/loadavg)

# --- report ----------------------------------------------------------------------------------

# The median of numbers, one a line; "-" when there are none or one is unknown.
median() {
  LC_ALL=C sort -g | awk '{ if ($1 == "-") bad = 1; x[++n] = $1 }
    END {
      if (!n || bad) print "-"
      else print (n % 2) ? x[(n + 1) / 2] : (x[n / 2] + x[n / 2 + 1]) / 2
    }'
}

# Columns of results.tsv: 4 wall, 5 user, 6 sys, 7 peak RSS; 8 stands for user + sys.
values() {  # file program column -> round value
  awk -v f="$1" -v p="$2" -v c="$3" '$1 == f && $2 == p {
    print $3, (c == 8) ? (($5 == "-") ? "-" : $5 + $6) : $c }' "$results"
}

median_of() { values "$@" | cut -d' ' -f2 | median; }

# Median over the rounds of the ratio program / peer within each round.
ratio() {  # file program peer column
  join <(values "$1" "$2" "$4" | sort) <(values "$1" "$3" "$4" | sort) |
    awk '{ print ($2 == "-" || $3 == "-" || $3 <= 0) ? "-" : $2 / $3 }' | median |
    awk '{ print ($1 == "-") ? "-" : sprintf("%.3f", $1) }'
}

verdict() {  # value limit
  if [ "$1" = - ]; then
    echo n/a
  else
    awk -v v="$1" -v g="$2" 'BEGIN { print (v <= g) ? "met" : "MISSED" }'
  fi
}

goal() {  # input figure limit value [beside the value]
  row "$1" "$2" "≤ $3" "$4${5:+ ($5)}" "$(verdict "$4" "$3")"
}

millions() { awk -v n="$1" 'BEGIN { if (n == "-") print "-"; else printf "%.1f\n", n / 1e6 }'; }

lines_label() {
  awk -v n="$1" 'BEGIN {
    if (n >= 1e6 && n % 1e6 == 0) printf "%dM", n / 1e6
    else if (n >= 1e3 && n % 1e3 == 0) printf "%dk", n / 1e3
    else printf "%d", n }'
}

row() { printf '| %s | %s | %s | %s | %s |\n' "$@"; }

cpu_model=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n1)
mem_gb=$(awk '/^MemTotal/ { printf "%.0f", $2 / 1048576 }' /proc/meminfo)
{
  echo "Machine: $(nproc) cores, ${cpu_model:-unknown CPU}, $mem_gb GB memory;" \
    "$(sort --version | head -n1)"
  echo "Load average before/after: $load_start / $load_end" \
    "(other work on the machine makes timings noisy)"
  echo "Mode: $mode, $runs round(s) per figure, median; $words_note, seed $seed"
  echo "a_sort built from commit" \
    "$(git -C "$repo" describe --always --dirty 2>/dev/null || echo unknown)"
  echo
  main=real-$main_size big=real-$big_size
  c_sort="LC_ALL=C sort"
  row input figure goal measured verdict
  row --- --- --- --- ---
  goal "$(lines_label "$main_size") realistic lines" "wall, a_sort / $c_sort" 0.5 \
    "$(ratio "$main" a_sort c_sort 4)"
  goal same "CPU (user+sys), a_sort / $c_sort" 0.25 "$(ratio "$main" a_sort c_sort 8)"
  goal same "wall, a_sort / LC_ALL=$ru_locale sort" 0.1 "$(ratio "$main" a_sort ru_sort 4)"
  goal "$(lines_label "$big_size") realistic lines" "wall, a_sort / $c_sort" 0.5 \
    "$(ratio "$big" a_sort c_sort 4)"
  goal same "peak RSS, a_sort / $c_sort" 0.5 "$(ratio "$big" a_sort c_sort 7)"
  goal "$(lines_label "$callgrind_size") realistic lines" \
    "callgrind instructions, whole a_sort process (millions)" 25 "$(millions "$cg_a_sort")" \
    "$c_sort --parallel=1: $(millions "$cg_c_sort")"
  for file in "${shapes[@]:1}"; do
    label="$(lines_label "$hostile_size") lines, $file"
    [ "$file" = long-line ] &&
      label="one line of $(awk -v b="$long_bytes" 'BEGIN { printf "%g", b / 1e6 }') MB"
    goal "$label" "wall, a_sort / $c_sort" 0.5 "$(ratio "$file" a_sort c_sort 4)"
  done
  [ -z "$external_rows" ] || echo "$external_rows"
  echo
  echo "Medians per input (wall and CPU in seconds, peak RSS in MB):"
  echo
  row input "a_sort wall / CPU / RSS" "$c_sort wall / CPU / RSS" \
    "LC_ALL=$ru_locale sort wall / CPU / RSS" "output = reference"
  row --- --- --- --- ---
  for file in $(cut -d' ' -f1 "$results" | awk '!seen[$0]++'); do
    cells=()
    for program in a_sort c_sort ru_sort; do
      w=$(median_of "$file" "$program" 4)
      if [ "$w" = - ]; then cells+=(-); continue; fi
      cpu=$(median_of "$file" "$program" 8)
      rss=$(median_of "$file" "$program" 7)
      cells+=("$(awk -v w="$w" -v c="$cpu" -v r="$rss" 'BEGIN {
        printf "%.3f / %s / %s", w, (c == "-") ? "-" : sprintf("%.2f", c),
          (r == "-") ? "-" : sprintf("%.0f", r / 1024) }')")
    done
    size=$(stat -c %s "$work/$file" | awk '{ printf "%.1f MB", $1 / 1e6 }')
    same=$(awk -v f="$file" '$1 == f { print ($2 == "identical") ? "yes" : "NO" }' "$work/checks")
    row "$file ($size)" "${cells[@]}" "$same"
  done
} | tee "$work/report.md"

# --- plot ------------------------------------------------------------------------------------

plot_data=$work/scaling.dat
for n in "${scaling_sizes[@]}"; do
  echo "$n $(lines_label "$n")" "$(median_of "real-$n" a_sort 4)" \
    "$(median_of "real-$n" c_sort 4)" "$(median_of "real-$n" ru_sort 4)"
done >"$plot_data"
[ -n "$plot" ] || plot=$work/scaling.png
if have gnuplot; then
  mkdir -p "$(dirname "$plot")"
  gnuplot <<EOF
set terminal pngcairo size 900,600 font ",11"
set output "$plot"
set title "Sorting realistic Windows-1251 lines: wall time, median of $runs\n$(nproc) cores,\
 ${cpu_model:-unknown CPU}"
set logscale xy
set xrange [${scaling_sizes[0]} / 1.25 : ${scaling_sizes[-1]} * 1.25]
set xlabel "lines"
set ylabel "wall time, s"
set grid xtics ytics mxtics mytics
set key top left
set datafile missing "-"
plot "$plot_data" using 1:3:xtic(2) with linespoints lw 2 pt 7 title "a_sort" noenhanced, \
     "" using 1:4 with linespoints lw 2 pt 5 title "LC_ALL=C sort" noenhanced, \
     "" using 1:5 with linespoints lw 2 pt 9 title "LC_ALL=$ru_locale sort" noenhanced
EOF
  say "plot: $plot"
else
  say "no gnuplot: no plot"
fi

if [ "${#failed[@]}" -gt 0 ]; then
  say "a_sort's output differs from the reference on: ${failed[*]}"
  exit 1
fi
