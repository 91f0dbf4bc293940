# shellcheck shell=bash
# The rebuild of a published release, `tools/release --check`: in a root of exactly the
# packages that its manifest names, each of which the archive must still have, and a
# verdict on each file of its SHA256SUMS. tools/release sources this after
# tools/release-shared.sh.

# The packages of a manifest, each NAME[:ARCH] VERSION on a line.
#   manifest_packages MANIFEST
manifest_packages() {
  grep -v -E '^(#|[A-Z][A-Za-z0-9-]*: )' "$1"
}

# Refuses a folder PUBLISHED that is not a release of VERSION with its SHA256SUMS and the
# manifest that they name (the table's manifest); says where this machine's git or gzip is not the manifest's.
# Writes its SHA256SUMS to the file SUMS as sha256sum -c reads it, line ends of CRLF
# taken as LF: the rest of the rebuild reads that. After release_names VERSION.
#   check_published PUBLISHED VERSION SUMS
check_published() {
  local published=$1 version=$2 sums=$3 named line host expected listed why
  [[ -f "$published/SHA256SUMS" ]] || fail "$published has no SHA256SUMS"
  tr -d '\r' <"$published/SHA256SUMS" >"$sums"
  named=$(sed -n 's/^[0-9a-f]\{64\} [ *]stairgen-\(.*\)\.manifest$/\1/p' "$sums")
  [[ -n "$named" ]] || fail "$published/SHA256SUMS names no manifest"
  [[ "$named" == "$version" ]] ||
    fail "$published is the release of $named, not of $version, which the commit checked out is tagged"
  # shellcheck disable=SC2154 # the table's, which release_names of tools/facts.sh reads
  [[ -f "$published/$manifest" ]] || fail "$published has no $manifest"
  (cd "$published" && grep " $manifest\$" "$sums" | sha256sum -c --status) ||
    fail "$published/$manifest is not the one that its SHA256SUMS names"
  # A rebuild judges exactly the files of a release of this tag: SHA256SUMS must list them
  # all, in the release's order, and nothing else.
  expected=$(summed_files "glibc/glibc-source_$(sed -n 's/^Fetched: glibc-source\t//p' "$published/$manifest")_all.deb")
  listed=$(sed -E 's/^[0-9a-f]{64} [ *]//' "$sums")
  if [[ "$listed" != "$expected" ]]; then
    why=$(
      grep -v -x -F -f <(echo "$expected") <<<"$listed" | sed 's/^/adds /' || true
      grep -v -x -F -f <(echo "$listed") <<<"$expected" | sed 's/^/lacks /' || true
    )
    fail "$published/SHA256SUMS does not list exactly the files of the release of $version, in its order: $(paste -s -d ';' - <<<"${why:-its order differs}" | sed 's/;/; /g')"
  fi
  while read -r line; do
    host=$(dpkg-query -W "${line%%$'\t'*}" 2>/dev/null || true)
    [[ "$host" == "$line" ]] ||
      echo "release: this machine's ${line%%$'\t'*} is ${host#*$'\t'}, the manifest's ${line#*$'\t'}: the source tarball may differ" >&2
  done < <(sed -n 's/^Host-Package: //p' "$published/$manifest")
}

# Reads the package lists of the archive of the apt sources file LIST, for the root's
# architectures, into the folder DIR as apt reads them; refuses an archive whose lists
# cannot be read, or of which apt reads no package index. After release_names.
#   read_indexes LIST DIR
read_indexes() {
  local list=$1 dir=$2 apt arch
  mkdir -p "$dir/lists/partial" "$dir/cache/archives/partial"
  touch "$dir/status"
  apt=(apt-get -q -o Dir::Etc::SourceList="$list" -o Dir::Etc::SourceParts=/dev/null
    -o Dir::State::Lists="$dir/lists" -o Dir::State::Status="$dir/status" -o Dir::Cache="$dir/cache"
    -o APT::Architecture="${root_archs[0]}")
  for arch in "${root_archs[@]}"; do
    apt+=(-o APT::Architectures::="$arch")
  done
  "${apt[@]}" update >"$dir/update.log" 2>&1 ||
    fail "the archive's package lists cannot be read: $(grep -E '^(E|Err):' "$dir/update.log" | head -n 1)"
  # apt skips, without a word, an index that a Release file does not list by its
  # uncompressed name.
  compgen -G "$dir/lists/*_Packages*" >/dev/null ||
    fail "apt read no package index from the archive of $list: a Release file must list each Packages index by its uncompressed name too (with its size and checksum), as Debian's do"
}

