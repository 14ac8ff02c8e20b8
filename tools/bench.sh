#!/usr/bin/env bash
# Builds build-bench/ (Release, benchmarks on) and runs the side-by-side benchmarks; the run ends
# with one table (pair, reference, ratio, goal).
#   tools/bench.sh [--headline] [benchmark arguments, for example --benchmark_filter=Deflate]
#   --headline   only the pairs of bench/headline.tsv (the README's table), in a few minutes
# Without a display the run starts its own (xvfb-run) for the start-up benchmarks.
#
# The benchmarks of one source file run in a process of their own, with a temporary folder of
# their own that is removed as soon as that process ends, so the files one part makes never add
# up with the next part's. A part that fails (a full disk, a crash, more than
# $ORV_BENCH_PART_TIMEOUT seconds, default 900) shows as failed, with the reason, on its pairs
# that had not run yet, and the run goes on with the next part. A part is stopped when the disk
# of the temporary folder has less than $ORV_BENCH_MIN_FREE_GB free (default 5) or its folder
# holds more than $ORV_BENCH_MAX_GB (default 15; measured every half minute).
# ORV_BENCH_JOBS sets the build's parallel jobs (default: every core); ORV_BENCH_BUILD the build
# folder (default build-bench).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build=${ORV_BENCH_BUILD:-build-bench}
headline=0
filter=""
args=()
for a in "$@"; do
  case "$a" in
    --headline) headline=1 ;;
    --benchmark_filter=*) filter="${a#--benchmark_filter=}" ;;
    *) args+=("$a") ;;
  esac
done

if [ -z "${ORV_BENCH_INNER:-}" ]; then
  tools/install-deps run test
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORV_BUILD_BENCH=ON >/dev/null
  cmake --build "$build" -j"${ORV_BENCH_JOBS:-$(nproc)}" --target orv_bench
  if [ -z "${DISPLAY:-}" ] && [ -x /usr/bin/xvfb-run ]; then
    export ORV_BENCH_INNER=1
    exec /usr/bin/xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" "$@"
  fi
fi

started=$(date +%s)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/orv-bench-run-XXXXXX")
part_pid=""
# Removes a folder, its files on 16 processes: where the disk trims each deleted file's blocks,
# one delete after the other takes half a millisecond per small file.
remove_tree() {
  find "$1" -xdev -type f -print0 2>/dev/null | xargs -0 -r -P 16 -n 500 rm -f -- 2>/dev/null || true
  rm -rf -- "$1"
}
# Ends the running part: its program and every process it started. The part runs in a session of
# its own, whose first process wrote its id (the group's) to part.pid.
stop_part() {
  local group
  group=$(cat "$scratch/part.pid" 2>/dev/null || true)
  if [ -n "$group" ]; then kill -TERM -- "-$group" 2>/dev/null || true; fi
}
cleanup() {
  if [ -n "$part_pid" ]; then stop_part; fi
  remove_tree "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
exec {stderr_fd}>&2
records="$scratch/records.tsv"
: >"$records"

timeout_s=${ORV_BENCH_PART_TIMEOUT:-900}
min_free_kb=$(( ${ORV_BENCH_MIN_FREE_GB:-5} * 1024 * 1024 ))
max_used_kb=$(( ${ORV_BENCH_MAX_GB:-15} * 1024 * 1024 ))
free_kb() { df -Pk -- "$scratch" | awk 'NR == 2 { print $4 }'; }
most_used_kb=0

if [ "$headline" = 1 ]; then
  groups=$(sed -e '/^#/d' -e '/^$/d' -e 's/\t.*//' bench/headline.tsv | paste -sd'|')
  filter="^(${groups})/(ours|reference)(/min_time:[0-9.]+)?(/real_time|/manual_time)?\$"
  args=(--benchmark_min_time=0.2 "${args[@]}")
fi
filter_args=()
if [ -n "$filter" ]; then filter_args=("--benchmark_filter=$filter"); fi

# The source file that registers each benchmark group, so that one file's benchmarks run
# together (they share the inputs they make). A group found in no file runs alone.
declare -A file_of
while IFS=$'\t' read -r file group; do
  [ -n "${file_of[$group]:-}" ] || file_of[$group]=$file
done < <(find bench -name '*.cpp' -o -name '*.cc' | sort | while read -r f; do
  grep -ohE 'ORV_BENCH_PAIR\(\s*[A-Za-z0-9_]+|Name\("[^"/]+|BENCHMARK\([A-Za-z0-9_]+\)' "$f" |
    sed -E -e 's/^ORV_BENCH_PAIR\(\s*//' -e 's/^Name\("//' -e 's/^BENCHMARK\(//' -e 's/\)$//' |
    sed "s|^|$f\t|" || true
done)

# The group a benchmark's row in the table belongs to, for a benchmark that never reported.
table_group() {
  local name=${1%/real_time}
  name=${name%/manual_time}
  name=${name%/min_time:*}
  case "${name##*/}" in
    ours | reference) echo "${name%/*}" ;;
    *[!0-9]* | "") echo "$name" ;;
    *) echo "${name%/*}" ;;
  esac
}

regex_quote() { printf '%s' "$1" | sed -e 's/[][\.*^$(){}?+|]/\\&/g'; }

