#!/usr/bin/env bash
# Builds the Debian package with CPack and checks it with lintian: no error, its dependencies
# computed from the binaries, the launcher, icons, picture and manual pages inside.
set -euo pipefail
build=$1
cpack=$2
lintian=$3
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

"$cpack" -G DEB -B "$out" --config "$build/CPackConfig.cmake" >/dev/null
deb=$(ls "$out"/vantorel_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libqt6widgets6 libcurl4 libsodium23 libsqlite3-0; do
  [[ "$depends" == *"$lib"* ]] || { echo "Depends lacks $lib: $depends" >&2; exit 1; }
done
contents=$(dpkg-deb -c "$deb")
for file in ./usr/bin/vantorel ./usr/share/applications/org.vantorel.Vantorel.desktop \
  ./usr/share/icons/hicolor/256x256/apps/org.vantorel.Vantorel.png \
  ./usr/share/vantorel/pic/ad.jpg ./usr/share/man/man1/vantorel-cli.1.gz \
  ./usr/lib/systemd/user/vantorel-site.socket ./usr/lib/systemd/user/vantorel-site.service; do
  grep -q " $file\$" <<<"$contents" || { echo "not in the package: $file" >&2; exit 1; }
done
grep -q " ./usr/lib/systemd/user/sockets.target.wants/vantorel-site.socket -> ../vantorel-site.socket\$" \
  <<<"$contents" || { echo "the site's socket is not enabled for every user" >&2; exit 1; }
# Errors fail; warnings are shown.
"$lintian" --fail-on error --tag-display-limit 0 "$deb"
echo "built and checked $(basename "$deb"), Depends: $depends"
