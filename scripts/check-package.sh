#!/bin/bash
# Builds the Debian package from an optimised build, installs it with apt-get
# as a user would, checks what it put where and that the installed engine
# reads the installed data, then removes it and checks that nothing is left.
# Needs root: meant for CI's throwaway machine.
#
# Usage: scripts/check-package.sh [build folder, default build]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

rm -f "$build"/quorvel_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/quorvel_*.deb)
dpkg-deb -f "$deb" Depends | grep -q 'liballegro4\.4' || { echo "the package does not depend on the Allegro 4 runtime"; exit 1; }
if dpkg-deb -f "$deb" Depends | grep -q -- '-dev'; then echo "the package depends on a -dev package"; exit 1; fi

# Manual pages and documents are in the package; a minimal machine may be
# set to leave them out when installing (dpkg's path-exclude).
contents=$(dpkg-deb -c "$deb")
for f in man/man6/quorvel.6.gz man/man6/quorvel-uci.6.gz man/man6/quorvel-book.6.gz doc/quorvel/copyright \
         doc/quorvel/changelog.gz; do
  grep -q " \./usr/share/$f\$" <<<"$contents" || { echo "the package lacks /usr/share/$f"; exit 1; }
done

DEBIAN_FRONTEND=noninteractive apt-get install -y "./$deb" >/dev/null
listed=$(dpkg -L quorvel)
for f in /usr/games/quorvel /usr/games/quorvel-uci /usr/games/quorvel-book \
         /usr/share/games/quorvel/cpieces.dat /usr/share/games/quorvel/search.par /usr/share/games/quorvel/open_bk.dat \
         /usr/share/applications/quorvel.desktop /usr/share/metainfo/quorvel.metainfo.xml \
         /usr/share/icons/hicolor/48x48/apps/quorvel.png; do
  grep -qx "$f" <<<"$listed" || { echo "dpkg -L quorvel does not list $f"; exit 1; }
  [ -e "$f" ] || { echo "$f is not installed"; exit 1; }
done
said=$(cd /tmp && (printf 'uci\n'; sleep 1; echo quit) | /usr/games/quorvel-uci)
grep -qx 'info string open_bk.dat read from /usr/share/games/quorvel/open_bk.dat' <<<"$said" ||
  { echo "the installed engine does not read the installed book: $said"; exit 1; }

DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y quorvel >/dev/null
for f in /usr/games/quorvel /usr/share/games/quorvel /usr/share/applications/quorvel.desktop; do
  [ ! -e "$f" ] || { echo "$f is left after removal"; exit 1; }
done
echo "package $(basename "$deb"): installed, checked and removed"
