#!/usr/bin/env bash
# Benchmark of a_sort against GNU sort (byte order and the Russian CP1251 locale), two floor
# programs (bench/floor.cpp, the project's own, and bench/floor_shared.cpp, a public one: the
# least a two-thread sort by a 16-byte key does) and `cat` on generated Windows-1251 input:
# wall time (hyperfine), peak memory and CPU time (/usr/bin/time), instruction count
# (callgrind), a check of every output against the reference sort, a table of the goals and a
# log-log plot of time against input size on 1, 2, 4 and 8 CPUs. a_sort runs as many threads
# as it may use CPUs; the timed runs are pinned to two CPUs, but for the rows that scale the
# CPUs (pinned to the first 1, 2, 4, 8 of --scale-cpus) and those on every CPU, unpinned. The
# programs take turns within a round, in the opposite order every other round.
#
#   bench/run.sh            full run, about 30 minutes; the plot goes to docs/scaling.png
#   bench/run.sh --smoke    tiny inputs, one run each: proves the script works, in seconds;
#                           prints only that it ran and that the outputs matched
#
# Other options: --no-install (never call apt-get), --keep (leave the generated data),
# --cpus=LIST (the CPUs to pin to, default 0,1), --unpin (run on every CPU),
# --scale-cpus=LIST (the CPUs the scaling rows take their first 1, 2, 4, 8 of; default 0-7),
# --rounds=N (rounds a figure instead of 7 or 1), --only=LIST (time only the rows of LIST,
# any of shapes, scaling, windows: no instruction counts, no run larger than memory, no plot;
# the other rows read n/a).
# The Windows rows (full mode only) build a_sort.exe with the preset windows and run it under
# wine in a prefix of their own in the data folder; without MinGW-w64 or wine they read n/a.
# A_SORT_BENCH_DIR names the folder for the data (default: a new one under $TMPDIR or /tmp).
# Exit status 1 when an output differs from the reference; missed goals are only reported.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
mode=full
install=yes
keep=no
cpus=0,1
scale_cpus=0-7
rounds=
only=
for arg in "$@"; do
  case $arg in
    --smoke) mode=smoke ;;
    --full) mode=full ;;
    --no-install) install=no ;;
    --keep) keep=yes ;;
    --cpus=*) cpus=${arg#--cpus=} ;;
    --unpin) cpus= ;;
    --scale-cpus=*) scale_cpus=${arg#--scale-cpus=} ;;
    --rounds=*) rounds=${arg#--rounds=} ;;
    --only=*) only=${arg#--only=} ;;
    *)
      echo "usage: bench/run.sh [--smoke|--full] [--no-install] [--keep] [--cpus=LIST|--unpin]" \
        "[--scale-cpus=LIST] [--rounds=N] [--only=shapes,scaling,windows]" >&2
      exit 2
      ;;
  esac
done

if [ "$mode" = full ]; then
  scaling_sizes=(100000 300000 1000000 3000000 10000000)
  main_size=1000000 big_size=10000000 callgrind_size=100000 hostile_size=1000000
  long_bytes=100000000 runs=7
  plot=$repo/docs/scaling.png
else
  scaling_sizes=(1000 3000 10000)
  main_size=3000 big_size=10000 callgrind_size=1000 hostile_size=2000
  long_bytes=100000 runs=1
  plot=
fi
runs=${rounds:-$runs}
[ -z "$only" ] || plot=
# Whether the rows of a group are timed in this run.
selected() { [ -z "$only" ] || [[ ",$only," == *",$1,"* ]]; }

