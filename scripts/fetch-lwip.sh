#!/usr/bin/env bash
# Unpacks Debian's lwIP source (the release Debian ships as liblwip-dev, with
# Debian's patches applied, then ours from src/netstack/lwip_port) into
# .deps/lwip, where the build compiles it with our own options. Fetched through apt, which checks it against the signed
# archive index. Idempotent: does nothing when that release is unpacked.
set -euo pipefail
cd "$(dirname "$0")/.."

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
dest=.deps/lwip
list=/etc/apt/sources.list.d/qv-deb-src.sources

# apt only lists source packages from deb-src entries; add one for this suite.
if ! apt-cache showsrc lwip >/dev/null 2>&1 || [ -z "$(apt-cache showsrc lwip 2>/dev/null)" ]; then
  . /etc/os-release
  $SUDO tee "$list" >/dev/null <<SRC
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: ${VERSION_CODENAME}
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  $SUDO apt-get update -q -o Dir::Etc::sourcelist="$list" -o Dir::Etc::sourceparts=- -o APT::Get::List-Cleanup=0
fi

version=$(apt-cache policy liblwip-dev | awk '/Candidate:/ { print $2 }')
if [ -z "$version" ] || [ "$version" = "(none)" ]; then
  echo "fetch-lwip: apt knows no liblwip-dev release" >&2
  exit 1
fi
# Our own changes to the source, applied after Debian's, in byte order of
# their names (the build checks the stamp with the same order).
patches=($(printf '%s\n' src/netstack/lwip_port/*.patch | LC_ALL=C sort))
stamp="$version $(cat "${patches[@]}" | sha256sum | cut -d' ' -f1)"
if [ -f "$dest/.qv-version" ] && [ "$(cat "$dest/.qv-version")" = "$stamp" ]; then
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# apt-get source warns that it cannot drop to the _apt user in a root-owned
# directory; the download is still checked against the signed index.
chmod 755 "$work"
(cd "$work" && apt-get source -q "lwip=$version" >/dev/null 2>"$work/log") || {
  cat "$work/log" >&2
  exit 1
}
src=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'lwip-*' | head -n1)
if [ ! -f "$src/src/Filelists.cmake" ] || [ ! -f "$src/port/sys_arch.c" ]; then
  echo "fetch-lwip: unexpected layout of the lwIP source package $version" >&2
  exit 1
fi
# The TCP sources come with CRLF line ends; ours are patched as plain text.
sed -i 's/\r$//' "$src"/src/core/*.c "$src"/src/core/ipv4/*.c "$src"/src/core/ipv6/*.c "$src"/src/include/lwip/*.h "$src"/src/include/lwip/priv/*.h
for p in "${patches[@]}"; do
  patch -s -p1 -d "$src" < "$p"
done
rm -rf "$dest.new"
mkdir -p .deps
mv "$src" "$dest.new"
echo "$stamp" > "$dest.new/.qv-version"
rm -rf "$dest"
mv "$dest.new" "$dest"
echo "fetch-lwip: lwIP $version in $dest"
