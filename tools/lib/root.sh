# shellcheck shell=bash
# The build of a release in a fresh Debian 12 root: readied after the refusals
# (prepare_release), built (build_release, build_in_root, which runs tools/libexec/release-root in
# the root). tools/release and tools/libexec/release-rebuild source this, after tools/lib/facts.sh,
# tools/lib/refusals.sh, tools/lib/supervision.sh and tools/lib/manifest.sh.

# Refuses, before anything is built, what would make a release (TESTS: tests or no-tests;
# with check, a rebuild's) into the folder OUT (or none), keeping a failed root as KEEP (or
# not), fail: its needs, the user, TMPDIR, OUT, KEEP, a work tree with changes, the
# documents and tag, the apt sources. Then readies it:
# reads the version and the table (release_names), makes the release's folder, whose exit
# removes it, and exports TMPDIR inside it and SOURCE_DATE_EPOCH. Run in the repository.
# Sets the globals version, mode and unshare (mmdebstrap's mode, and whether it is a user
# namespace), tmp (where the roots are made: the caller's TMPDIR, or as root the release's
# own folder), work (the release's
# folder, with the apt sources as work/debian.list) and file_uris (their file: ones).
#   prepare_release TESTS OUT KEEP [check]
# shellcheck disable=SC2034 # the globals that it sets are its callers'
prepare_release() {
  local tests=$1 out=$2 keep=$3 check=${4:-} top=$PWD user apt_sources needs
  # What the release needs depends on the table, whose names depend on the version, which
  # CMake reads: CMake and a compiler first.
  refuse_missing cmake:cmake c++:g++
  user=$(id -un)
  mode=--mode=root
  unshare=
  if ((EUID != 0)); then
    refuse_no_subids "$user"
    mode=--mode=unshare
    unshare=yes
  fi
  # The roots are made in TMPDIR too.
  tmp=${TMPDIR:-/tmp}
  refuse_tmp "$tmp" "$user"
  refuse_out "$out" "$user"
  [[ -z "$keep" || ! -e "$keep" && -d "$(dirname "$keep")" && -w "$(dirname "$keep")" ]] ||
    fail "--keep-root $keep: it must be a new file in a folder that $user can write in"
  # Files that git does not track cannot reach the tarball, nor anything built from it.
  [[ -z "$(git status --porcelain --untracked-files=no)" ]] || fail "the work tree has changes that are not committed"
  version=$(project_version "$(mktemp -d)") || fail "the version of project() cannot be read"
  # The one reading of the table: its names are read-only from here on.
  release_names "$version"
  mapfile -t needs < <(
    needs_of build
    [[ $tests == no-tests ]] || needs_of tests
    ((EUID == 0)) || needs_of user
    [[ -z "$check" ]] || needs_of check
  )
  refuse_missing "${needs[@]}"

  work=$(mktemp -d)
  on_exit cleanup "$top" "$work"
  trap 'exit 129' HUP
  trap 'exit 130' INT
  trap 'exit 143' TERM

  refuse_documents "$top" "$version"
  apt_sources=$(tools/libexec/apt-sources 2>&1) || fail "${apt_sources#apt-sources: }"
  # The roots reach the archive over http or https, or as a folder of this machine (file:),
  # which mmdebstrap mounts into the build's root, but not into the autopkgtest's.
  file_uris=$(file_uris_of "$apt_sources" "$tests") || exit

  export TMPDIR=$work/tmp
  mkdir "$TMPDIR" "$work/home" "$work/release"
  # As root, the roots are made in the release's own folder, which its exit removes whole,
  # whatever ended mmdebstrap before it removed its root; a user namespace's root must
  # enter the folder where they are made, which the caller's TMPDIR lets it.
  [[ -n $unshare ]] || tmp=$TMPDIR
  printf '%s\n' "$apt_sources" >"$work/debian.list"
  SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l debian/changelog -S Timestamp)
  export SOURCE_DATE_EPOCH
}

# Builds the release of the tag into WORK/release, after prepare_release, with its tests
# or not (TESTS), keeping a failed root as KEEP (or not), in a root made with the
# mmdebstrap options FROM ...: the tarball here, from a clone of the repository, which
# takes none of its local settings or attributes, with git's settings for archives and
# gzip's time stamp fixed (the same tar that the checks compare it with), the rest in the
# root (build_in_root), and the manifest. Reads the globals that prepare_release sets.
#   build_release TESTS KEEP FROM ...
# shellcheck disable=SC2154 # the table's names, which release_names reads
build_release() {
  local tests=$1 keep=$2 top=$PWD release=$work/release deb artifact
  shift 2
  source_tar "$top" "v$version" "$version" "$work" | gzip -n -9 >"$release/$tarball"
  build_in_root "$top" "$version" "$release/$tarball" "$tests" "$tmp" "$work/debian.list" "$mode" \
    "$file_uris" "$keep" "$work/root" "$work/build.log" "$@"
  mv "$work/root/debian" "$work/root/glibc" "$release/"
  # Copies: each .changes lists them beside itself.
  for deb in "${debs[@]}"; do
    cp "$release/debian/$deb" "$release/debian/${deb%.deb}.buildinfo" "$release/"
  done
  for artifact in "${statics[@]}" "${zips[@]}"; do
    mv "$work/root/$artifact" "$release/"
  done
  write_manifest "$version" "$work/root" "$release"
}

