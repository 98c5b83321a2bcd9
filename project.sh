#!/usr/bin/env bash
# Set-up, build, demo and tests of the project, from a fresh Debian 12 machine.
#   ./project.sh build             install the build and run lists, configure and build (build/)
#   ./project.sh demo              the same lists; build updater, make-update and upk alone
#                                  (build-demo/), then make a sample update and apply it
#   ./project.sh package           build (build/), then make the Debian package with CPack
#   ./project.sh test              install the test list too, build plain (with the package),
#                                  sanitized and thread-sanitized configurations and run every test
#   ./project.sh test-one PATTERN  build, then run the tests of the plain build whose names
#                                  match PATTERN (a ctest -R regular expression)
# JOBS=N sets the build's and the tests' parallelism (default: every core);
# DEMO_BUILD_DIR=DIR the demo's build folder (default: build-demo).
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
jobs=${JOBS:-$(nproc)}

# install_missing_packages LIST...: the packages of the lists in deps/ that
# are not installed yet.
install_missing_packages() {
  local missing=() list pkg
  for list in "$@"; do
    while read -r pkg; do
      [[ -z "$pkg" || "$pkg" == \#* ]] && continue
      dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "ok installed" || missing+=("$pkg")
    done < "deps/$list"
  done
  ((${#missing[@]} == 0)) && return 0
  if [[ $(id -u) -ne 0 ]]; then
    echo "Missing packages. Run this, then try again:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# configure_and_build DIR [cmake args...]
configure_and_build() {
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

# Both configurations treat warnings as errors. The plain one builds the
# tests where the test list is installed (BUILD_TESTS's default), or as its
# arguments say.
build_plain() { configure_and_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWERROR=ON "$@"; }

# The demo's own build folder: only the three programs that it runs, no
# tests, the build's output in a log file that is shown when it fails.
demo_dir=${DEMO_BUILD_DIR:-build-demo}
build_demo() {
  local log="$demo_dir/demo-build.log"
  mkdir -p "$demo_dir"
  echo "== building updater, make-update and upk in $demo_dir/ (log: $log)"
  if ! { cmake -S "$root" -B "$demo_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
           -DBUILD_TESTS=OFF -DBUILD_BENCH=OFF &&
         cmake --build "$demo_dir" -j "$jobs" --target updater make-update upk; } >"$log" 2>&1; then
    cat "$log" >&2
    echo "== the build failed; its log (above) is $log" >&2
    exit 1
  fi
}

build_sanitized() {
  CC=clang CXX=clang++ configure_and_build build-sanitize \
    -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON -DFUZZ=ON -DBUILD_TESTS=ON -DBUILD_BENCH=OFF -DWERROR=ON
}

# ThreadSanitizer: only the code that starts threads (the updater with its
# window, updiff, the runtime) and what it needs.
tsan_dirs=(updater tools/updiff runtime)
build_tsan() {
  CC=clang CXX=clang++ cmake -S "$root" -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DSANITIZE_THREAD=ON -DBUILD_TESTS=ON -DBUILD_BENCH=OFF -DFUZZ=OFF -DWERROR=ON >/dev/null
  cmake --build build-tsan -j "$jobs" --target "${tsan_dirs[@]/%//all}" upk
}
run_tsan_tests() {
  local dir
  for dir in "${tsan_dirs[@]}"; do
    run_tests "build-tsan/$dir" -LE long
  done
}

# run_tests DIR [ctest args...]
run_tests() {
  local dir=$1; shift
  echo "== ctest in $dir"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600 "$@"
}

cmd=${1:-build}
case "$cmd" in
  build)
    install_missing_packages debian-build-packages.txt debian-run-packages.txt
    build_plain
    ;;
  demo)
    install_missing_packages debian-build-packages.txt debian-run-packages.txt
    build_demo
    bash samples/run-demo.sh "$root/$demo_dir/bin"
    ;;
  package)
    install_missing_packages debian-build-packages.txt debian-run-packages.txt
    build_plain
    if ! cpack --config build/CPackConfig.cmake -B build/package >build/package.log 2>&1; then
      cat build/package.log >&2
      exit 1
    fi
    echo "== the Debian package: $(ls build/package/*.deb)"
    ;;
  test)
    install_missing_packages debian-build-packages.txt debian-run-packages.txt debian-test-packages.txt
    build_plain -DBUILD_TESTS=ON -DBUILD_BENCH=ON
    build_sanitized
    build_tsan
    run_tests build
    # Tests labelled "long" (billions of steps, gigabytes of memory) run in
    # the plain build only: under the sanitizers they would take many minutes.
    run_tests build-sanitize -LE long
    run_tsan_tests
    ;;
  test-one)
    [[ $# -eq 2 ]] || { echo "usage: $0 test-one PATTERN" >&2; exit 2; }
    install_missing_packages debian-build-packages.txt debian-run-packages.txt debian-test-packages.txt
    build_plain -DBUILD_TESTS=ON -DBUILD_BENCH=ON
    run_tests build -R "$2"
    ;;
  *)
    echo "usage: $0 build|demo|package|test|test-one PATTERN" >&2
    exit 2
    ;;
esac
