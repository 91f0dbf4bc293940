# shellcheck shell=bash
# What the release's scripts share, each fact set here once: tools/release,
# tools/libexec/release-rebuild, tools/libexec/release-root (inside the release's root),
# tools/release-checks, tools/libexec/release-steps, tools/libexec/apt-sources, tests/release-tool,
# tests/release-damage and .ci/run source this file.

facts_dir=$(dirname "${BASH_SOURCE[0]}")

# Debian 12: the suite of every throwaway root, and the three suites that it is made from.
# shellcheck disable=SC2034 # for the scripts that source this
debian_suite=bookworm
# shellcheck disable=SC2034 # for the scripts that source this
debian_suites=(bookworm bookworm-updates bookworm-security)

# Reads the table of the release's downloads, tools/data/downloads.txt, for VERSION: sets
# downloads (every name, in the table's order), tarball (the source's), debs, statics and
# zips (the names of each kind, in that order), target[NAME.FIELD] (each field of each
# download, by its name and the field's in lower case: kind, machine, arch, toolchain,
# emulator, depends, program, cpu, root, checks, tests, damage), root_archs (the Debian architectures of the
# release's root, its own first); manifest, the file that says what the bytes depend on,
# and dates, the one that says of when the archive was that they were built from. Once:
# they are read-only afterwards. TABLE, where given, is read in its place: a file of
# records in its format (the fixture release's own, tests/fixture-downloads.txt).
#   release_names VERSION [TABLE]
release_names() {
  local line field value name=
  manifest=stairgen-$1.manifest
  dates=stairgen-$1.dates
  downloads=() debs=() statics=() zips=() root_archs=()
  declare -gA target=()
  while IFS= read -r line || [[ -n $line ]]; do
    [[ $line != \#* && -n $line ]] || continue
    field=${line%%:*} value=${line#*: }
    field=${field,,}
    if [[ $field == download ]]; then
      name=${value//VERSION/$1}
      downloads+=("$name")
      continue
    fi
    target[$name.$field]=$value
    case $field:$value in
      kind:source) tarball=$name ;;
      kind:deb) debs+=("$name") ;;
      kind:static) statics+=("$name") ;;
      kind:zip) zips+=("$name") ;;
      arch:*) [[ " ${root_archs[*]} " == *" $value "* ]] || root_archs+=("$value") ;;
    esac
  done <"${2:-$facts_dir/../data/downloads.txt}"
  # Read once: no function can change them, nor shadow them with a local of its own.
  # shellcheck disable=SC2034 # dates, tarball: for the scripts that source this
  readonly manifest dates downloads tarball debs statics zips target root_archs
}

# Prints a field of the download NAME, nothing where it has none.
#   field NAME FIELD
field() {
  echo "${target[$1.$2]:-}"
}

# Prints, a line each, the Debian packages that the fields FIELD ... of every download
# name, after release_names: a field's word PACKAGE, or COMMAND:PACKAGE, or :PACKAGE.
#   packages_of FIELD ...
packages_of() {
  local name which
  for name in "${downloads[@]}"; do
    for which in "$@"; do
      field "$name" "$which"
    done
  done | tr ' ' '\n' | sed -n 's/^[^:]*://; /./p'
}

# Whether this machine runs the program of the download NAME as it is: its record names no
# emulator. (Which command runs it where it does, tools/judge/table.py says.)
#   runs_here NAME
runs_here() {
  [[ -z "${target[$1.emulator]:-}" ]]
}