# Progress and notes; a smoke run's figures mean nothing, so it keeps them to itself.
say() { [ "$mode" = smoke ] || printf '%s\n' "$*" >&2; }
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
[ -z "$cpus" ] || ensure taskset util-linux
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
targets=(a_sort a_sort_gen a_sort_reference a_sort_floor a_sort_scale_probe)
[ "$(uname -s)" = Linux ] && targets+=(a_sort_io_count)
grep -q '^A_SORT_HAVE_AVX2:INTERNAL=1' build/bench/CMakeCache.txt && targets+=(a_sort_floor_shared)
cmake --build --preset bench -j "$(($(nproc) < 4 ? $(nproc) : 4))" --target "${targets[@]}" >/dev/null
a_sort=$repo/build/bench/a_sort
built_from=$(git -C "$repo" describe --always --dirty 2>/dev/null || echo unknown)
gen=$repo/build/bench/bench/a_sort_gen
reference=$repo/build/bench/bench/a_sort_reference
floor=$repo/build/bench/bench/a_sort_floor
floor_shared=$repo/build/bench/bench/a_sort_floor_shared
scale_probe=$repo/build/bench/bench/a_sort_scale_probe
io_count=$repo/build/bench/bench/a_sort_io_count
windows_exe=
if [ "$mode" = full ] && selected windows; then
  if have x86_64-w64-mingw32-g++ && have wine && have wineserver; then
    say "building (preset windows)"
    cmake --preset windows >/dev/null &&
      cmake --build --preset windows -j "$(($(nproc) < 4 ? $(nproc) : 4))" --target a_sort \
        >/dev/null && windows_exe=$repo/build/windows/a_sort.exe
  fi
  [ -n "$windows_exe" ] || say "no MinGW-w64 or wine: the Windows rows are n/a"
fi
[ -x "$floor_shared" ] || { say "no AVX2: the shared floor is n/a"; floor_shared=; }

# The CPUs of a list (0-3,8 and the like), one a line.
cpu_list() {
  tr ',' '\n' <<<"$1" | awk -F- '{ for (c = $1; c <= ($2 == "" ? $1 : $2); c++) print c }'
}
# The first n CPUs of --scale-cpus, as a list.
first_cpus() { cpu_list "$scale_cpus" | head -n "$1" | paste -sd, -; }
all_cpus=0-$(($(nproc --all) - 1))

work=${A_SORT_BENCH_DIR:-}
if [ -z "$work" ]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/a_sort_bench.XXXXXX")
else
  mkdir -p "$work"
