#!/usr/bin/env bash
# End-to-end checks of the updater's progress window, and that the
# relaunch follows every way the window goes (the relaunch cases themselves
# are in updater/tests/relaunch_e2e_test.cpp).
#   window_e2e.sh CASE
# Environment: BIN (the updater, upk and MainMenu), TOOLS (record_launch,
# x_probe, file_hold), ARTIFACTS (where screenshots go).
# Every case builds its own update in a fresh folder; the cases that need a
# display start a private Xvfb. An update is held in its first half by
# file_hold, which holds back opens of the installed file "a" until a line
# is written into the FIFO "release": the updater backs the file up before
# replacing it, and that backup waits.
set -u
shopt -s extglob

case_name=${1:?case}
: "${BIN:?}" "${TOOLS:?}" "${ARTIFACTS:?}"
UPDATER=$BIN/updater
UPK=$BIN/upk
RECORD=$TOOLS/record_launch
PROBE=$TOOLS/x_probe
HOLD=$TOOLS/file_hold

TITLE="Vélo Mail — Software Update"
TITLE_PATTERN="Software Update\$"
INFO="Installing the update for Vélo Mail. This takes a moment…"

work=$(mktemp -d /tmp/updater_window.XXXXXX)
install=$work/install update=$work/update stage=$work/stage relaunch_dir=$work/relaunch
mkdir -p "$install" "$update" "$stage" "$relaunch_dir"
export RECORD_LAUNCH_FILE=$work/launch.rec

release=$work/release
xvfb_pid= updater_pid= watch_pid= hold_pid=
UPDATER_ENV=()  # variables set for the updater alone

cleanup() {
  # Free an updater still held, then stop what this test started.
  if [[ -n $hold_pid ]]; then timeout 1 bash -c 'echo > "$1"' _ "$release" 2>/dev/null; fi
  for pid in $hold_pid $updater_pid $watch_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL [$case_name]: $*"
  for f in out err update/update.log; do
    [[ -s $work/$f ]] && { echo "--- $f"; cat -v "$work/$f"; }
  done
  exit 1
}

for tool in "$UPDATER" "$UPK" "$RECORD" "$PROBE" "$HOLD"; do
  [[ -x $tool ]] || fail "missing $tool (build the updater, upk and the window tests)"
done

# --- building blocks -------------------------------------------------------

# make_update: an update whose one action replaces the installed file "a".
make_update() {
  printf 'old content\n' > "$install/a"
  printf '# progress window test\nadd "a"\n' > "$stage/update.manifest"
  printf 'new content\n' > "$stage/a"
  "$UPK" create "$update/update.upk" -C "$stage" update.manifest a >/dev/null ||
    fail "upk create failed"
}

# write_ini full|no-info|none
write_ini() {
  case $1 in
    full) printf '[Strings]\nTitle=%s\nInfo=%s\n' "$TITLE" "$INFO" > "$update/updater.ini" ;;
    no-info) printf '[Strings]\nTitle=%s\n' "$TITLE" > "$update/updater.ini" ;;
    none) rm -f "$update/updater.ini" ;;
  esac
}

hold_update() {
  mkfifo "$release" || fail "mkfifo"
  "$HOLD" "$install/a" "$release" > "$work/hold.out" &
  hold_pid=$!
  for _ in $(seq 100); do
    grep -q held "$work/hold.out" 2>/dev/null && return
    sleep 0.05
  done
  fail "file_hold did not hold the file"
}

release_update() {
  timeout 5 bash -c 'echo released > "$1"' _ "$release" || fail "nothing waits for the release"
  wait "$hold_pid"
  hold_pid=
}

# start_xvfb [XVFB-ARGS...]
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp "$@" 3>"$work/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [[ -s $work/display ]] && grep -q . "$work/display" && break
    sleep 0.05
  done
  local number
  number=$(head -n1 "$work/display")
  [[ -n $number ]] || fail "Xvfb did not start"
  export DISPLAY=:$number
  unset WAYLAND_DISPLAY
}

start_watching_maps() {
  "$PROBE" watch-maps "$work/maps" > "$work/watch.out" &
  watch_pid=$!
  for _ in $(seq 100); do
    grep -q ready "$work/watch.out" 2>/dev/null && return
    sleep 0.05
  done
  fail "the map watcher did not start"
}

expect_no_window_mapped() {
  [[ ! -s $work/maps ]] || fail "a window was mapped: $(cat "$work/maps")"
}

# start_updater ARGS...: runs the updater from the installation root.
start_updater() {
  (cd "$install" && exec env "${UPDATER_ENV[@]}" "$UPDATER" "$@" >"$work/out" 2>"$work/err") &
  updater_pid=$!
}

# wait_updater: waits (5 s at most) and checks exit status 0 and silence.
wait_updater() {
  for _ in $(seq 100); do
    kill -0 "$updater_pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$updater_pid" 2>/dev/null && fail "the updater did not finish"
  wait "$updater_pid"
  local rc=$?
  updater_pid=
  [[ $rc -eq 0 ]] || fail "updater exit status $rc"
  [[ ! -s $work/out && ! -s $work/err ]] || fail "the updater printed something"
}

