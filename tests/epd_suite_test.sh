#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/epd-suite.py with the real engine: a mate in one it must find, a
# move it must avoid, the standard notation's forms (castling, a capture
# with the file, a promotion), and a line that is not a position.
set -uo pipefail
engine=$1
script="$(dirname "$0")/../scripts/epd-suite.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/suite.epd" <<'SUITE'
6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - bm Rd8#; id "mate in one";
6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - am Rd2; id "a move to avoid";
4k3/1P6/8/8/8/8/8/4K3 w - - bm b8=Q+; id "a promotion";
r3k3/8/8/8/8/8/8/R3K2R w KQq - bm Rxa8+; id "a capture";
not a position
SUITE
out=$(python3 "$script" --engine "$engine" --dir "$work" --movetime 200 --jobs 2 "$work/suite.epd")
status=$?
echo "$out"
[ $status -eq 0 ] && [ "$(echo "$out" | tail -1)" = "solved 4 of 4" ] || exit 1
# A position it fails is named, with the move played.
printf '6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - bm Kf1; id "wrong";\n' > "$work/wrong.epd"
out=$(python3 "$script" --engine "$engine" --dir "$work" --movetime 100 "$work/wrong.epd")
echo "$out"
echo "$out" | grep -q '^wrong: played d1d8, wanted Kf1$' && [ "$(echo "$out" | tail -1)" = "solved 0 of 1" ] || exit 1
# An engine that cannot start is an error, status 2.
python3 "$script" --engine /nonexistent/engine --movetime 100 "$work/wrong.epd" >/dev/null 2>&1
[ $? -eq 2 ] || exit 1