fi
cleanup() {
  # The prefix's wineserver goes first: it holds the prefix open.
  [ -z "$windows_exe" ] || wineserver -k >/dev/null 2>&1 || true
  if [ "$keep" = yes ]; then printf 'data kept in %s\n' "$work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT

if [ -n "$windows_exe" ]; then
  # As the tests start wine: a prefix of the run's own, no debug output, nothing offered to
  # install or added to menus, and one wineserver kept alive between the runs (it starts
  # before the pinning below, unpinned as a user's is).
  export WINEPREFIX=$work/wine-prefix WINEDEBUG=-all
  export WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe=d
  mkdir -p "$WINEPREFIX"
  say "making a wine prefix"
  if ! { wineserver -p60 && wine wineboot --init; } </dev/null >"$work/wine.log" 2>&1; then
    say "wine does not start (see $work/wine.log): the Windows rows are n/a"
    windows_exe=
  fi
fi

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
# The same shapes in short lines, 10 to 40 bytes, as users' word lists hold.
make_data short short "$hostile_size"
"$a_sort" <"$work/short" >"$work/short-sorted"
tac "$work/short-sorted" >"$work/short-reverse"
make_data short-shared-prefix short-shared-prefix "$hostile_size"
make_data short-latin short-latin "$hostile_size"
make_data long-line long-line "$long_bytes"
# Dictionary words, one a line (about 11 bytes with the line end), drawn again and again at
# random (shuf's --random-source cannot be given a seed: a constant source draws a handful of
# words only).
if [ -n "$words" ]; then
  LC_ALL=C awk -v n="$big_size" -v seed="$seed" \
    'BEGIN { srand(seed) } { word[NR] = $0 } END { for (i = 0; i < n; i++) print word[int(rand() * NR) + 1] }' \
    "$words" >"$work/words-$big_size"
else
  "$gen" realistic "$big_size" "$seed" | cut -d' ' -f1 >"$work/words-$big_size"
fi
# The same realistic text in UTF-8, which a_sort recognises by itself.
for n in "${scaling_sizes[@]}" "$main_size" "$big_size"; do
  [ -e "$work/utf8-$n" ] || iconv -f CP1251 -t UTF-8 "$work/real-$n" >"$work/utf8-$n"
done

# --- measuring -------------------------------------------------------------------------------

# One line per program run: file program round wall user sys rss_kb ("-" when unknown).
results=$work/results.tsv
: >"$results"
failed=()

# The shell command that runs `program` on a file; `before` goes right in front of the
# program itself (not of the `cat` that feeds a pipe).
command_of() {  # program file [before]
  local file before=${3:+$3 }
  file=$(printf %q "$work/$2")
  case $1 in
    a_sort) printf '%s%q < %s' "$before" "$a_sort" "$file" ;;
    # The same text in UTF-8, in the same rounds as a_sort on the Windows-1251 file.
    a_sort_utf8) printf '%s%q < %s' "$before" "$a_sort" "$(printf %q "$work/utf8-${2#real-}")" ;;
    a_sort_pipe) printf 'cat %s | %s%q' "$file" "$before" "$a_sort" ;;
    # Into a file, the Linux binary beside the Windows one under wine; the latter also on the
    # first 1 and 4 of --scale-cpus, and into /dev/null, which wine gives it as NUL.
    a_sort_file) printf '%s%q < %s > %q' "$before" "$a_sort" "$file" "$work/out-linux" ;;
    exe_file) printf '%swine %q < %s > %q' "$before" "$windows_exe" "$file" "$work/out-exe" ;;
    exe_null) printf '%swine %q < %s > /dev/null' "$before" "$windows_exe" "$file" ;;
    exe_cpus*) printf '%staskset -c %s wine %q < %s > %q' "$before" \
      "$(first_cpus "${1#exe_cpus}")" "$windows_exe" "$file" "$work/out-exe" ;;
    # The machine's arithmetic on the same CPUs as a_sort_cpusN, with as many threads.
    probe_cpus*) printf '%staskset -c %s %q %s' "$before" "$(first_cpus "${1#probe_cpus}")" \
      "$scale_probe" "${1#probe_cpus}" ;;
    floor) printf '%s%q < %s' "$before" "$floor" "$file" ;;
    floor_pipe) printf 'cat %s | %s%q' "$file" "$before" "$floor" ;;
    floor_shared) printf 'FLOOR_THREADS=2 %s%q < %s' "$before" "$floor_shared" "$file" ;;
    floor_shared_pipe) printf 'cat %s | FLOOR_THREADS=2 %s%q' "$file" "$before" "$floor_shared" ;;
    # On the first N CPUs of --scale-cpus, or on every CPU of the machine.
    a_sort_cpus*) printf '%staskset -c %s %q < %s' "$before" "$(first_cpus "${1#a_sort_cpus}")" \
      "$a_sort" "$file" ;;
    a_sort_all) printf '%staskset -c %s %q < %s' "$before" "$all_cpus" "$a_sort" "$file" ;;
    c_sort_all) printf '%staskset -c %s env LC_ALL=C sort < %s' "$before" "$all_cpus" "$file" ;;
    # Into a pipe, beside a copy of the file through one.
    a_sort_piped) printf '%s%q < %s | cat' "$before" "$a_sort" "$file" ;;
    cat_piped) printf 'cat %s | %scat' "$file" "$before" ;;
    cat) printf '%scat %s' "$before" "$file" ;;
    c_sort) printf '%senv LC_ALL=C sort < %s' "$before" "$file" ;;
    ru_sort)
      printf '%senv LC_ALL=%s %s sort < %s' "$before" "$ru_locale" \
        "${ru_locale_path:+LOCPATH=$(printf %q "$ru_locale_path")}" "$file"
      ;;
  esac
}