# Prints, for each suite of the release's roots, SUITE<TAB>DATE, the Date: of its Release
# file among the apt lists in the folder LISTS, as the dates file gives them.
#   release_dates LISTS
release_dates() {
  local suite file
  # shellcheck disable=SC2154 # a fact of tools/facts.sh
  for suite in "${debian_suites[@]}"; do
    file=$(grep -l -x "Codename: $suite" "$1"/*Release 2>/dev/null | head -n 1) || true
    printf '%s\t%s\n' "$suite" "$(sed -n 's/^Date: //p' "${file:-/dev/null}" | head -n 1)"
  done
}

# Refuses, naming every one, the packages of MANIFEST (those of the root and those fetched)
# whose version the archive of the sources LIST does not have, as apt read its package
# lists into the folder DIR (read_indexes). The published dates file DATES, where it is
# there, says which archive would.
#   archive_has MANIFEST DIR DATES
archive_has() {
  local manifest_file=$1 dir=$2 dates_file=$3 missing when count
  # Each package of the archive as NAME:ARCH VERSION, then each of the manifest's that is
  # not among them, as NAME[:ARCH] VERSION, a name without :ARCH being of the root's own
  # architecture or of all.
  missing=$(awk -F '\t' -v native="${root_archs[0]}" '
    FNR == NR {
      if (sub(/^Package: /, "")) name = $0
      else if (sub(/^Architecture: /, "")) arch = $0
      else if (sub(/^Version: /, "")) version = $0
      else if ($0 == "" && name != "") { have[name ":" arch " " version] = 1; name = "" }
      next
    }
    $1 ~ /:/ ? !have[$1 " " $2] : !(have[$1 ":" native " " $2] || have[$1 ":all " $2]) { print $1 " " $2 }
  ' <(/usr/lib/apt/apt-helper cat-file "$dir"/lists/*_Packages*; echo) \
    <(manifest_packages "$manifest_file"; sed -n 's/^Fetched: //p' "$manifest_file"))
  [[ -n "$missing" ]] || return 0
  when="the release's ${dates_file##*/}, which PUBLISHED lacks, says when that archive was"
  [[ ! -f "$dates_file" ]] ||
    when="its archive was of $(sed -n 's/^Suite-Date: //p' "$dates_file" | tr '\t' ' ' | paste -s -d ';' - | sed 's/;/; /g')"
  # Where the lists read are of those very dates, a snapshot of them is what was read.
  if [[ -f "$dates_file" && "$(release_dates "$dir/lists")" == "$(sed -n 's/^Suite-Date: //p' "$dates_file")" ]]; then
    fail "the archive has no $(paste -s -d ',' - <<<"$missing" | sed 's/,/, /g'), which the manifest names, though its Release files are of the release's own dates: it is not a faithful copy of the archive of then"
  fi
  count=$(wc -l <<<"$missing")
  ((count <= 20)) || missing="$(head -n 20 <<<"$missing")"$'\n'"and $((count - 20)) more"
  fail "the archive has no $(paste -s -d ',' - <<<"$missing" | sed 's/,/, /g'), which the manifest names; $when: point STAIRGEN_APT_SOURCES at a snapshot of the archive of that date"
}

