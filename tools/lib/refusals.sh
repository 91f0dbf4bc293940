# shellcheck shell=bash
# The release's refusals before anything is built, and its needs on this machine: each
# names what is wrong and how to mend it, in one line (fail). tools/release and
# tools/libexec/release-rebuild source this, after tools/lib/facts.sh, in their clean environment.

fail() {
  printf 'release: %s\n' "$*" >&2
  exit 1
}

# What the release runs on this machine, each as COMMAND:PACKAGE, or :PACKAGE for a
# package whose files it takes, a line each, for the job JOB: build (the build and the
# checks), tests, user (a user namespace, without root) or check (a rebuild's reports).
# The downloads' own needs come from tools/data/downloads.txt, after release_names.
#   needs_of JOB
needs_of() {
  local name
  case $1 in
    build)
      # A compiler too: CMake reads the version only where it can configure the project.
      printf '%s\n' git:git cmake:cmake c++:g++ gzip:gzip sha256sum:coreutils python3:python3 \
        dpkg-parsechangelog:dpkg-dev mmdebstrap:mmdebstrap dpkg-deb:dpkg lintian:lintian :python3-debian \
        bwrap:bubblewrap setpriv:util-linux
      # shellcheck disable=SC2154 # the table's, which release_names of tools/lib/facts.sh reads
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
  local need
  for need in "$@"; do
    has_need "$need" && continue
    if [[ -n ${need%:*} ]]; then
      fail "${need%:*} is not installed: install the Debian package ${need##*:}"
    fi
    fail "the Debian package ${need##*:} is not installed"
  done
}

# Prints the first range of 65,536 ids from 100,000 on, as FIRST-LAST, that no range of
# /etc/subuid or /etc/subgid overlaps (as useradd gives them, a range after the last).
#   free_subids
free_subids() {
  cat /etc/subuid /etc/subgid 2>/dev/null |
    awk -F: '$2 ~ /^[0-9]+$/ && $3 ~ /^[0-9]+$/ { start[n] = $2; end[n++] = $2 + $3 - 1 }
      END {
        first = 100000
        do {
          moved = 0
          for (k = 0; k < n; k++)
            if (start[k] <= first + 65535 && end[k] >= first) { first = end[k] + 1; moved = 1 }
        } while (moved)
        printf "%d-%d\n", first, first + 65535
      }'
}

# Refuses a user USER (not root) without a range of subordinate uids and gids, naming a
# range that no other user's overlaps.
#   refuse_no_subids USER
refuse_no_subids() {
  local map range
  for map in subuid subgid; do
    if ! grep -E "^($1|$EUID):" "/etc/$map" >/dev/null 2>&1; then
      range=$(free_subids)
      fail "$1 has no range of subordinate ${map#sub}s, which a release without root needs: an administrator gives one with usermod --add-subuids $range --add-subgids $range $1"
    fi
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