check_output() {  # file [name sort-command...], by default a_sort under the file's name
  local file=$1 name=${2:-$1}
  shift $(($# < 2 ? $# : 2))
  [ $# -gt 0 ] || set -- "$a_sort"
  "$reference" <"$work/$file" >"$work/expected"
  "$@" <"$work/$file" >"$work/actual"
  if cmp -s "$work/expected" "$work/actual"; then
    echo "$name identical" >>"$work/checks"
  else
    echo "$name DIFFERS" >>"$work/checks"
    failed+=("$name")
  fi
  rm -f "$work/expected" "$work/actual"
}

# The exe writes CR LF where the Linux binary writes LF; the generated input has no CR.
windows_sort() { wine "$windows_exe" | sed 's/\r$//'; }

# Programs take turns within each round, in the opposite order every other round, so drift
# on a shared machine hits them alike.
measure() {  # file programs...
  local file=$1 round program
  shift
  local programs=()
  for program in "$@"; do
    [ "$program" = ru_sort ] && [ -z "$ru_locale" ] && continue
    case $program in floor_shared*) [ -n "$floor_shared" ] || continue ;; esac
    programs+=("$program")
  done
  say "measuring $file: ${programs[*]}"
  for ((round = 1; round <= runs; round++)); do
    local order=("${programs[@]}")
    if ((round % 2 == 0)); then
      order=()
      for ((i = ${#programs[@]} - 1; i >= 0; i--)); do order+=("${programs[$i]}"); done
    fi
    declare -A wall=()
    if have hyperfine; then
      # A pipeline is timed as the whole command line a user types, its shell included: with
      # the shell's start subtracted, as hyperfine does by default, a 20 ms copy loses a part
      # of itself that the sort beside it hardly feels.
      local args=() piped=()
      for program in "${order[@]}"; do
        case $program in
          *_piped) piped+=(-n "$program" "sh -c $(printf %q "$(command_of "$program" "$file")")") ;;
          *) args+=(-n "$program" "$(command_of "$program" "$file")") ;;
        esac
      done
      # Its warning about runs under 5 ms concerns only the smallest inputs.
      local set
      for set in args piped; do
        local -n commands=$set
        [ "${#commands[@]}" -gt 0 ] || continue
        local shell=()
        if [ "$set" = piped ]; then shell=(--shell=none); fi
        hyperfine --runs 1 --style none --output null --export-csv "$work/round.csv" \
          "${shell[@]}" "${commands[@]}" \
          >/dev/null 2>"$work/hyperfine.log" || { cat "$work/hyperfine.log" >&2; exit 1; }
        while IFS=, read -r name _ _ median _; do
          wall[$name]=$median
        done < <(tail -n +2 "$work/round.csv")
        unset -n commands
      done
    else
      for program in "${order[@]}"; do
        local start end
        start=$(date +%s%N)
        eval "$(command_of "$program" "$file")" >/dev/null
        end=$(date +%s%N)
        wall[$program]=$(awk -v ns=$((end - start)) 'BEGIN { printf "%.6f", ns / 1e9 }')
      done
    fi
    for program in "${order[@]}"; do
      local usage="- - -"
      if [ -x /usr/bin/time ] && [ "$usage_runs" = yes ]; then
        eval "$(command_of "$program" "$file" \
          "/usr/bin/time -f '%U %S %M' -o $(printf '%q' "$work/time.txt")")" >/dev/null
        usage=$(tail -n1 "$work/time.txt")
      fi
      echo "$file $program $round ${wall[$program]:--} $usage" >>"$results"
    done
    unset wall
  done
}

# Whether measure runs each program once more under /usr/bin/time for its CPU time and memory.
usage_runs=yes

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

# The programs each input is measured with: the realistic inputs against GNU sort, the two
# main sizes also against the floor from a file and through a pipe, the hostile shapes
# against the time to copy the file.
programs_for() {  # file
  case $1 in
    "real-$big_size")
      echo a_sort a_sort_utf8 floor floor_shared a_sort_pipe floor_pipe floor_shared_pipe c_sort \
        ru_sort "${scale_programs[@]}" "${probe_programs[@]}" a_sort_all c_sort_all
      ;;
    "real-$main_size")
      echo a_sort a_sort_utf8 floor floor_shared a_sort_pipe floor_pipe floor_shared_pipe c_sort \
        ru_sort "${scale_programs[@]}"
      ;;
    real-*) echo a_sort c_sort ru_sort "${scale_programs[@]}" ;;
    words-*) echo a_sort c_sort ;;
    *) echo a_sort cat a_sort_piped cat_piped c_sort ;;
  esac
}

# a_sort on the first 1, 2, 4 and 8 of --scale-cpus, as many as there are.
scale_counts=()
for n in 1 2 4 8; do
  [ "$(cpu_list "$scale_cpus" | wc -l)" -ge "$n" ] && scale_counts+=("$n")