# Prints the mmdebstrap options that make a rebuild's root: exactly the packages of
# MANIFEST from the start, whatever the archive's index says of priorities, with apt's
# preferences, written to the file PINS, holding it to their versions while the build
# installs.
#   rebuild_root_options MANIFEST PINS
rebuild_root_options() {
  manifest_packages "$1" | awk -F '\t' '{ printf "Package: %s\nPin: version %s\nPin-Priority: 1001\n\n", $1, $2 }' >"$2"
  # shellcheck disable=SC2016 # $1 is the hook's own
  printf '%s\n' --variant=custom \
    --include="$(manifest_packages "$1" | awk -F '\t' '{ printf "%s%s=%s", (NR > 1 ? "," : ""), $1, $2 }')" \
    --setup-hook='mkdir -p "$1/etc/apt/preferences.d"' \
    --setup-hook="upload $2 /etc/apt/preferences.d/stairgen-manifest"
}

# Prints each package or fact in which the manifests PUBLISHED and REBUILT differ: NAME:
# published VERSION, rebuilt VERSION (none where one lacks it).
#   manifest_differences PUBLISHED REBUILT
manifest_differences() {
  local facts='/^#/d; s/^\([A-Z][A-Za-z0-9-]*\): /\1 /'
  LC_ALL=C join -t $'\t' -a 1 -a 2 -e none -o 0,1.2,2.2 <(sed "$facts" "$1" | LC_ALL=C sort) \
    <(sed "$facts" "$2" | LC_ALL=C sort) | awk -F '\t' '$2 != $3 { printf "%s: published %s, rebuilt %s\n", $1, $2, $3 }'
}

# Says of each file of PUBLISHED's SHA256SUMS, as the file SUMS gives it, whether REBUILD
# holds the same bytes (same FILE) or not (differs FILE), the differences of the manifests
# MANIFEST (its name in both) first, and a verdict last. A file that PUBLISHED holds is
# judged as it is in hand: where it is not the one that its SHA256SUMS line names, it
# differs, whatever the rebuild gives. Of a file that differs and that PUBLISHED holds
# too, diffoscope's report goes beside the rebuilt file, as FILE.diffoscope.txt and .html,
# to be kept in the folder KEPT; without KEPT, its first lines are shown. Fails when a
# file differs. TOP is the repository, whose tools/unpack judges an archive before
# diffoscope opens it.
#   compare_with TOP MANIFEST PUBLISHED SUMS REBUILD [KEPT]
compare_with() {
  local top=$1 manifest_name=$2 published=$3 sums=$4 rebuild=$5 kept=${6:-} sum name why same=0 differ=0
  manifest_differences "$published/$manifest_name" "$rebuild/$manifest_name" | sed 's/^/manifest: /'
  while read -r sum name; do
    name=${name#\*}
    if [[ -f "$published/$name" && "$(sha256sum <"$published/$name")" != "$sum  -" ]]; then
      echo "differs $name (the published $name is not the file that SHA256SUMS names: its checksum is another)"
      differ=$((differ + 1))
      continue
    fi
    if [[ -f "$rebuild/$name" && "$(sha256sum <"$rebuild/$name")" == "$sum  -" ]]; then
      echo "same $name"
      same=$((same + 1))
      continue
    fi
    differ=$((differ + 1))
    if [[ ! -f "$published/$name" ]]; then
      echo "differs $name (with the published $name in ${published##*/}/ too, a report says how)"
    elif [[ ! -f "$rebuild/$name" ]]; then
      echo "differs $name (the rebuild made none)"
    elif [[ $name == *.deb || $name == *.tar.gz || $name == *.zip ]] && ! why=$("$top/tools/unpack" --list "$published/$name" 2>&1 >/dev/null); then
      echo "differs $name (no report: the published one does not unpack safely: $why)"
    else
      diffoscope --no-progress --text "$rebuild/$name.diffoscope.txt" --html "$rebuild/$name.diffoscope.html" \
        "$published/$name" "$rebuild/$name" >/dev/null 2>&1 || true
      if [[ -n "$kept" ]]; then
        echo "differs $name (diffoscope's report: $kept/$name.diffoscope.txt)"
      else
        echo "differs $name (the first lines of diffoscope's report:)"
        head -n 20 "$rebuild/$name.diffoscope.txt" | sed 's/^/    /'
      fi
    fi
  done <"$sums"
  echo "release: the verdict: $same the same, $differ differ"
  ((differ == 0))
}