# Whether this machine has NEED: for COMMAND:PACKAGE, a program COMMAND that runs (found
# but not a program that runs is as good as missing); for :PACKAGE, the Debian package
# PACKAGE installed, whose files are taken.
#   has_need NEED
has_need() {
  local command=${1%:*} package=${1##*:} path
  if [[ -n $command ]]; then
    path=$(command -v "$command") || return 1
    [[ -f "$path" && -x "$path" ]]
  else
    [[ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" == "install ok installed" ]]
  fi
}

# Whether the download NAME is of the release's root's own architecture (a package of it is
# built natively there, the others cross-built).
#   of_the_root NAME
of_the_root() {
  [[ "${target[$1.arch]:-}" == "${root_archs[0]}" ]]
}

# Prints the path of the program of the download NAME in the folder that it unpacks into.
#   program_of NAME
program_of() {
  case ${target[$1.kind]:-} in
    deb) echo usr/bin/stairgen ;;
    static) echo "${1%.tar.gz}/stairgen" ;;
    zip) echo "${1%.zip}/stairgen.exe" ;;
  esac
}

# Prints the files that a release's SHA256SUMS lists, in its order: the downloads, the
# manifest and glibc's source, GLIBC (its path in the release), after release_names.
#   summed_files GLIBC
summed_files() {
  printf '%s\n' "${downloads[@]}" "$manifest" "$1"
}