done
scale_programs=("${scale_counts[@]/#/a_sort_cpus}")
# The arithmetic probe on 2 and 8 CPUs in the same rounds, for the scaling row to be divided by.
probe_programs=()
[ "$mode" != full ] || [ "${scale_counts[-1]}" != 8 ] || probe_programs=(probe_cpus2 probe_cpus8)

shapes=("real-$hostile_size" sorted reverse equal shared-prefix equal-keys latin long-line
  short-sorted short-reverse short-shared-prefix short-latin)
measured_files=$(printf '%s\n' "${scaling_sizes[@]/#/real-}" "real-$main_size" "real-$big_size" \
  "real-$callgrind_size" "${shapes[@]}" "words-$big_size" | awk '!seen[$0]++')
is_shape() { printf '%s\n' "${shapes[@]:1}" | grep -qx "$1"; }
# Whether a file's rows are timed in this run (with --only, those of its groups alone).
timed() {  # file
  [ -n "$only" ] || return 0
  if is_shape "$1"; then selected shapes; else
    [ "$1" = "real-$big_size" ] && { selected scaling || selected windows; }
  fi
}
: >"$work/checks"
for file in $measured_files; do timed "$file" && check_output "$file"; done
[ -z "$windows_exe" ] || check_output "real-$big_size" "a_sort.exe:real-$big_size" windows_sort
for n in "${scaling_sizes[@]}" "$main_size" "$big_size"; do
  [ -n "$only" ] || grep -q "^utf8-$n " "$work/checks" || check_output "utf8-$n"
done

if [ -n "$cpus" ]; then
  if have taskset && taskset -p -c "$cpus" $$ >/dev/null; then
    say "timed runs pinned to CPUs $cpus"
  else
    say "cannot pin to CPUs $cpus: the timed runs are unpinned"
    cpus=
  fi
fi
load_start=$(cut -d' ' -f1-3 /proc/loadavg)
for file in $measured_files; do
  if [ -n "$only" ]; then
    timed "$file" || continue
    if [ "$file" = "real-$big_size" ]; then
      selected scaling || continue
      # shellcheck disable=SC2046
      measure "$file" $(printf '%s\n' "${scale_programs[@]}" | grep -E 'cpus[28]$') \
        "${probe_programs[@]}"
      continue
    fi
  fi
  # The callgrind input is counted, not timed, unless it is also a scaling size.
  [ "$file" = "real-$callgrind_size" ] &&
    ! printf '%s\n' "${scaling_sizes[@]}" | grep -qx "$callgrind_size" && continue
  # shellcheck disable=SC2046
  measure "$file" $(programs_for "$file")
done
# UTF-8 input of the same text; set against Windows-1251 by round number.
if [ -n "$windows_exe" ]; then
  # Seconds a run: the CPU time and memory of wine's processes are not the exe's alone.
  usage_runs=no
  measure "real-$big_size" a_sort_file exe_file exe_null exe_cpus1 exe_cpus4
  usage_runs=yes
  rm -f "$work/out-linux" "$work/out-exe"
fi
cg_a_sort=- cg_a_sort_utf8=- cg_floor=- cg_c_sort=-
if [ -z "$only" ]; then
  for n in "${scaling_sizes[@]}" "$main_size" "$big_size"; do
    grep -q "^utf8-$n " "$results" || measure "utf8-$n" a_sort
  done
  say "counting instructions"
  cg_a_sort=$(callgrind "real-$callgrind_size" "$a_sort")
  iconv -f CP1251 -t UTF-8 "$work/real-$callgrind_size" >"$work/utf8-callgrind"
  cg_a_sort_utf8=$(callgrind utf8-callgrind "$a_sort")
  cg_floor=$(callgrind "real-$callgrind_size" "$floor")
  cg_c_sort=$(LC_ALL=C callgrind "real-$callgrind_size" sort --parallel=1)
fi
external_rows=
if [ "$mode" = full ] && [ -z "$only" ]; then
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