failed_parts=0
# run_part PROGRAM NAME... : runs those benchmarks of PROGRAM in one process.
run_part() {
  local program=$1
  shift
  local names=("$@") alternatives="" n
  for n in "${names[@]}"; do alternatives+="${alternatives:+|}$(regex_quote "$n")"; done
  local dir err
  dir=$(mktemp -d "$scratch/part-XXXXXX")
  err="$scratch/part.err"
  local why="" rc=0 began=$SECONDS
  # The shell's own notice of a process killed by a signal is dropped: the reason is told below.
  rm -f -- "$scratch/part.pid"
  {
    # shellcheck disable=SC2016
    TMPDIR="$dir" ORV_BENCH_RECORD="$records" setsid sh -c 'echo $$ >"$0" && exec "$@"' "$scratch/part.pid" \
      timeout --kill-after=30 "$timeout_s" "$program" "--benchmark_filter=^(${alternatives})\$" "${args[@]}" \
      </dev/null 2> >(tee "$err" >&"$stderr_fd")
  } 2>/dev/null &
  part_pid=$!
  local free used ticks=0
  while kill -0 "$part_pid" 2>/dev/null; do
    free=$(free_kb)
    if [ -z "$why" ] && [ "$free" -lt "$min_free_kb" ]; then
      why="stopped: the disk of the temporary folder had only $((free / 1024)) MB free"
    fi
    if [ $((ticks % 60)) = 59 ]; then
      used=$(du -skx -- "$dir" 2>/dev/null | awk '{ print $1 }' || true)
      used=${used:-0}
      if [ "$used" -gt "$most_used_kb" ]; then most_used_kb=$used; fi
      if [ -z "$why" ] && [ "$used" -gt "$max_used_kb" ]; then
        why="stopped: its temporary folder held $((used / 1024 / 1024)) GB"
      fi
    fi
    if [ -n "$why" ]; then stop_part; fi
    ticks=$((ticks + 1))
    sleep 0.5
  done
  wait "$part_pid" 2>/dev/null || rc=$?
  part_pid=""
  free=$(free_kb)
  remove_tree "$dir"
  echo "orv_bench: ${program##*/} ${names[0]%%/*}...: $((SECONDS - began)) s" >&2
  if [ "$rc" = 0 ] && [ -z "$why" ]; then return; fi
  if [ -z "$why" ]; then
    if [ "$rc" = 124 ] || { [ "$rc" = 137 ] && [ $((SECONDS - began)) -ge "$timeout_s" ]; }; then
      why="timed out after $timeout_s s"
    elif [ "$rc" -gt 128 ]; then
      why="ended by signal $(kill -l $((rc - 128)) 2>/dev/null || echo $((rc - 128)))"
    else
      why="exited with status $rc"
    fi
    local last
    # The last line the process wrote, past the benchmark library's own header.
    last=$(grep -vE '^[[:space:]]*$|^\*\*\*WARNING|^Running |^Run on |^CPU Caches|^  L[0-9] |^Load Average|^[0-9-]+T[0-9:]+' \
      "$err" 2>/dev/null | tail -n 1 | tr '\t' ' ' | cut -c1-200 || true)
    if [ -n "$last" ]; then why+=" ($last)"; fi
    if [ "$free" -lt $((1024 * 1024)) ]; then why+="; the disk is full: $((free / 1024)) MB free"; fi
  fi
  failed_parts=$((failed_parts + 1))
  echo "orv_bench: ${program##*/} ${names[0]}...: $why" >&2
  for n in "${names[@]}"; do
    if ! grep -qxF "ran	$n" "$records"; then
      printf 'error\t%s\t%s\n' "$(table_group "$n")" "$why" >>"$records"
    fi
  done
}

# run_program PROGRAM: its benchmarks, one part per source file.
run_program() {
  local program=$1 key="" previous="" part=() name list
  list=$("$program" --benchmark_list_tests=true "${filter_args[@]}" 2>/dev/null | grep -v '^$' | grep -v '^|' || true)
  [ -n "$list" ] || return 0
  while read -r name; do
    key=${file_of[${name%%/*}]:-group:${name%%/*}}
    if [ "${#part[@]}" -gt 0 ] && [ "$key" != "$previous" ]; then
      run_part "$program" "${part[@]}"
      part=()
    fi
    part+=("$name")
    previous=$key
  done <<<"$list"
  if [ "${#part[@]}" -gt 0 ]; then run_part "$program" "${part[@]}"; fi
}

run_program "$build/bin/orv_bench"
# Replace All through the editor window has headline pairs.
if [ -x "$build/bin/orv_bench_replace" ]; then
  run_program "$build/bin/orv_bench_replace"
fi
# So have the FTP download and the name search through the program's window.
for p in ftpwindow searchwindow; do
  if [ -x "$build/bin/orv_bench_$p" ]; then
    run_program "$build/bin/orv_bench_$p"
  fi
done
if [ "$headline" = 0 ]; then
  # The toolkit benchmarks are programs of their own.
  for p in frame prefs colors photopreview ovmessage editview wallpaper; do
    if [ -x "$build/bin/orv_bench_$p" ]; then
      run_program "$build/bin/orv_bench_$p"
    fi
  done
fi

"$build/bin/orv_bench" "--orv_table=$records"
echo
echo "Run: $(( ($(date +%s) - started) / 60 )) min $(( ($(date +%s) - started) % 60 )) s;" \
  "at most $((most_used_kb / 1024)) MB in a part's temporary folder (measured every half minute);" \
  "$failed_parts part(s) failed"
# A run with a failed part is no success, whatever its table holds.
[ "$failed_parts" = 0 ]
