# shellcheck shell=bash
# The release's manifest: its form, its writing, and its packages for a rebuild's root;
# tools/judge/manifest.py reads it for the checks, which hold a published one to this
# form, and tools/libexec/release-root makes the lists of its root that it is written from.
# tools/release and tools/libexec/release-rebuild source this.

# The release's manifest says what the bytes of a release depend on, one fact a line:
#
#   # ...                          a comment
#   Host-Package: NAME<TAB>VERSION the host's git and gzip, which make the source tarball
#   Fetched: NAME<TAB>VERSION      a package that the build fetches from the archive but
#                                  does not install: glibc's source
#   Fetched-SHA256: NAME<TAB>SUM   the sha256 checksum of a fetched package, as the
#                                  archive's index gives it: the checks hold glibc's
#                                  source to it, without the archive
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
# the lists that tools/libexec/release-root made of its root, in the folder ROOT.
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

# What a rebuild takes of a manifest or a dates file, read by their one reader
# (tools/judge/manifest.py), a line each, NAME<TAB>VALUE: the packages of MANIFEST
# (NAME[:ARCH] and version), those that it says were fetched, and the suites of DATES with
# their dates.
#   manifest_packages MANIFEST
#   manifest_fetched MANIFEST
#   manifest_dates DATES
manifest_packages() {
  /usr/bin/python3 -I -B "${BASH_SOURCE[0]%/*}/../judge" manifest-read packages "$1"
}
manifest_fetched() {
  /usr/bin/python3 -I -B "${BASH_SOURCE[0]%/*}/../judge" manifest-read fetched "$1"
}
manifest_dates() {
  /usr/bin/python3 -I -B "${BASH_SOURCE[0]%/*}/../judge" manifest-read dates "$1"
}
