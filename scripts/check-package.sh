#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian source and binary packages as Debian builds them
# (dpkg-buildpackage with debian/, from a copy of the source that holds no
# build folder), checks them with lintian and hardening-check, installs it with apt-get as a user
# would, checks what it put where and that the installed engine reads the
# installed data; upgrades it to a package whose shipped parameters changed
# and checks that an ordinary user's untouched copy follows while an edited
# one stays (the game run in a virtual X server); then purges it and checks
# that nothing is left. Given a configured build folder, it also makes that
# build's CPack package and checks that it holds the same files.
# Needs root: meant for CI's throwaway machine.
#
# Usage: scripts/check-package.sh [build folder for the CPack check]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-}
jobs=$(bash scripts/cores.sh)
version=$(dpkg-parsechangelog -S Version)

work=$(mktemp -d /tmp/quorvel_package_XXXXXX)
server=0
cleanup() {
  [ "$server" -gt 0 ] && kill "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "check-package: $*" >&2
  exit 1
}

# ---- The package, built from the source alone. ----
src=$work/quorvel-$version
mkdir "$src"
# The files git tracks, as the working tree has them (in a clean clone, the
# commit's): no build folder, no stray output of a test run.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z | tar --null -T - -c | tar -x -C "$src"
else
  tar -c --exclude='./build*' . | tar -x -C "$src"
fi
# Source and binary: lintian then checks the source package too.
(cd "$src" && dpkg-buildpackage -us -uc -j"$jobs") >"$work/build.log" 2>&1 ||
  { tail -40 "$work/build.log"; fail "dpkg-buildpackage failed"; }
deb=$(ls "$work"/quorvel_"$version"_*.deb)
changes=$(ls "$work"/quorvel_"$version"_*.changes)

# lintian: no tag at all, down to the pedantic ones.
lintian --pedantic -I -E --fail-on error,warning,info,pedantic "$changes" "$deb" 2>&1 |
  grep -v '^running with root privileges' || true
lintian --pedantic -I -E --fail-on error,warning,info,pedantic "$changes" "$deb" >/dev/null 2>&1 ||
  fail "lintian reports tags"

dpkg-deb -f "$deb" Depends | grep -q 'liballegro4\.4' || fail "the package does not depend on the Allegro 4 runtime"
if dpkg-deb -f "$deb" Depends | grep -q -- '-dev'; then fail "the package depends on a -dev package"; fi
dpkg-deb -f "$deb" Suggests | grep -qx 'polyglot, xboard | pychess' || fail "the package does not suggest xboard and polyglot"
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in man/man6/quorvel.6.gz man/man6/quorvel-uci.6.gz man/man6/quorvel-book.6.gz doc/quorvel/copyright \
         doc/quorvel/changelog.gz doc/quorvel/README.md.gz; do
  grep -qx "\./usr/share/$f" <<<"$contents" || fail "the package lacks /usr/share/$f"
done

# ---- Installed. ----
DEBIAN_FRONTEND=noninteractive apt-get install -y "$deb" >/dev/null
listed=$(dpkg -L quorvel)
for f in /usr/games/quorvel /usr/games/quorvel-uci /usr/games/quorvel-book \
         /usr/share/games/quorvel/cpieces.dat /usr/share/games/quorvel/search.par /usr/share/games/quorvel/open_bk.dat \
         /usr/share/applications/quorvel.desktop /usr/share/metainfo/org.example.quorvel.metainfo.xml \
         /usr/share/icons/hicolor/48x48/apps/quorvel.png /usr/share/games/plugins/uci/quorvel-uci.eng; do
  grep -qx "$f" <<<"$listed" || fail "dpkg -L quorvel does not list $f"
  [ -e "$f" ] || fail "$f is not installed"
done
# Debian 12's C library start files carry no control-flow (IBT/SHSTK)
# marks, so the linker gives no program built on it that mark: that one
# check is left out; every other one must pass.
hardening-check --nocfprotection /usr/games/quorvel /usr/games/quorvel-uci /usr/games/quorvel-book >"$work/hardening" ||
  { cat "$work/hardening"; fail "hardening-check fails"; }
appstreamcli validate --pedantic --no-net /usr/share/metainfo/org.example.quorvel.metainfo.xml >"$work/appstream" 2>&1 ||
  { cat "$work/appstream"; fail "the AppStream data is not valid"; }
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate /usr/share/applications/quorvel.desktop || fail "the desktop entry is not valid"
fi
cmp -s packaging/quorvel-uci.eng /usr/share/games/plugins/uci/quorvel-uci.eng &&
  [ "$(sed -n 2p /usr/share/games/plugins/uci/quorvel-uci.eng)" = "quorvel-uci" ] ||
  fail "the XBoard plugin file is not the shipped one or does not name the engine"
said=$(cd /tmp && printf 'uci\nquit\n' | /usr/games/quorvel-uci)
grep -qx 'info string open_bk.dat read from /usr/share/games/quorvel/open_bk.dat' <<<"$said" ||
  fail "the installed engine does not read the installed book: $said"

