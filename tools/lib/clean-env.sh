# shellcheck shell=bash
# The one environment of the release's scripts (tools/release, tools/release-checks,
# tests/release-damage), which each sources first of all, as
#
#   builtin source "${BASH_SOURCE[0]%/*}/PATH/clean-env.sh" "$@"
#
# (builtin, and no program, since an exported function or a program earlier on PATH could
# stand in for any other). Nothing of the caller's environment but where home is, where
# temporary files go and the apt sources that the caller names reaches what they run: no
# DEB_BUILD_OPTIONS, LD_PRELOAD, time zone, locale, exported shell functions, git
# settings, lintian settings or programs earlier on PATH of the caller's own, and the
# tools are the system's, whose packages the manifest records. The script starts itself
# anew in that environment unless it has exactly that one already; it refuses to go on
# where, started anew, it still has another.

clean=(HOME="${HOME:?}" PATH=/usr/sbin:/usr/bin:/sbin:/bin TZ=UTC LC_ALL=C.UTF-8 GIT_CONFIG_NOSYSTEM=1
  GIT_CONFIG_GLOBAL=/dev/null GIT_ATTR_NOSYSTEM=1 "STAIRGEN_RELEASE_CLEAN=$0")
for name in TMPDIR STAIRGEN_APT_SOURCES; do
  [[ -z "${!name:-}" ]] || clean+=("$name=${!name}")
done

# Whether the environment is exactly the clean one, with no exported function.
is_clean() {
  local pair name
  local -A wanted=()
  for pair in "${clean[@]}"; do
    wanted[${pair%%=*}]=${pair#*=}
  done
  for name in $(builtin compgen -e); do
    case $name in PWD | OLDPWD | SHLVL | _) continue ;; esac
    [[ -v "wanted[$name]" && "${!name}" == "${wanted[$name]}" ]] || return 1
    builtin unset "wanted[$name]"
  done
  ((${#wanted[@]} == 0)) && [[ -z "$(builtin declare -F -x)" ]]
}

if ! is_clean; then
  if [[ "${STAIRGEN_RELEASE_CLEAN:-}" == "$0" ]]; then
    builtin printf 'release: %s\n' "cannot start in a clean environment" >&2
    builtin exit 1
  fi
  builtin exec /usr/bin/env -i "${clean[@]}" "$0" "$@"
fi
builtin unset clean name
builtin unset -f is_clean
umask 022
