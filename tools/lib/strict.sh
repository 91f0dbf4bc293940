# shellcheck shell=bash
# How every shell script of ours runs, which each sources first of all, after the
# set -euo pipefail that a reader (and shellcheck) sees in it:
#
#   set -euo pipefail
#   builtin source "${BASH_SOURCE[0]%/*}/PATH/strict.sh"
#
# A command that fails stops the script, also inside $( ), which set -e alone passes over
# (inherit_errexit), and the command that stops the script says so, with its line and
# status: said by the script itself, not by a subshell, whose failure its caller may
# expect, nor where set -e is off.
set -Eeuo pipefail
shopt -s inherit_errexit
# shellcheck disable=SC2154 # stopped_by is the trap's own
trap 'stopped_by=$?; [[ $- != *e* ]] || ((BASHPID != $$)) ||
  builtin printf "%s: line %d: %s failed with status %d\n" "${0##*/}" "$LINENO" "$BASH_COMMAND" "$stopped_by" >&2' ERR
