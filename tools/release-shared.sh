# shellcheck shell=bash
# What the release and its rebuild share (tools/release and tools/release-rebuild source
# this, after tools/facts.sh, in their clean environment): the needs of this machine, the
# refusals before anything is built, the preparing and the build, the supervision of
# steps, the exit that leaves nothing, the root that builds, publishing and the manifest. Each function takes what it uses as arguments, but for the
# table's names (tools/facts.sh), which its header names where it reads them; fail ends
# the command with its one line.

fail() {
  printf 'release: %s\n' "$*" >&2
  exit 1
}

# What the release runs on this machine, each as COMMAND:PACKAGE, or :PACKAGE for a
# package whose files it takes, a line each, for the job JOB: build (the build and the
# checks), tests, user (a user namespace, without root) or check (a rebuild's reports).
# The downloads' own needs come from tools/downloads.txt, after release_names.
#   needs_of JOB
needs_of() {
  local name
  case $1 in
    build)
      # A compiler too: CMake reads the version only where it can configure the project.
      printf '%s\n' git:git cmake:cmake c++:g++ gzip:gzip sha256sum:coreutils python3:python3 \
        dpkg-parsechangelog:dpkg-dev mmdebstrap:mmdebstrap dpkg-deb:dpkg lintian:lintian readelf:binutils
      # shellcheck disable=SC2154 # the table's, which release_names of tools/facts.sh reads
      for name in "${downloads[@]}"; do
        field "$name" checks | tr ' ' '\n'
      done
      ;;
    tests)
      printf '%s\n' c++:g++ :libgtest-dev :googletest
      for name in "${downloads[@]}"; do
        field "$name" tests | tr ' ' '\n'
      done
      ;;
    user) printf '%s\n' newuidmap:uidmap unshare:util-linux ;;
    check) printf '%s\n' diffoscope:diffoscope-minimal ;;
  esac | awk 'NF && !seen[$0]++'
}

