#!/usr/bin/env bash
# Builds the Debian package of the console:
#   bash scripts/package-deb.sh [OUTPUT_DIR]        (default: build/deb)
# It builds quorvantis-desktop in build/ first and takes it with the window
# library beside it; with QV_BIN_DIR set it takes the programs of that
# build directory as they are. Prints the path of the package.
#
# Layout: the program and the window library it loads live in
# /usr/lib/quorvantis-console (the program finds the library beside its own
# file), /usr/bin/quorvantis-desktop links to the program; a desktop entry,
# the icon as SVG and PNG, a manual page, the copyright file with the
# licences of what the package carries and lintian's overrides (each with
# its reason in packaging/deb). The dependencies are computed from
# the program and the library by dpkg-shlibdeps.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${QV_BIN_DIR:-}" ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  ninja -C build quorvantis-desktop >&2
fi
bin=${QV_BIN_DIR:-build}
out=${1:-build/deb}
pkg=quorvantis-console
lib=usr/lib/$pkg
webview=libwebview.so.0.12
for f in "$bin/quorvantis-desktop" "$bin/$webview"; do
  [ -f "$f" ] || { echo "package-deb: $f is missing; build quorvantis-desktop first" >&2; exit 1; }
done
version=$(sed -n 's/.*kVersion = "v\{0,1\}\([0-9][^"]*\)".*/\1/p' src/desktop/serve_cmd.h)
[ -n "$version" ] || { echo "package-deb: no version in src/desktop/serve_cmd.h" >&2; exit 1; }
arch=$(dpkg --print-architecture)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
umask 022

install -d "$root/usr/bin" "$root/$lib" "$root/usr/share/applications" "$root/usr/share/man/man1" \
  "$root/usr/share/doc/$pkg" "$root/usr/share/icons/hicolor/scalable/apps" "$root/DEBIAN"
install -m 0755 "$bin/quorvantis-desktop" "$root/$lib/quorvantis-desktop"
install -m 0644 "$bin/$webview" "$root/$lib/$webview"
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$root/$lib/quorvantis-desktop"
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$root/$lib/$webview"
ln -s "../lib/$pkg/quorvantis-desktop" "$root/usr/bin/quorvantis-desktop"

install -m 0644 packaging/deb/quorvantis-desktop.desktop "$root/usr/share/applications/"
install -d "$root/usr/share/lintian/overrides"
install -m 0644 packaging/deb/$pkg.lintian-overrides "$root/usr/share/lintian/overrides/$pkg"
gzip -9n < packaging/deb/quorvantis-desktop.1 > "$root/usr/share/man/man1/quorvantis-desktop.1.gz"

# The product's icon, as drawn for the pages, and rendered at the usual sizes.
icon=web/dashboard/favicon.svg
install -m 0644 "$icon" "$root/usr/share/icons/hicolor/scalable/apps/$pkg.svg"
for size in 16 24 32 48 64 128 256; do
  dir=$root/usr/share/icons/hicolor/${size}x${size}/apps
  install -d "$dir"
  rsvg-convert -w "$size" -h "$size" -o "$dir/$pkg.png" "$icon"
  chmod 0644 "$dir/$pkg.png"
done

# The copyright file, with the licence texts of the window library, of the
# font the pages carry and of the TCP/IP stack compiled into the program.
indent() { sed -e 's/[[:space:]]*$//' -e 's/^$/./' -e 's/^/ /' "$1"; }
json_version() { sed -n 's/^ *"version": *"\([^"]*\)".*/\1/p' "$1" | head -1; }
{
  cat <<COPYRIGHT
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: $pkg
Upstream-Contact: Vellamor <packages@quorvantis.com>
Source: https://quorvantis.com

Files: *
Copyright: Vellamor
License: proprietary
 All rights reserved.

Files: $lib/$webview
Copyright: 2017 Serge Zaitsev
           2022 Steffen André Langnes
           2024 Aritra Karak
Comment: The webview library (webview 0.12) as built in the npm package
 webview-bun $(json_version node_modules/webview-bun/package.json).
License: MIT
COPYRIGHT
  indent node_modules/webview-bun/LICENSE
  cat <<COPYRIGHT

Files: $lib/quorvantis-desktop
Copyright: 2019 The Recursive Project Authors (github.com/arrowtype/recursive)
           2001-2004 Swedish Institute of Computer Science
Comment: The pages the program serves carry the Recursive typeface, from the
 npm package @fontsource-variable/recursive
 $(json_version node_modules/@fontsource-variable/recursive/package.json).
 The program carries the lwIP TCP/IP stack, compiled from Debian's source
 package lwip $(cut -d' ' -f1 .deps/lwip/.qv-version) with options and changes of our own.
License: OFL-1.1 and BSD-3-Clause

License: OFL-1.1
COPYRIGHT
  indent node_modules/@fontsource-variable/recursive/LICENSE
  cat <<COPYRIGHT

License: BSD-3-Clause
COPYRIGHT
  indent .deps/lwip/COPYING
} > "$root/usr/share/doc/$pkg/copyright"

# A native package: its changelog is the Debian one.
date=$(date -R -u -d "@${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}")
cat > "$work/changelog" <<CHANGELOG
$pkg ($version) stable; urgency=medium

  * Release $version.

 -- Vellamor <packages@quorvantis.com>  $date
CHANGELOG
gzip -9n < "$work/changelog" > "$root/usr/share/doc/$pkg/changelog.gz"

# Dependencies from what the program and the library link (dpkg-shlibdeps
# wants a debian/control in the directory it runs in).
mkdir -p "$work/debian"
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$pkg" "$pkg" > "$work/debian/control"
depends=$(cd "$work" && dpkg-shlibdeps -O -l"$root/$lib" "root/$lib/quorvantis-desktop" "root/$lib/$webview" 2>/dev/null |
  sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "package-deb: dpkg-shlibdeps found no dependencies" >&2; exit 1; }
size=$(du -k -s --exclude=DEBIAN "$root" | cut -f1)

cat > "$root/DEBIAN/control" <<CONTROL
Package: $pkg
Version: $version
Architecture: $arch
Maintainer: Vellamor <packages@quorvantis.com>
Installed-Size: $size
Depends: $depends
Section: database
Priority: optional
Homepage: https://quorvantis.com
Description: desktop console for a fleet of MariaDB servers
 The Quorvantis Console watches and operates a fleet of MariaDB servers, each
 running the Quorvantis agent: it pairs with agents by one-time codes, reaches
 each of them through its own userspace WireGuard tunnel (or through other
 agents acting as relays) with mutual TLS, shows the whole fleet in one
 overview, pairs servers for replication and serves each server's dashboard.
CONTROL
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) > "$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

mkdir -p "$out"
deb=$out/${pkg}_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