# ---- An upgrade that ships new parameters, met by an ordinary user. ----
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
  id -u quorvel-check >/dev/null 2>&1 || useradd --create-home quorvel-check
  home=$(getent passwd quorvel-check | cut -d: -f6)
  user=$home/.local/share/quorvel
  # The server takes a free display number itself and writes it once it
  # takes clients; -noreset keeps it up between the games.
  Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
  server=$!
  for _ in $(seq 300); do grep -q '^[0-9]' "$work/display" && break; sleep 0.1; done
  n=$(head -1 "$work/display")
  # Starts the game as the user from the home folder and ends it once it
  # reads its input (it has set up its folder by then).
  play_once() {
    (cd "$home" && runuser -u quorvel-check -- env DISPLAY=":$n" HOME="$home" /usr/games/quorvel scale 1 \
       >"$work/game.log" 2>&1) &
    local game=$!
    local window=
    for _ in $(seq 300); do
      window=$(env DISPLAY=":$n" xdotool search --onlyvisible --name '^Quorvel$' 2>/dev/null | head -1) &&
        [ -n "$window" ] && break
      sleep 0.1
    done
    [ -n "$window" ] || fail "the installed game shows no window: $(cat "$work/game.log")"
    for _ in $(seq 50); do
      kill -0 "$game" 2>/dev/null || break
      env DISPLAY=":$n" xdotool windowfocus "$window" type --delay 40 quit 2>/dev/null || true
      env DISPLAY=":$n" xdotool key Return 2>/dev/null || true
      sleep 0.5
    done
    wait "$game" || fail "the game ended badly: $(cat "$work/game.log")"
  }
  play_once
  cmp -s /usr/share/games/quorvel/search.par "$user/search.par" || fail "the game did not copy search.par into $user"
  # The user edits the parameters and leaves the book alone.
  runuser -u quorvel-check -- sh -c "printf '# my own weights\\n' >>'$user/search.par'"
  cp "$user/search.par" "$work/edited.par"

  # The same package with other shipped files (the book one record of 92
  # bytes shorter, the parameters another valid file) and a higher version.
  dpkg-deb -R "$deb" "$work/next"
  shipped=$work/next/usr/share/games/quorvel
  cp "$shipped/search-default.par" "$shipped/search.par"
  head -c -92 "$shipped/open_bk.dat" >"$work/book" && cp "$work/book" "$shipped/open_bk.dat"
  sed -i "s/^Version: .*/Version: $version+upgrade1/" "$work/next/DEBIAN/control"
  (cd "$work/next" && find usr -type f -exec md5sum {} + >DEBIAN/md5sums)
  dpkg-deb --build --root-owner-group "$work/next" "$work/next.deb" >/dev/null
  DEBIAN_FRONTEND=noninteractive apt-get install -y "$work/next.deb" >/dev/null
  play_once
  cmp -s /usr/share/games/quorvel/open_bk.dat "$user/open_bk.dat" ||
    fail "the untouched per-user open_bk.dat did not follow the upgrade"
  cmp -s "$work/edited.par" "$user/search.par" || fail "the upgrade replaced the user's own search.par"
  said=$(cd "$home" && printf 'uci\nquit\n' | runuser -u quorvel-check -- env HOME="$home" /usr/games/quorvel-uci)
  for f in search.par open_bk.dat; do
    grep -qx "info string $f read from $user/$f" <<<"$said" || fail "the engine does not read the per-user $f: $said"
  done
  kill "$server" 2>/dev/null
  server=0
  userdel --remove quorvel-check 2>/dev/null || true
else
  echo "Xvfb and xdotool are needed for the upgrade check: it is skipped"
fi

# ---- Purged. ----
DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y quorvel >/dev/null
for f in /usr/games/quorvel /usr/share/games/quorvel /usr/share/applications/quorvel.desktop \
         /usr/share/games/plugins/uci/quorvel-uci.eng /usr/share/doc/quorvel; do
  [ ! -e "$f" ] || fail "$f is left after removal"
done

# ---- The CPack package of a build holds the same files. ----
if [ -n "$build" ]; then
  rm -f "$build"/quorvel_*.deb
  (cd "$build" && cpack -G DEB) >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack failed"; }
  cpack_deb=$(ls "$build"/quorvel_*.deb)
  # dh compresses the README; CPack ships it as it is.
  list() { dpkg-deb -c "$1" | awk '{print $6}' | sed -e 's#README\.md\.gz$#README.md#' -e '\#^\./$#d' | sort; }
  diff <(list "$deb") <(list "$cpack_deb") >"$work/lists" ||
    { cat "$work/lists"; fail "the CPack package and the Debian package hold different files"; }
  dpkg-deb -f "$cpack_deb" Depends | grep -q 'liballegro4\.4' || fail "the CPack package does not depend on Allegro 4"
fi
echo "package $(basename "$deb"): built, checked by lintian and hardening-check, installed, upgraded and purged"
