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

# Prints the version that project() in CMakeLists.txt sets, as CMake itself reads it.
project_version() {
  local build version
  build=$(mktemp -d)
  cmake -S "$facts_dir/.." -B "$build" -DBUILD_TESTING=OFF >/dev/null &&
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
  rm -rf "$build"
  [[ -n "${version:-}" ]] || { echo "CMake found no project version" >&2; return 1; }
  echo "$version"
}