# A smoke run is too small to judge a goal by: it shows the figures only.
verdict() {  # value limit
  if [ "$mode" = smoke ]; then
    echo "not judged (smoke)"
  elif [ "$1" = - ]; then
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

# The goal table, a function a row.
c_sort="LC_ALL=C sort"
main=real-$main_size
big=real-$big_size
main_label="$(lines_label "$main_size") realistic lines"
big_label="$(lines_label "$big_size") realistic lines"

goal_c_sort_wall() {  # file label limit
  goal "$2" "wall, a_sort / $c_sort" "$3" "$(ratio "$1" a_sort c_sort 4)"
}

goal_c_sort_cpu() {  # file label limit
  goal "$2" "CPU (user+sys), a_sort / $c_sort" "$3" "$(ratio "$1" a_sort c_sort 8)"
}

goal_ru_sort_wall() {  # file label limit
  goal "$2" "wall, a_sort / LC_ALL=$ru_locale sort" "$3" "$(ratio "$1" a_sort ru_sort 4)"
}

goal_floor() {  # file label limit
  goal "$2" "wall, a_sort / floor, input from the file" "$3" "$(ratio "$1" a_sort floor 4)"
  goal same "wall, a_sort / floor, input through a pipe" "$3" \
    "$(ratio "$1" a_sort_pipe floor_pipe 4)"
}

goal_floor_shared() {  # file label limit
  goal "$2" "wall, a_sort / shared floor (FLOOR_THREADS=2), input from the file" "$3" \
    "$(ratio "$1" a_sort floor_shared 4)"
  goal same "wall, a_sort / shared floor (FLOOR_THREADS=2), input through a pipe" "$3" \
    "$(ratio "$1" a_sort_pipe floor_shared_pipe 4)"
}

goal_scaling() {  # file label limit
  goal "$2" "wall on 8 CPUs ($(first_cpus 8)) / wall on 2 ($(first_cpus 2))" "$3" \
    "$(ratio "$1" a_sort_cpus8 a_sort_cpus2 4)"
}

# The same, over the probe's 8 / 2 in each round: 1 is scaling as well as arithmetic does.
goal_scaling_probe() {  # file label limit
  goal "$2" "the same, divided by the machine's arithmetic 8 / 2 on the same CPUs (scale probe)" \
    "$3" "$(join <(values "$1" a_sort_cpus8 4 | sort) <(values "$1" a_sort_cpus2 4 | sort) |
      join - <(values "$1" probe_cpus8 4 | sort) | join - <(values "$1" probe_cpus2 4 | sort) |
      awk '{ print ($3 <= 0 || $4 <= 0 || $5 <= 0) ? "-" : ($2 / $3) / ($4 / $5) }' | median |
      awk '{ print ($1 == "-") ? "-" : sprintf("%.3f", $1) }')" \
    "probe: $(ratio "$1" probe_cpus8 probe_cpus2 4)"
}

goal_windows() {  # file label
  goal "$2" "wall, a_sort.exe under wine / a_sort, both into a file" 1.3 \
    "$(ratio "$1" exe_file a_sort_file 4)"
  goal same "wall, a_sort.exe under wine, 4 CPUs / 1 CPU ($(first_cpus 4) / $(first_cpus 1))" \
    0.4 "$(ratio "$1" exe_cpus4 exe_cpus1 4)"
  goal same "wall, a_sort.exe under wine, into NUL (/dev/null) / into a file" 1.1 \
    "$(ratio "$1" exe_null exe_file 4)"
}

goal_all_cpus() {  # file label limit
  goal "$2" "wall on all $(nproc --all) CPUs, a_sort / $c_sort" "$3" \
    "$(ratio "$1" a_sort_all c_sort_all 4)"
}

goal_instructions() {  # limit utf8-limit
  goal "$(lines_label "$callgrind_size") realistic lines" \
    "callgrind instructions, whole a_sort process (millions)" "$1" "$(millions "$cg_a_sort")" \
    "floor: $(millions "$cg_floor"), $c_sort --parallel=1: $(millions "$cg_c_sort")"
  goal same "the same in UTF-8" "$2" "$(millions "$cg_a_sort_utf8")"
}

