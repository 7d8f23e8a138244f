# Timing helpers of the comparison scripts (sourced): wall times, their
# minimum, and a line of the report with its ratio and target.

# Output through a pipe for every tool: some stop at the first match when it
# goes to /dev/null.
piped() { "$@" | cat > /dev/null; }

# Wall time of one run, in seconds; the smaller of two times.
time_one() {
  local start end
  start=$(date +%s.%N)
  "$@" > /dev/null 2>&1 || true
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
min() { if [ -z "$1" ] || [ "$(echo "$2 < $1" | bc -l)" = 1 ]; then echo "$2"; else echo "$1"; fi; }

# Minimum wall time of three runs after one to warm the cache, in seconds.
best_of_three() {
  "$@" > /dev/null 2>&1 || true
  local best=""
  for _ in 1 2 3; do best=$(min "$best" "$(time_one "$@")"); done
  echo "$best"
}

line() {  # label, ours, theirs, target
  local ratio
  ratio=$(echo "$2 / $3" | bc -l)
  printf '%-48s %8.3f s / %8.3f s = %6.3f  (target <= %s) %s\n' "$1" "$2" "$3" "$ratio" "$4" \
    "$( [ "$(echo "$ratio <= $4" | bc -l)" = 1 ] && echo ok || echo 'ABOVE TARGET')"
}
