#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and runs the programs from there: every
# installed file is where the desktop, man and the program look for it.
set -euo pipefail
build=$1
page=$2
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT

DESTDIR="$dest" cmake --install "$build" --prefix /usr >/dev/null
root="$dest/usr"
for file in \
  bin/vantorel bin/vantorel-cli bin/vantorel-site \
  share/vantorel/pic/ad.jpg \
  share/applications/org.vantorel.Vantorel.desktop \
  share/metainfo/org.vantorel.Vantorel.metainfo.xml \
  share/icons/hicolor/48x48/apps/org.vantorel.Vantorel.png \
  share/icons/hicolor/128x128/apps/org.vantorel.Vantorel.png \
  share/icons/hicolor/256x256/apps/org.vantorel.Vantorel.png \
  share/icons/hicolor/scalable/apps/org.vantorel.Vantorel.svg \
  share/man/man1/vantorel.1.gz share/man/man1/vantorel-cli.1.gz share/man/man1/vantorel-site.1.gz \
  lib/systemd/user/vantorel-site.socket lib/systemd/user/vantorel-site.service \
  share/doc/vantorel/examples/vantorel-seeds-job.yaml \
  share/vantorel/vantorel-crawl-seed share/vantorel/vantorel-crawl-seeds; do
  [ -s "$root/$file" ] || { echo "missing: $file" >&2; exit 1; }
done
for size in 48 128 256; do
  file "$root/share/icons/hicolor/${size}x${size}/apps/org.vantorel.Vantorel.png" |
    grep -q "PNG image data, $size x $size" || { echo "icon $size is not ${size}px" >&2; exit 1; }
done
# The site's socket is enabled for every user: its link in sockets.target.wants leads to it.
wants="$root/lib/systemd/user/sockets.target.wants/vantorel-site.socket"
[ "$(readlink "$wants")" = ../vantorel-site.socket ] && [ -s "$wants" ] ||
  { echo "the site's socket is not enabled for every user" >&2; exit 1; }
zcat "$root/share/man/man1/vantorel-cli.1.gz" | grep -q '^\.TH "vantorel-cli" "1"'

[ "$("$root/bin/vantorel-cli" --version)" = "vantorel-cli 1.0" ]
[ "$("$root/bin/vantorel-site" --version)" = "vantorel-site 1.0" ]
[ "$("$root/bin/vantorel" --version)" = "vantorel 1.0" ]
"$root/bin/vantorel-site" --help | grep -q -- '--listen HOST:PORT'
# The crawl is a module the installed program finds from where it stands.
"$root/bin/vantorel-cli" crawl --help | grep -q -- '--seed TEXT'
out=$("$root/bin/vantorel-cli" read-page "$page")
expected=$(printf 'count\tset\t1234\nkw\t工具箱\nkw\t工具书')
[ "$out" = "$expected" ] || { printf 'read-page gave:\n%s\n' "$out" >&2; exit 1; }
echo "installed and ran from $dest"