# Beside the ratio, what the copy took a megabyte: when a copy through a pipe stalls on the
# hand-overs between its two cats (64 KiB at a time, where a_sort asks its pipe for 1 MiB),
# the ratio shrinks with no change in a_sort, and this shows it.
goal_shape() {  # file limit
  local label copy
  case $1 in
    long-line) label="one line of $(awk -v b="$long_bytes" 'BEGIN { printf "%g", b / 1e6 }') MB" ;;
    short-*) label="$(lines_label "$hostile_size") short lines (10–40 bytes), ${1#short-}" ;;
    *) label="$(lines_label "$hostile_size") lines, $1" ;;
  esac
  copy=$(median_of "$1" cat_piped 4 | awk -v b="$(stat -c %s "$work/$1")" \
    '{ print ($1 == "-") ? "-" : sprintf("%.2f", $1 * 1e3 / (b / 1e6)) }')
  goal "$label" "wall into a pipe, a_sort < FILE / cat FILE, both into cat" "$2" \
    "$(ratio "$1" a_sort_piped cat_piped 4)" "the copy: $copy ms a MB"
}

goal_memory() {  # file label limit
  local bytes
  bytes=$(stat -c %s "$work/$1")
  goal "$2" "peak RSS / input bytes" "$3" "$(values "$1" a_sort 7 | cut -d' ' -f2 | median |
    awk -v b="$bytes" '{ print ($1 == "-") ? "-" : sprintf("%.2f", $1 * 1024 / b) }')"
  goal same "peak RSS, a_sort / $c_sort" 0.5 "$(ratio "$1" a_sort c_sort 7)"
}

cpu_model=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n1)
mem_gb=$(awk '/^MemTotal/ { printf "%.0f", $2 / 1048576 }' /proc/meminfo)
{
  echo "Machine: $(nproc --all) cores, ${cpu_model:-unknown CPU}, $mem_gb GB memory;" \
    "$(sort --version | head -n1)"
  echo "Timed runs pinned to CPUs: ${cpus:-none (unpinned)}; the scaling rows to the first" \
    "${scale_counts[*]} of $scale_cpus"
  echo "a_sort's threads: as many as the CPUs it may use, $(nproc) pinned as the timed runs" \
    "are$(for n in "${scale_counts[@]}"; do printf ', %s on %s' \
      "$(taskset -c "$(first_cpus "$n")" nproc)" "$(first_cpus "$n")"; done)," \
    "$(taskset -c "$all_cpus" nproc) on all"
  echo "Load average before/after: $load_start / $load_end" \
    "(other work on the machine makes timings noisy)"
  echo "Mode: $mode${only:+ (only $only)}, $runs round(s) per figure, median; $words_note, seed $seed"
  echo "a_sort built from commit $built_from"
  echo
  row input figure goal measured verdict
  row --- --- --- --- ---
  goal_floor_shared "$big" "$big_label" 1.0
  goal_floor "$big" same 1.1
  goal_scaling "$big" same 0.35
  goal_scaling_probe "$big" same 1.1
  goal_all_cpus "$big" same 0.12
  goal_c_sort_wall "$big" same 0.18
  goal_memory "$big" same 1.6
  goal_windows "$big" same
  goal_memory "words-$big_size" "$(lines_label "$big_size") dictionary words" 2.0
  goal_c_sort_wall "$main" "$main_label" 0.22
  goal_c_sort_cpu "$main" same 0.25
  goal_ru_sort_wall "$main" same 0.06
  goal_floor_shared "$main" same 1.0
  goal_floor "$main" same 1.1
  goal_instructions 40 50
  for n in "$main_size" "$big_size"; do
    goal "$(lines_label "$n") realistic lines in UTF-8" "wall, a_sort / a_sort on Windows-1251" \
      1.15 "$(ratio "real-$n" a_sort_utf8 a_sort 4)"
  done
  for file in "${shapes[@]:1}"; do
    if [ "$file" = long-line ]; then goal_shape "$file" 1.2; else goal_shape "$file" 2.0; fi
  done
  [ -z "$external_rows" ] || echo "$external_rows"
  echo
  echo "Medians per input and program (wall and CPU in seconds, peak RSS in MB; *_pipe read" \
    "their input from \`cat FILE |\`, *_piped write into \`| cat\`, a_sort_cpusN runs on N" \
    "CPUs, *_all on every CPU, a_sort_utf8 reads the same text in UTF-8):"
  echo
  row input program "wall / CPU / RSS" "rounds" "output = reference"
  row --- --- --- --- ---
  for file in $(cut -d' ' -f1 "$results" | awk '!seen[$0]++'); do
    size=$(stat -c %s "$work/$file" | awk '{ printf "%.1f MB", $1 / 1e6 }')
    same=$(awk -v f="$file" '$1 == f { print ($2 == "identical") ? "yes" : "NO" }' "$work/checks")
    for program in $(awk -v f="$file" '$1 == f { print $2 }' "$results" | awk '!seen[$0]++'); do
      w=$(median_of "$file" "$program" 4)
      cpu=$(median_of "$file" "$program" 8)
      rss=$(median_of "$file" "$program" 7)
      cell=$(awk -v w="$w" -v c="$cpu" -v r="$rss" 'BEGIN {
        printf "%s / %s / %s", (w == "-") ? "-" : sprintf("%.3f", w),
          (c == "-") ? "-" : sprintf("%.2f", c), (r == "-") ? "-" : sprintf("%.0f", r / 1024) }')
      rounds=$(values "$file" "$program" 4 | wc -l)
      row "$file ($size)" "$program" "$cell" "$rounds" "$([ "$program" = a_sort ] && echo "$same")"
    done
  done
} >"$work/report.md"
[ "$mode" = smoke ] || cat "$work/report.md"