expect_updated() {
  [[ $(cat "$update/update.status" 2>/dev/null) == succeeded ]] ||
    fail "update.status: $(cat "$update/update.status" 2>/dev/null)"
  [[ -f $install/a && $(cat "$install/a") == "new content" ]] || fail "a was not replaced"
  [[ ! -e $install/a.vnt-backup ]] || fail "the backup was left behind"
}

still_running() { kill -0 "$updater_pid" 2>/dev/null || fail "the updater did not wait for the held file"; }

# expect_launch LINE...: the recorded launch holds exactly these lines.
expect_launch() {
  for _ in $(seq 60); do
    [[ -f $RECORD_LAUNCH_FILE ]] && break
    sleep 0.05
  done
  [[ -f $RECORD_LAUNCH_FILE ]] || fail "the application was not relaunched"
  local expected
  expected=$(printf '%s\n' "$@")
  [[ $(cat "$RECORD_LAUNCH_FILE") == "$expected" ]] ||
    fail "relaunch recorded:"$'\n'"$(cat "$RECORD_LAUNCH_FILE")"$'\n'"expected:"$'\n'"$expected"
}

# The descriptors that a program started from here inherits anyway: the
# relaunched application must get no more than these.
RECORD_LAUNCH_FILE=$work/baseline.rec "$RECORD" >/dev/null 2>&1 </dev/null || fail "record_launch failed"
BASE_FDS=$(grep '^inherited_fds=' "$work/baseline.rec")

# The launch that the window cases ask for, and what it records.
LAUNCH_ARGS=("$relaunch_dir" "$RECORD" "--first" "two words" "")
LAUNCH_RECORD=("argc=4" "arg[1]=--first" "arg[2]=two words" "arg[3]=" "cwd=$relaunch_dir"
               "NO_EM_RESTART=" "VNT_LAUNCHED_CHILD=1" "$BASE_FDS")

# find_window: the id of the updater's window, waiting 15 s at most. The
# window is due 500 ms after the start, but a loaded
# machine running the sanitizer build beside this one can take seconds to
# start the toolkit. How late it comes is not what the cases check.
find_window() {
  local id
  for _ in $(seq 150); do
    id=$(xdotool search --onlyvisible --name "$TITLE_PATTERN" 2>/dev/null | head -n1)
    [[ -n $id ]] && { echo "$id"; return; }
    sleep 0.1
  done
}

# start_held_window: a held update under a new X server, showing its
# window, whose id goes to `win`.
start_held_window() {
  write_ini full
  hold_update
  start_xvfb
  start_updater "$update" 0 "${LAUNCH_ARGS[@]}"
  win=$(find_window)
  [[ -n $win ]] || fail "no window titled '$TITLE' appeared"
}

# held_no_window: a held update (strings file and display set up by the
# case) shows no window and still finishes.
held_no_window() {
  start_watching_maps
  start_updater "$update" 0 "${LAUNCH_ARGS[@]}"
  sleep 0.9
  still_running
  expect_no_window_mapped
  release_update
  wait_updater
  expect_updated
  expect_no_window_mapped
  expect_launch "${LAUNCH_RECORD[@]}"
}

# --- cases ------------------------------------------------------------------