# Prints the version of the release in the folder DIR, as the name of its one manifest
# says it; fails where it holds none, or more than one.
#   folder_version DIR
folder_version() {
  local manifests=("$1"/stairgen-*.manifest) version
  [[ ${#manifests[@]} == 1 && -f "${manifests[0]}" ]] || return 1
  version=${manifests[0]##*/stairgen-}
  echo "${version%.manifest}"
}

# Writes to standard output the tar that the release's source tarball holds: git archive
# of TAG in the repository REPO, under stairgen-VERSION/, from a clone in the new folder
# SCRATCH/git, so that no setting or attributes file of the caller's or of REPO's own
# reaches it, with git's settings for archives fixed.
#   source_tar REPO TAG VERSION SCRATCH
source_tar() {
  local git=(env GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null GIT_ATTR_NOSYSTEM=1 git)
  "${git[@]}" clone -q --shared --no-checkout "$1" "$4/git" &&
    "${git[@]}" -C "$4/git" -c core.attributesFile=/dev/null -c tar.umask=0022 -c core.autocrlf=false \
      archive --format=tar --prefix="stairgen-$3/" "$2"
}

# Copies the files of the repository TOP's working tree, as git sees them (tracked, and new
# ones that it does not ignore), as they are, into the folder DEST, with its .git, or
# without it (bare). Nothing else of the tree's (its build folders) comes along.
#   copy_repository TOP DEST [bare]
copy_repository() {
  mkdir -p "$2"
  (cd "$1" && git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' file; do
    [[ ! -e "$file" ]] || printf '%s\0' "$file"
  done | tar --null -T - -cf -) | tar -C "$2" -xf -
  [[ "${3:-}" == bare ]] || cp -R "$1/.git" "$2/.git"
}

# Writes the checksums and size of the file FILE, as it is now, on each line of the Debian
# file lists LIST ... (a .changes, a .buildinfo) that names it: its Checksums-Sha256 and
# Checksums-Sha1 lines, and its Checksums-Md5 or Files line.
#   relist FILE LIST ...
relist() {
  local name=${1##*/} size sha256 sha1 md5
  size=$(stat -c %s "$1")
  sha256=$(sha256sum <"$1" | cut -d ' ' -f 1) sha1=$(sha1sum <"$1" | cut -d ' ' -f 1) md5=$(md5sum <"$1" | cut -d ' ' -f 1)
  shift
  sed -i -e "s/^ [0-9a-f]\{64\} [0-9]* $name\$/ $sha256 $size $name/" \
    -e "s/^ [0-9a-f]\{40\} [0-9]* $name\$/ $sha1 $size $name/" \
    -e "s/^ [0-9a-f]\{32\} [0-9]* $name\$/ $md5 $size $name/" \
    -e "s/^ [0-9a-f]\{32\} [0-9]* \([a-z]* [a-z]*\) $name\$/ $md5 $size \1 $name/" "$@"
}

# Sets the exit's trap to run COMMAND with ARG ..., its words fixed now, so that no
# variable of a function that runs at the exit can change what it does.
#   on_exit COMMAND [ARG ...]
on_exit() {
  # shellcheck disable=SC2064 # expanded now, on purpose
  trap "$(printf '%q ' "$@")" EXIT
}

# A job in the background reports its exit status in a file of its own, never through
# bash's record of it, which does not last: once the system's process ids wrap around
# (Linux's 32,768 go by in minutes in CI), a new child of the shell that gets the id of
# an ended job makes bash drop that job's status, and `wait` then says that the id is not
# its child's, or gives the status of a later job of that id instead, a 0 for a job that
# failed (both seen).

# Makes the exit of the current subshell, however it ends, write its status to the file
# STATUS, for ended.
#   status_at_exit STATUS
status_at_exit() {
  # shellcheck disable=SC2064 # the file's name, fixed now
  trap "echo \$? >$(printf '%q' "$1")" EXIT
}

# Waits for the background job PID, which writes its status to the file STATUS as it
# ends, and returns that status; 255 where it wrote none, as when SIGKILL ended it.
#   ended PID STATUS
ended() {
  local status
  # While the job runs, its id is its own, so this returns only once it has ended.
  wait "$1" 2>/dev/null || true
  status=$(cat -- "$2" 2>/dev/null) && [[ $status =~ ^[0-9]+$ ]] || return 255
  return "$status"
}

# Packs every entry of the folder DIR into the archive OUT, a .tar.gz or a .zip (its path
# absolute), as the release packs its archives and the checks' damage table packs them
# again: the same bytes from the same files for anyone, the names sorted, the times
# SOURCE_DATE_EPOCH (in UTC, which a zip's local times need), root's (or OWNER's, for a
# damage) with no names of owners, and no extras.
#   pack_archive DIR OUT [OWNER]
pack_archive() {
  local names
  find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  mapfile -t names < <(find "$1" -mindepth 1 -maxdepth 1 -printf '%P\n' | LC_ALL=C sort)
  if [[ $2 == *.zip ]]; then
    (cd "$1" && find "${names[@]}" | LC_ALL=C sort | TZ=UTC zip -q -X -9 -@ "$2")
  else
    tar -C "$1" --sort=name --owner="${3:-0}" --group="${3:-0}" --numeric-owner --format=gnu -cf - -- "${names[@]}" |
      gzip -n -9 >"$2"
  fi
}

# Prints the NOTICE of the static program of VERSION for MACHINE, which links Debian's
# glibc GLIBC (its version there): the text of TEMPLATE (tools/data/static-notice.txt of the
# tree being released) with its @NAMES@ filled in. The release writes it into the archive,
# and the checks write it again from the tag to compare.
#   static_notice TEMPLATE VERSION MACHINE GLIBC
static_notice() {
  sed -e "s/@VERSION@/$2/g" -e "s/@MACHINE@/$3/g" -e "s/@GLIBC_UPSTREAM@/${4%%-*}/g" -e "s/@GLIBC@/$4/g" "$1"
}

# Prints the version that project() in CMakeLists.txt sets, as CMake itself reads it,
# configuring in the new folder BUILD.
#   project_version BUILD
project_version() {
  local version
  cmake -S "$facts_dir/../.." -B "$1" -DBUILD_TESTING=OFF >/dev/null &&
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt")
  rm -rf "$1"
  [[ -n "${version:-}" ]] || { echo "CMake found no project version" >&2; return 1; }
  echo "$version"
}

# Prints the packages read a line each, less the essential ones, which every Debian system
# has and an install would only upgrade: what a list to install names.
#   non_essential <PACKAGES
non_essential() {
  local package
  while read -r package; do
    [[ "$(dpkg-query -W -f='${Essential}' "$package" 2>/dev/null)" == yes ]] || echo "$package"
  done
}
