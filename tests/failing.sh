# shellcheck shell=bash
# How the project's tests say that something failed: one line, FAILED: and what, on
# standard error. tests/release-tool, tests/release-damage and .ci/run source this. (The
# release refuses in its own words instead, a release: line: tools/lib/refusals.sh.)

# Says that MESSAGE failed, and goes on.
#   failed_line MESSAGE ...
failed_line() {
  printf 'FAILED: %s\n' "$*" >&2
}

# Says that MESSAGE failed, and ends with status 1.
#   fail MESSAGE ...
fail() {
  failed_line "$@"
  exit 1
}
