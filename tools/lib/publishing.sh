# shellcheck shell=bash
# Publishing a finished release, all or nothing, and its checksums. tools/release and
# tools/libexec/release-rebuild source this, after tools/lib/supervision.sh.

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