make_update
case $case_name in
  held_window)
    # A desktop session's UTF-8 locale, with which the title is also set
    # for window managers that read only the older property.
    export LANG=C.UTF-8
    start_held_window
    still_running
    [[ $("$PROBE" title "$win") == "$TITLE" ]] || fail "title: $("$PROBE" title "$win")"
    # Centred on the 1024x768 screen.
    geometry=$(xwininfo -id "$win")
    x=$(awk '/Absolute upper-left X/ {print $NF}' <<<"$geometry")
    y=$(awk '/Absolute upper-left Y/ {print $NF}' <<<"$geometry")
    w=$(awk '/Width:/ {print $NF}' <<<"$geometry")
    h=$(awk '/Height:/ {print $NF}' <<<"$geometry")
    (( ${x:-0} > 0 && ${y:-0} > 0 )) || fail "window at $x,$y"
    (( x + w / 2 - 512 <= 1 && 512 - x - w / 2 <= 1 )) || fail "not centred across: x=$x w=$w"
    (( y + h / 2 - 384 <= 1 && 384 - y - h / 2 <= 1 )) || fail "not centred down: y=$y h=$h"
    # No window manager runs here: the close request goes straight to the window.
    "$PROBE" close "$win" || fail "cannot send the close request"
    sleep 0.5
    "$PROBE" viewable "$win" || fail "the window closed while the update runs"
    still_running
    mkdir -p "$ARTIFACTS"
    shot=$ARTIFACTS/updater_window_held.png
    import -window root "$shot" || fail "screenshot failed"
    [[ -s $shot ]] || fail "empty screenshot"
    echo "screenshot: $shot"
    "$PROBE" release-and-wait-gone "$win" "$release" 700 || fail "the window did not go in time"
    wait "$hold_pid"
    hold_pid=
    wait_updater
    expect_updated
    expect_launch "${LAUNCH_RECORD[@]}"
    ;;
  display_lost_update_completes)
    # The display goes away while the window is shown (the session ended):
    # the update still runs to its end and the updater exits normally.
    start_held_window
    kill "$xvfb_pid" && wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=
    sleep 0.3
    still_running
    release_update
    wait_updater
    expect_updated
    grep -q '^calling QuitProgressUI$' "$update/update.log" || fail "the log is incomplete"
    ;;
  display_refused_no_window)
    # The server wants a cookie that the updater does not have: no window,
    # none of the X library's complaints on the console, and the update
    # and the relaunch go on.
    cookie=$(mcookie)
    xauth -q -f "$work/server.auth" add :0 MIT-MAGIC-COOKIE-1 "$cookie" 2>/dev/null || fail "xauth"
    write_ini full
    hold_update
    start_xvfb -auth "$work/server.auth"
    # The test's own clients have the cookie.
    xauth -q -f "$work/client.auth" add "$DISPLAY" MIT-MAGIC-COOKIE-1 "$cookie" 2>/dev/null || fail "xauth"
    export XAUTHORITY=$work/client.auth
    UPDATER_ENV=(XAUTHORITY="$work/no-such-file")
    held_no_window
    ;;
  window_destroyed_update_completes)
    # Another client destroys the window (not a close request): the update
    # goes on without it, silently, and the relaunch follows.
    start_held_window
    xdotool windowclose "$win" || fail "cannot destroy the window"
    sleep 0.5
    still_running
    release_update
    wait_updater
    expect_updated
    expect_launch "${LAUNCH_RECORD[@]}"
    ;;
  quick_update_no_window)
    write_ini full
    start_xvfb
    start_watching_maps
    start_updater "$update" 0 "${LAUNCH_ARGS[@]}"
    wait_updater
    expect_updated
    expect_no_window_mapped
    expect_launch "${LAUNCH_RECORD[@]}"
    ;;
  ini_missing_no_window)
    write_ini none
    hold_update
    start_xvfb
    held_no_window
    ;;
  ini_without_info_no_window)
    write_ini no-info
    hold_update
    start_xvfb
    held_no_window
    ;;
  interface_missing_no_window|interface_broken_no_window)
    # A copy of the updater in a folder of its own, where MainMenu is
    # missing or damaged.
    mkdir -p "$work/bin"
    cp "$UPDATER" "$work/bin/updater"
    UPDATER=$work/bin/updater
    if [[ $case_name == interface_broken_no_window ]]; then
      printf '<interface><object class="GtkWindow" id="window">' > "$work/bin/MainMenu"
    else
      # A good interface file in the working directory is not looked at.
      cp "$BIN/MainMenu" "$install/MainMenu"
    fi
    write_ini full
    hold_update
    start_xvfb
    held_no_window
    ;;
  no_display_text_bar)
    # Standard error on a terminal: the title and a bar, drawn in place
    # and cleared at the end.
    write_ini full
    hold_update
    unset DISPLAY WAYLAND_DISPLAY
    # The terminal session ends when its command does, and takes the
    # relaunched application with it: give that one time to record.
    cmd=$(printf '%q ' "$UPDATER" "$update" 0 "${LAUNCH_ARGS[@]}")
    cmd+="; for i in \$(seq 60); do [ -f $(printf '%q' "$RECORD_LAUNCH_FILE") ] && break; sleep 0.05; done"
    (cd "$install" && exec script -qfec "$cmd" "$work/typescript" </dev/null >/dev/null 2>&1) &
    updater_pid=$!
    sleep 0.9
    still_running
    release_update
    wait_updater
    expect_updated
    expect_launch "${LAUNCH_RECORD[@]}"
    # script frames the session with a line before and after it.
    body=$(head -n -1 "$work/typescript" | tail -n +2)
    bar=$'\r'"$TITLE [------------------------------]   1%"
    [[ $body == *"$bar"* ]] || fail "no text bar: $(cat -v "$work/typescript")"
    # The last thing drawn blanks the line and returns to its start; the
    # outcome's line follows on the line it cleared.
    [[ $body == *"%"$'\r'+(" ")$'\r'"update succeeded"$'\r' ]] ||
      fail "the bar was not cleared before the outcome: $(tail -c 80 "$work/typescript" | cat -v)"
    ;;
  no_display_quiet)
    write_ini full
    hold_update
    unset DISPLAY WAYLAND_DISPLAY
    start_updater "$update" 0 "${LAUNCH_ARGS[@]}"
    sleep 0.8
    still_running
    release_update
    wait_updater
    expect_updated
    expect_launch "${LAUNCH_RECORD[@]}"
    ;;
  *)
    fail "unknown case"
    ;;
esac
echo "PASS [$case_name]"