# Builds the release of VERSION in a fresh Debian 12 root, made by mmdebstrap in TMP (in a
# folder of its own, which it removes: without root, the root's own root could not reach
# one in the release's folder) from the apt sources file LIST, as tools/libexec/release-root
# builds it from the source tarball TARBALL (tests or no-tests, TESTS), into the folder
# OUT. MODE is mmdebstrap's --mode=root or --mode=unshare; FILE_URIS the file: sources,
# which a hook mounts into the root until the build has ended; KEEP, where the root is to
# be kept as a tarball should the build fail, or nothing. The options after them make the
# root (the buildd variant, or a rebuild's packages). What the build said goes to LOG;
# where it fails, the step that failed is named, with its errors and its last lines.
#   build_in_root TOP VERSION TARBALL TESTS TMP LIST MODE FILE_URIS KEEP OUT LOG [OPTION ...]
build_in_root() {
  local top=$1 version=$2 source_tarball=$3 tests=$4 tmp=$5 list=$6 mode=$7 file_uris=$8 keep=$9
  local out=${10} log=${11} step hooks=() archs enter status=0 private
  shift 11
  [[ -z "$file_uris" ]] || hooks=(--hook-dir=/usr/share/mmdebstrap/hooks/file-mirror-automount)
  # A failed build's root, but for what is mounted there (/proc, /sys, /dev) and the
  # packages that apt fetched, as a tarball, made inside and moved to KEEP afterwards.
  # shellcheck disable=SC2016 # $1 is the hook's own
  [[ -z "$keep" ]] ||
    hooks+=(--customize-hook='if [ -e "$1/build/failed" ]; then tar -C "$1" --one-file-system --numeric-owner --exclude=./dev/* --exclude=./var/cache/apt/archives/*.deb -cf '"$out.kept.tar"' .; fi')
  # shellcheck disable=SC2154 # the table's, which release_names of tools/lib/facts.sh reads
  archs=${root_archs[*]}
  # What enters the root, copied beside LOG, in the release's own folder: mmdebstrap splits
  # an upload's words at blanks, which the clone's path may have.
  enter=$(dirname "$log")/release-enter
  cp "$top/tools/libexec/release-enter" "$enter"
  echo "release: building in a fresh Debian 12 root (its output is shown if it fails)"
  # As root, in a mount namespace of its own, whose end takes the mounts of its root (proc,
  # sys, dev/pts, dev/shm) with it, however mmdebstrap ends; unshare's mode has its own.
  private=()
  [[ $mode != --mode=root ]] || private=(unshare --mount --propagation private)
  # dpkg's sync of each file it writes serves no root that is thrown away, and took a fifth of
  # the making of one and its installs (tried: 47 to 51 s against 38 to 42).
  # shellcheck disable=SC2016 # $1 and the variables are the hooks' own, expanded there
  STAIRGEN_VERSION=$version STAIRGEN_TESTS=$tests waited "$top" env TMPDIR="$tmp" "${private[@]}" \
    mmdebstrap "$mode" "$@" --architectures="${archs// /,}" --quiet --dpkgopt=force-unsafe-io \
    --hook-dir=/usr/share/mmdebstrap/hooks/no-merged-usr \
    --customize-hook='mkdir "$1/build"' \
    --customize-hook="upload $source_tarball /build/${source_tarball##*/}" \
    --customize-hook="upload $enter /build/release-enter" \
    --customize-hook='chroot "$1" /bin/sh /build/release-enter "$STAIRGEN_VERSION" "$STAIRGEN_TESTS" "$SOURCE_DATE_EPOCH" ||
        touch "$1/build/failed"' \
    "${hooks[@]}" --customize-hook='[ ! -e "$1/build/failed" ]' \
    --customize-hook="sync-out /build/out $out" \
    "${debian_suite:?a fact of tools/lib/facts.sh}" /dev/null "$list" >"$log" 2>&1 || status=$?
  if ((status != 0)); then
    # The step that failed is the last that tools/libexec/release-root began, if any; its output is
    # what came after: its first lines that name an error, which a build's last lines may be
    # too many to reach, then its last lines.
    step=$(sed -n 's/^release-root: step: //p' "$log" | tail -n 1)
    awk '/^release-root: step: / { n = 0; next } { line[n++] = $0 }
      END {
        for (i = 0; i < n && shown < 10; i++) if (line[i] ~ /(^|[^a-z])error:/) { print "  " line[i]; shown++ }
        if (shown) print "  ..."
        for (i = n > 20 ? n - 20 : 0; i < n; i++) print "  " line[i]
      }' "$log" >&2
    if [[ -n "$keep" && -f "$out.kept.tar" ]] && mv -- "$out.kept.tar" "$keep"; then
      echo "release: the root of the failed build is kept as $keep" >&2
    fi
    fail "the build in a fresh Debian 12 root failed, at: ${step:-making the root from the archive}; its errors and its last lines are above"
  fi
}
