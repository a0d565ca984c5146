#!/usr/bin/env bash
# Downloads the Debian source packages the Windows build cross-compiles, with
# a private apt configuration: the system's own sources, read as deb-src too.
# The system's apt configuration is never changed.
# Usage: fetch-sources.sh WORK_DIR PACKAGE...
set -euo pipefail
work=$(realpath -m "$1")
shift
conf="$work/apt"
mkdir -p "$conf/sources.list.d" "$conf/lists/partial" "$work/sources"
for file in /etc/apt/sources.list.d/*.sources; do
  [ -e "$file" ] || continue
  sed -E 's/^Types:.*/Types: deb deb-src/' "$file" > "$conf/sources.list.d/$(basename "$file")"
done
if [ -s /etc/apt/sources.list ]; then
  grep -E '^deb ' /etc/apt/sources.list | sed -E 's/^deb /deb-src /' > "$conf/sources.list.d/system-src.list" || true
fi
apt_private=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$conf/sources.list.d"
             -o "Dir::State::Lists=$conf/lists" -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=)
if [ ! -e "$conf/updated" ]; then
  apt-get "${apt_private[@]}" update -qq
  touch "$conf/updated"
fi
cd "$work/sources"
for package in "$@"; do
  [ -e ".$package.done" ] && continue
  # Root downloads outside apt's sandbox user, who cannot write here.
  apt-get "${apt_private[@]}" -o APT::Sandbox::User=root source -qq --download-only "$package"
  for dsc in "$package"_*.dsc; do
    [ -e "$dsc" ] || continue
    dpkg-source --no-check -x "$dsc" >/dev/null
  done
  touch ".$package.done"
done
