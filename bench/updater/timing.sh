# Timing helpers of the updater benchmark scripts (sourced, not run).

now() { date +%s.%N; }
seconds_since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }'; }
sum() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a + b }'; }

# copy_files FROM LIST TO: seconds a cp -a of the files named in LIST
# (paths relative to FROM) into a new folder TO takes.
copy_files() {
  rm -rf "$3"
  mkdir "$3"
  sync
  local t0
  t0=$(now)
  (cd "$1" && xargs -d '\n' cp -a --parents -t "$3" < "$2")
  seconds_since "$t0"
}

# decode CPUS COMMAND...: seconds the decoder takes on CPUS.
decode() {
  local cpus=$1 t0
  shift
  t0=$(now)
  taskset -c "$cpus" "$@" > /dev/null
  seconds_since "$t0"
}
