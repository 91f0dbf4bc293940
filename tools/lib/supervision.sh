# shellcheck shell=bash
# The supervision of the release's steps and its exit: each long step runs under
# tools/libexec/supervise, as a child that the release waits for, and whatever ends the release,
# its steps end and its folder goes. tools/release and tools/libexec/release-rebuild source this.

# Everything that the release makes, Wine's prefix and server and every temporary file
# included, stays in one folder in TMPDIR, WORK, which goes when the release ends, passed,
# failed or stopped by a signal. The folders that the exit removes are fixed in the trap
# when it is set, so that no variable of a function that runs at that moment can change
# them; and once it runs, no signal stops it.
#   on_exit cleanup TOP WORK [STAGED [DIR NAME ...]]
cleanup() {
  trap '' INT TERM HUP
  end_steps
  [[ ! -d "$2/wine" ]] || HOME=$2/home WINEPREFIX=$2/wine "$1/tools/wine-up" --end
  rm -rf --one-file-system "$2" ${3:+"$3"}
  # What publishing had moved into DIR already, where it did not end.
  if (($# > 3)); then
    (cd "$4" && rm -rf --one-file-system "${@:5}")
  fi
}

# The steps that still run, each under tools/libexec/supervise, which ends all that its step
# started: each is asked to end, and waited for. The shell's own list of its running jobs
# names them, so no other process can be among them.
end_steps() {
  local pids
  mapfile -t pids < <(jobs -p -r)
  ((${#pids[@]})) || return 0
  kill -TERM "${pids[@]}" 2>/dev/null || true
  wait "${pids[@]}" 2>/dev/null || true
}

# Runs a long step, COMMAND, under tools/libexec/supervise (of the repository TOP), as a child
# that the release waits for, so that a signal stops the release at once, not when the
# step ends: the exit then ends the step, and everything that it started.
#   waited TOP COMMAND ...
waited() {
  "$1/tools/libexec/supervise" "${@:2}" &
  wait "$!"
}