# --- plot ------------------------------------------------------------------------------------

plot_data=$work/scaling.dat
for n in "${scaling_sizes[@]}"; do
  echo "$n $(lines_label "$n")" "$(median_of "real-$n" c_sort 4)" \
    "$(median_of "real-$n" ru_sort 4)" "$(median_of "utf8-$n" a_sort 4)" \
    "$(for p in 1 2 4 8; do median_of "real-$n" "a_sort_cpus$p" 4; done | paste -sd' ' -)"
done >"$plot_data"
[ -n "$plot" ] || plot=$work/scaling.png
if [ -n "$only" ]; then
  say "no plot: only $only timed"
elif have gnuplot; then
  mkdir -p "$(dirname "$plot")"
  gnuplot <<EOF
set terminal pngcairo size 900,600 font ",11"
set output "$plot"
set title "Sorting realistic Windows-1251 lines: wall time, median of $runs\n$(nproc --all) cores,\
 ${cpu_model:-unknown CPU}"
set logscale xy
set xrange [${scaling_sizes[0]} / 1.25 : ${scaling_sizes[-1]} * 1.25]
set xlabel "lines"
set ylabel "wall time, s"
set grid xtics ytics mxtics mytics
set key top left
set datafile missing "-"
plot "$plot_data" using 1:6:xtic(2) with linespoints lw 2 pt 7 title "a_sort, 1 CPU" noenhanced, \
     "" using 1:7 with linespoints lw 2 pt 7 title "a_sort, 2 CPUs" noenhanced, \
     "" using 1:8 with linespoints lw 2 pt 7 title "a_sort, 4 CPUs" noenhanced, \
     "" using 1:9 with linespoints lw 2 pt 7 title "a_sort, 8 CPUs" noenhanced, \
     "" using 1:5 with linespoints lw 2 pt 11 title "a_sort in UTF-8, CPUs $cpus" noenhanced, \
     "" using 1:3 with linespoints lw 2 pt 5 title "LC_ALL=C sort, CPUs $cpus" noenhanced, \
     "" using 1:4 with linespoints lw 2 pt 9 title "LC_ALL=$ru_locale sort, CPUs $cpus" noenhanced
EOF
  say "plot: $plot"
else
  say "no gnuplot: no plot"
fi

if [ "${#failed[@]}" -gt 0 ]; then
  printf "a_sort's output differs from the reference on: %s\n" "${failed[*]}" >&2
  exit 1
fi
if [ "$mode" = smoke ]; then
  echo "bench/run.sh --smoke: the benchmark ran; a_sort's output equals the reference sort's" \
    "on all $(wc -l <"$work/checks") inputs"
fi
