# shellcheck shell=bash disable=SC2034 # the variables are for the scripts that source this
# What the release's scripts share, each fact set here once: tools/release,
# tools/release-root (inside the release's root), tools/release-checks, tools/apt-sources,
# tests/release-tool and tests/release-damage source this file.

facts_dir=$(dirname "${BASH_SOURCE[0]}")

# Debian 12: the suite of every throwaway root, and the three suites that it is made from.
debian_suite=bookworm
debian_suites=(bookworm bookworm-updates bookworm-security)

# Sets the names of the release's downloads for VERSION, from tools/downloads.txt:
# downloads (all of them, in that order), tarball, zip, and debs and statics by machine;
# manifest, the file that says what their bytes depend on, and dates, the one that says of
# when the archive was that they were built from.
#   release_names VERSION
release_names() {
  local kind machine name
  manifest=stairgen-$1.manifest
  dates=stairgen-$1.dates
  downloads=()
  declare -gA debs=() statics=()
  while read -r kind machine name; do
    name=${name//VERSION/$1}
    downloads+=("$name")
    case $kind in
      source) tarball=$name ;;
      deb) debs[$machine]=$name ;;
      static) statics[$machine]=$name ;;
      zip) zip=$name ;;
    esac
  done < <(grep -v '^#' "$facts_dir/downloads.txt")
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

# How this machine runs a 64-bit Arm program, as the aarch64 toolchain files say it
# (cmake/qemu-aarch64.cmake): into the array qemu_aarch64.
read_qemu_aarch64() {
  mapfile -t qemu_aarch64 < <(cmake -P "$facts_dir/../cmake/qemu-aarch64.cmake")
  ((${#qemu_aarch64[@]})) || { echo "cmake/qemu-aarch64.cmake names no emulator" >&2; return 1; }
}

# The ELF machine, as readelf names it, of the programs for a machine or a Debian
# architecture.
#   elf_machine_of MACHINE|ARCH
elf_machine_of() {
  case $1 in
    x86_64 | amd64) echo "Advanced Micro Devices X86-64" ;;
    aarch64 | arm64) echo AArch64 ;;
  esac
}

# How this machine runs a program for another machine or Debian architecture: the words
# of its emulator (read_qemu_aarch64 first), or nothing where none is known.
#   runner_of MACHINE|ARCH
runner_of() {
  case $1 in
    aarch64 | arm64) echo "${qemu_aarch64[*]}" ;;
  esac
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

# Prints the version that project() in CMakeLists.txt sets, as CMake itself reads it,
# configuring in the new folder BUILD.
#   project_version BUILD
project_version() {
  local version
  cmake -S "$facts_dir/.." -B "$1" -DBUILD_TESTING=OFF >/dev/null &&
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt")
  rm -rf "$1"
  [[ -n "${version:-}" ]] || { echo "CMake found no project version" >&2; return 1; }
  echo "$version"
}