# Refuses, naming the first, a need (COMMAND:PACKAGE or :PACKAGE) that this machine lacks.
#   refuse_missing NEED ...
refuse_missing() {
  local need command package path
  for need in "$@"; do
    command=${need%:*} package=${need##*:}
    if [[ -n $command ]]; then
      # Found but not a program that runs is as good as missing.
      path=$(command -v "$command") || path=
      [[ -f "$path" && -x "$path" ]] || fail "$command is not installed: install the Debian package $package"
    else
      [[ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" == "install ok installed" ]] ||
        fail "the Debian package $package is not installed"
    fi
  done
}

# Refuses a user USER (not root) without a range of subordinate uids and gids.
#   refuse_no_subids USER
refuse_no_subids() {
  local map
  for map in subuid subgid; do
    grep -E "^($1|$EUID):" "/etc/$map" >/dev/null 2>&1 ||
      fail "$1 has no range of subordinate ${map#sub}s, which a release without root needs: an administrator gives one with usermod --add-subuids 100000-165535 --add-subgids 100000-165535 $1"
  done
}

# Refuses the temporary folder TMP where the roots cannot be made: not an absolute folder
# that USER can write in; without root, closed to the user namespace's root, a subordinate
# uid, which has to enter it; with a blank in its path, on which mmdebstrap splits its
# hooks' words; or on a noexec mount, where a root runs nothing. Each would fail only in the
# root, after minutes.
#   refuse_tmp TMP USER
refuse_tmp() {
  local tmp=$1 user=$2 folder
  [[ "$tmp" == /* && -d "$tmp" && -w "$tmp" && -x "$tmp" ]] ||
    fail "TMPDIR=$tmp is not a folder of an absolute path that $user can write in: set TMPDIR to one, or unset it for /tmp"
  if ((EUID != 0)); then
    folder=$(realpath "$tmp")
    while [[ $folder != / ]] && (($(stat -c '0%a' "$folder") & 1)); do
      folder=$(dirname "$folder")
    done
    [[ $folder == / ]] ||
      fail "TMPDIR=$tmp cannot be entered by the user namespace's root, since $folder is closed to other users: unset TMPDIR, or set it to a folder that every user can enter, such as /tmp (chmod o+x on it and each folder above it)"
  fi
  [[ "$tmp" != *[[:space:]]* ]] ||
    fail "TMPDIR=$tmp has a blank in its path, which the roots' tools cannot take: set TMPDIR to a folder without one, or unset it for /tmp"
  [[ ",$(findmnt -n -o OPTIONS --target "$tmp")," != *,noexec,* ]] ||
    fail "TMPDIR=$tmp is on a file system mounted noexec, where the release's roots cannot run anything: set TMPDIR to a folder on another, or unset it for /tmp"
}

# Refuses a DIR (if any) that is not new or empty, or that USER cannot write in.
#   refuse_out DIR USER
refuse_out() {
  [[ -z "$1" || ! -e "$1" || -d "$1" && -z "$(ls -A "$1")" ]] || fail "$1 is not a new or empty folder"
  [[ -z "$1" || ! -e "$1" || -w "$1" ]] || fail "$1 is not a folder that $2 can write in"
}

# Refuses the documents of the repository TOP where they disagree on the version, as
# CTest's tests judge them, before the tag: which file lags where project() sets VERSION
# and the others another, then every complaint of the CTest scripts that judge them, each
# one phrase of one line (CMake wraps its lines); then a commit that is not tagged
# vVERSION, and a changelog dated in the future.
#   refuse_documents TOP VERSION
refuse_documents() {
  local top=$1 version=$2 changelog_version news_version complaints='' check words said epoch
  changelog_version=$(dpkg-parsechangelog -l "$top/debian/changelog" -S Version)
  news_version=$(sed -n 's/^\* stairgen \([^ ]*\) .*/\1/p' "$top/NEWS" | head -n 1)
  [[ "$changelog_version" != "$news_version" || "$changelog_version" == "$version" ]] ||
    fail "CMakeLists.txt lags: its project() sets version $version, and debian/changelog and NEWS are of $changelog_version"
  for check in "versions_agree -DVERSION=$version" "downloads_named -DVERSION=$version" downloads_table no_machine_named \
    package_lists_agree; do
    read -r -a words <<<"$check"
    if ! said=$(cmake "${words[@]:1}" -DSOURCE="$top" -P "$top/tests/${words[0]}.cmake" 2>&1); then
      complaints+="${complaints:+;}$(awk '/^CMake Error/ { if (text != "") print text; text = ""; next }
        /^  +[^ ]/ { sub(/^ +/, ""); text = text (text == "" ? "" : " ") $0 }
        END { if (text != "") print text }' <<<"$said" | paste -s -d ';' -)"
    fi
  done
  [[ -z "$complaints" ]] || fail "${complaints//;/; }"
  [[ "$(git -C "$top" rev-parse -q --verify "refs/tags/v$version^{commit}" || true)" == "$(git -C "$top" rev-parse HEAD)" ]] ||
    fail "the commit checked out is not tagged v$version (git tag v$version)"
  epoch=$(dpkg-parsechangelog -l "$top/debian/changelog" -S Timestamp)
  ((epoch <= $(date +%s))) ||
    fail "debian/changelog's newest entry is dated in the future ($(date -u -d "@$epoch" -R))"
}

# Prints the file: URIs of the apt sources SOURCES (the text of a sources list), a word
# each; refuses a source that cannot serve the roots, and, for a release with its tests
# (TESTS is tests), a file: one, which the autopkgtest's root cannot reach.
#   file_uris_of SOURCES TESTS
file_uris_of() {
  local uri uris=
  while read -r uri; do
    case $uri in
      http://* | https://*) ;;
      file:*) [[ " $uris " == *" $uri "* ]] || uris+=" $uri" ;;
      *) fail "the apt source $uri cannot serve the release's roots: give the archive over http, over https, or as a folder with file:" ;;
    esac
  done < <(sed -E 's/^deb (\[[^]]*\] )?([^ ]+) .*/\2/' <<<"$1")
  [[ -z "$uris" || $2 == no-tests ]] ||
    fail "the apt source${uris} serves only a release without its tests (--no-tests) and a rebuild (--check): the autopkgtest's root cannot reach it"
  echo "${uris# }"
}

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


# The steps that still run, each under tools/supervise, which ends all that its step
# started: each is asked to end, and waited for. The shell's own list of its running jobs
# names them, so no other process can be among them.
end_steps() {
  local pids
  mapfile -t pids < <(jobs -p -r)
  ((${#pids[@]})) || return 0
  kill -TERM "${pids[@]}" 2>/dev/null || true
  wait "${pids[@]}" 2>/dev/null || true
}

# Runs a long step, COMMAND, under tools/supervise (of the repository TOP), as a child
# that the release waits for, so that a signal stops the release at once, not when the
# step ends: the exit then ends the step, and everything that it started.
#   waited TOP COMMAND ...
waited() {
  "$1/tools/supervise" "${@:2}" &
  wait "$!"
}

# Builds the release of VERSION in a fresh Debian 12 root, made by mmdebstrap in TMP (in a
# folder of its own, which it removes: without root, the root's own root could not reach
# one in the release's folder) from the apt sources file LIST, as tools/release-root
# builds it from the source tarball TARBALL (tests or no-tests, TESTS), into the folder
# OUT. MODE is mmdebstrap's --mode=root or --mode=unshare; FILE_URIS the file: sources,
# which a hook mounts into the root until the build has ended; KEEP, where the root is to
# be kept as a tarball should the build fail, or nothing. The options after them make the
# root (the buildd variant, or a rebuild's packages). What the build said goes to LOG;
# where it fails, the step that failed is named, with its errors and its last lines.
#   build_in_root TOP VERSION TARBALL TESTS TMP LIST MODE FILE_URIS KEEP OUT LOG [OPTION ...]
build_in_root() {
  local top=$1 version=$2 source_tarball=$3 tests=$4 tmp=$5 list=$6 mode=$7 file_uris=$8 keep=$9
  local out=${10} log=${11} step hooks=() archs status=0
  shift 11
  [[ -z "$file_uris" ]] || hooks=(--hook-dir=/usr/share/mmdebstrap/hooks/file-mirror-automount)
  # A failed build's root, but for what is mounted there (/proc, /sys, /dev) and the
  # packages that apt fetched, as a tarball, made inside and moved to KEEP afterwards.
  # shellcheck disable=SC2016 # $1 is the hook's own
  [[ -z "$keep" ]] ||
    hooks+=(--customize-hook='if [ -e "$1/build/failed" ]; then tar -C "$1" --one-file-system --numeric-owner --exclude=./dev/* --exclude=./var/cache/apt/archives/*.deb -cf '"$out.kept.tar"' .; fi')
  # shellcheck disable=SC2154 # the table's, which release_names of tools/facts.sh reads
  archs=${root_archs[*]}
  echo "release: building in a fresh Debian 12 root (its output is shown if it fails)"
  # shellcheck disable=SC2016 # $1 and the variables are the hooks' own, expanded there
  STAIRGEN_VERSION=$version STAIRGEN_TESTS=$tests waited "$top" env TMPDIR="$tmp" \
    mmdebstrap "$mode" "$@" --architectures="${archs// /,}" --quiet \
    --hook-dir=/usr/share/mmdebstrap/hooks/no-merged-usr \
    --customize-hook='mkdir "$1/build"' \
    --customize-hook="upload $source_tarball /build/${source_tarball##*/}" \
    --customize-hook='chroot "$1" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
        TZ=UTC LC_ALL=C.UTF-8 SOURCE_DATE_EPOCH="$SOURCE_DATE_EPOCH" /bin/bash -c \
        "cd /build && tar -xzf stairgen-$STAIRGEN_VERSION.tar.gz stairgen-$STAIRGEN_VERSION/tools &&
         stairgen-$STAIRGEN_VERSION/tools/release-root $STAIRGEN_VERSION $STAIRGEN_TESTS" || touch "$1/build/failed"' \
    "${hooks[@]}" --customize-hook='[ ! -e "$1/build/failed" ]' \
    --customize-hook="sync-out /build/out $out" \
    "${debian_suite:?a fact of tools/facts.sh}" /dev/null "$list" >"$log" 2>&1 || status=$?
  if ((status != 0)); then
    # The step that failed is the last that tools/release-root began, if any; its output is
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

# Refuses, before anything is built, what would make a release (TESTS: tests or no-tests;
# with check, a rebuild's) into the folder OUT (or none), keeping a failed root as KEEP (or
# not), fail: its needs, the user, TMPDIR, OUT, KEEP, a work tree with changes, the
# documents and tag, the apt sources. Then readies it:
# reads the version and the table (release_names), makes the release's folder, whose exit
# removes it, and exports TMPDIR inside it and SOURCE_DATE_EPOCH. Run in the repository.
# Sets the globals version, mode and unshare (mmdebstrap's mode, and whether it is a user
# namespace), tmp (the caller's TMPDIR, where the roots are made), work (the release's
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
  apt_sources=$(tools/apt-sources 2>&1) || fail "${apt_sources#apt-sources: }"
  # The roots reach the archive over http or https, or as a folder of this machine (file:),
  # which mmdebstrap mounts into the build's root, but not into the autopkgtest's.
  file_uris=$(file_uris_of "$apt_sources" "$tests") || exit

  export TMPDIR=$work/tmp
  mkdir "$TMPDIR" "$work/home" "$work/release"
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

# Moves the finished release FROM into DIR, all or nothing, the exit of the release of the
# repository TOP removing its folder WORK. A new DIR is a folder made beside it and renamed
# to DIR at once. An empty DIR that is there already stays itself, with its mode, owner and
# mount (it may be a mount point): the files are copied into a folder inside it and then
# renamed into it, and should the release end before the last, the exit removes those that
# it renamed already.
#   publish TOP WORK FROM DIR
publish() {
  local top=$1 work=$2 from=$3 dir=$4 staged names name
  if [[ ! -e "$dir" ]]; then
    mkdir -p "$(dirname "$dir")"
    staged=$(mktemp -d "$(dirname "$dir")/.release.XXXXXX")
    on_exit cleanup "$top" "$work" "$staged"
    chmod 755 "$staged"
    cp -R "$from/." "$staged/"
    mv -T "$staged" "$dir"
  else
    [[ -d "$dir" && -z "$(ls -A "$dir")" ]] || fail "$dir is not a new or empty folder"
    staged=$(mktemp -d "$dir/.release.XXXXXX")
    on_exit cleanup "$top" "$work" "$staged"
    cp -R "$from/." "$staged/"
    mapfile -t names < <(ls -A "$staged")
    on_exit cleanup "$top" "$work" "$staged" "$dir" "${names[@]}"
    for name in "${names[@]}"; do
      mv -T "$staged/$name" "$dir/$name"
    done
    rmdir "$staged"
  fi
  on_exit cleanup "$top" "$work"
  printf 'release: %s\n' "$dir"
  cat "$dir/SHA256SUMS"
}

# The checksums of the release's files in the folder DIR, into DIR/SHA256SUMS.
#   write_sums DIR
write_sums() {
  local files
  mapfile -t files < <(cd "$1" && summed_files glibc/*)
  (cd "$1" && sha256sum "${files[@]}" >SHA256SUMS)
}

# The release's manifest says what the bytes of a release depend on, one fact a line:
#
#   # ...                          a comment
#   Host-Package: NAME<TAB>VERSION the host's git and gzip, which make the source tarball
#   Fetched: NAME<TAB>VERSION      a package that the build fetches from the archive but
#                                  does not install: glibc's source
#   NAME[:ARCH]<TAB>VERSION        each package of the build root, as dpkg-query -W prints
#                                  it: a name without :ARCH is of the root's own
#                                  architecture, or of all
#
# Beside it, and not in SHA256SUMS, stairgen-VERSION.dates says when the archive was that
# the root was made from: a line `Suite-Date: SUITE<TAB>DATE` for each suite, the Date: of
# its Release file. It tells a verifier which snapshot of the archive to take, and nothing
# that the bytes depend on.
#
# Writes the manifest and the dates of the release of VERSION into the folder RELEASE, from
# the lists that tools/release-root made of its root, in the folder ROOT.
#   write_manifest VERSION ROOT RELEASE
write_manifest() {
  local package
  {
    echo "# stairgen $1: what the bytes of its release depend on; tools/release --check rebuilds it from here"
    for package in git gzip; do
      printf 'Host-Package: %s\n' "$(dpkg-query -W "$package")"
    done
    cat "$2/root.manifest"
  } >"$3/stairgen-$1.manifest"
  {
    echo "# stairgen $1: when the Debian archive was that its release was built from, the Date: of each suite's Release file"
    cat "$2/root.dates"
  } >"$3/stairgen-$1.dates"
}
