#!/usr/bin/env bash
# Installs the build into an empty prefix and checks what a user gets: the three
# programs and how they are hardened, the README's figures of their size, their
# manual pages, the licence, the sample data sets, what the program says in an
# empty folder, a first session started from a sample set copied into an empty
# folder, the monthly routine with the source tree out of reach, and the commands
# of the data folder's README. Then builds the Debian package, checks its file
# list, has lintian check it (where lintian is installed; CI=true requires it) and
# installs it into a throwaway root.
#   tests/install/check_install.sh BUILD-FOLDER SOURCE-FOLDER
# Exits 77 (skipped) after the install checks where cpack or dpkg is missing.
set -euo pipefail
build=$(cd "$1" && pwd)
source_tree=$(cd "$2" && pwd)
# The sanitizer build goes without the hardening flags and its programs are larger.
sanitized=$(grep -qx 'OXBY_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" && echo yes || echo no)
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

programs=(oxby oxby-import oxby-backtest)
sets=(1963-1989 2001-2025 2001-2026)
newest=2001-2026
files=(SP500 PRIME TBILL TBOND CPI UNEMP SPDIVM SPPEM ISTYR)
expected=()
for p in "${programs[@]}"; do expected+=("bin/$p" "share/man/man1/$p.1.gz"); done
expected+=(share/doc/oxby/changelog.gz share/doc/oxby/copyright)
for s in "${sets[@]}"; do for f in "${files[@]}"; do expected+=("share/oxby/data/$s/$f"); done; done

check_tree() {  # ROOT: every expected file is under ROOT
  for f in "${expected[@]}"; do [ -f "$1/$f" ] || fail "$1/$f is missing"; done
  for p in "${programs[@]}"; do [ -x "$1/bin/$p" ] || fail "$1/bin/$p is not executable"; done
}

# The install into an empty prefix.
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
check_tree "$prefix"
# The README's sizes of oxby-backtest, stripped and not, are those of the default
# build (RelWithDebInfo, without the sanitizers), within a fifth.
if grep -Eqx 'CMAKE_BUILD_TYPE:STRING=(RelWithDebInfo)?' "$build/CMakeCache.txt" && [ "$sanitized" = no ]; then
  stripped="$work/stripped"
  cmake --install "$build" --prefix "$stripped" --strip >/dev/null
  sizes=$(sed -n 's/.*`oxby-backtest` is then about \([0-9.]*\) MB instead of \([0-9.]*\) MB.*/\1 \2/p' \
            "$source_tree/README.md")
  [ -n "$sizes" ] || fail "the README gives no size of oxby-backtest"
  read -r said_stripped said_full <<<"$sizes"
  within_a_fifth() {  # SAID-MB BYTES
    awk -v said="$1" -v bytes="$2" 'BEGIN { mb = bytes / 1e6; exit !(mb >= 0.8 * said && mb <= 1.2 * said) }'
  }
  within_a_fifth "$said_stripped" "$(stat -c %s "$stripped/bin/oxby-backtest")" \
    || fail "the README says $said_stripped MB stripped; oxby-backtest is $(stat -c %s "$stripped/bin/oxby-backtest") bytes"
  within_a_fifth "$said_full" "$(stat -c %s "$prefix/bin/oxby-backtest")" \
    || fail "the README says $said_full MB unstripped; oxby-backtest is $(stat -c %s "$prefix/bin/oxby-backtest") bytes"
fi

# The lintian overrides are the package's alone.
[ ! -e "$prefix/share/lintian" ] || fail "the install into a prefix holds share/lintian, which only the package needs"

# Each program built as a distribution builds its own: position-independent, its
# relocations read-only and resolved at the start, stack guards in the program's
# own functions, and (on x86) its functions marked as branch targets for the
# processor's checks. The symbols of the unstripped install show them. (The
# sanitizer build goes without them.)
for p in "${programs[@]}"; do
  [ "$sanitized" = no ] || break
  bin="$prefix/bin/$p"
  readelf -hW "$bin" | grep -q 'Type: *DYN' || fail "$p is not position-independent"
  readelf -lW "$bin" | grep -q GNU_RELRO || fail "$p has no read-only relocations (RELRO)"
  readelf -dW "$bin" | grep -q 'FLAGS.*BIND_NOW' || fail "$p is not linked with -z now"
  code=$(objdump -d -C --no-show-raw-insn "$bin")
  guarded=$(awk '/^[0-9a-f]+ <.*>:$/ {f = $0} /call.*<__stack_chk_fail/ && f ~ /oxby::/ {n++} END {print n + 0}' <<<"$code")
  [ "$guarded" -gt 0 ] || fail "$p: no function of the program checks a stack guard (-fstack-protector-strong)"
  if readelf -hW "$bin" | grep -q 'Machine: *Advanced Micro Devices X86-64'; then
    awk '/^[0-9a-f]+ <main>:$/ {getline; print $2; exit}' <<<"$code" | grep -qx endbr64 \
      || fail "$p: main is not marked as a branch target (-fcf-protection)"
  fi
done
for p in "${programs[@]}"; do
  "$prefix/bin/$p" --help >/dev/null || fail "$p --help did not exit 0"
  page="$prefix/share/man/man1/$p.1.gz"
  text=$(MANWIDTH=80 man -l --warnings "$page" 2>"$work/man-warnings")
  [ ! -s "$work/man-warnings" ] || fail "$page: $(cat "$work/man-warnings")"
  for heading in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES; do
    grep -q "^$heading" <<<"$text" || fail "$page has no $heading"
  done
  # The footer: date, version and title shelf alike on every page.
  zcat "$page" | sed -n '1s/^\.TH [^ ]* 1 //p' >>"$work/footers"
done
[ "$(sort -u "$work/footers" | wc -l)" = 1 ] || fail "the manual pages' footers differ: $(cat "$work/footers")"

# The licence: the code under the Expat licence of LICENSE, word for word, and each
# source of the data files under its own terms.
copyright="$prefix/share/doc/oxby/copyright"
awk '/^Files: \*$/ {getline; getline; print; exit}' "$copyright" | grep -qx "License: Expat" \
  || fail "the copyright file does not give the code the Expat licence"
awk -v RS= '/^License: Expat\n/' "$copyright" | sed '1d; s/^ //; s/^\.$//' >"$work/expat"
sed -n '/^Permission is hereby granted/,/^SOFTWARE\.$/p' "$source_tree/LICENSE" | diff - "$work/expat" >/dev/null \
  || fail "the Expat text of the copyright file is not that of LICENSE"
for license in public-domain SP500-closes Shiller-data; do
  grep -qx "License: $license" "$copyright" || fail "the copyright file does not give the terms $license"
done
grep -q "^ERRORS" <(MANWIDTH=80 man -l "$prefix/share/man/man1/oxby.1.gz") || fail "man oxby has no ERRORS"
[ "$("$prefix/bin/oxby" --version)" = "oxby 1.0.0" ] || fail "oxby --version"
"$prefix/bin/oxby" --help | grep -qF "cp $prefix/share/oxby/data/$newest/* ." \
  || fail "oxby --help does not name the newest installed sample set"

# An empty folder: the program ends with its report, says on standard error how to
# start from the newest sample set, and that advice works as it stands.
mkdir "$work/empty"
(cd "$work/empty" && printf '\r1\r' | "$prefix/bin/oxby" >/dev/null 2>"$work/advice") && fail "oxby in an empty folder exited 0"
grep -qF "the folder $work/empty holds none of the nine data files" "$work/advice" || fail "no advice: $(cat "$work/advice")"
advised=$(sed -n 's/.*newest sample set: //p' "$work/advice")
[ "$advised" = "cp $prefix/share/oxby/data/$newest/* ." ] || fail "the advice says: $advised"
(cd "$work/empty" && eval "$advised" && printf '\r1\r7\r' | "$prefix/bin/oxby" >/dev/null) || fail "the advised copy does not start"

# A first session as the manual page tells it: a sample set in an empty folder,
# the forecast copied to a file.
mkdir "$work/first"
cp "$prefix/share/oxby/data/$newest/"* "$work/first/"
(cd "$work/first" && printf '\r6\rreport.txt\r2\r7\r' | "$prefix/bin/oxby" >/dev/null) || fail "the first session"
grep -q "ECONOMETRIC MODELS" "$work/first/report.txt" || fail "the first session copied no forecast"

# The monthly routine as oxby-import --help and its manual page give it, from a
# copy of the prefix whose data is read-only, as under /usr/share, and a home of
# its own: nothing of the source or build tree is in reach. The installed table's
# P/E ends in March 2026, so the first update adds nothing and says so; a newer
# stock-market sheet with April and May earnings, saved in the downloads folder,
# brings the folder to May, where the prime rate ends.
moved="$work/moved"
cp -a "$prefix" "$moved"
chmod -R a-w "$moved/share/oxby"
import="$moved/bin/oxby-import"
source="$moved/share/oxby/data/source"
"$import" --help | grep -qF "oxby-import table $source/us-monthly.sources" \
  || fail "oxby-import --help does not name the installed sources file"
"$moved/bin/oxby" --help | grep -qF "oxby-import table $source/us-monthly.sources" \
  || fail "oxby --help does not name the installed sources file"
home="$work/home"
mkdir -p "$home/oxby/work" "$home/oxby/downloads"
routine() {  # the commands of the routine, in ~/oxby of the home above
  (cd "$home/oxby" && HOME="$home" PATH="$moved/bin:/usr/bin:/bin" "$@")
}
routine cp "$moved/share/oxby/data/$newest/"* work/
routine oxby-import table "$source/us-monthly.sources" --downloads downloads -o us-monthly.csv >/dev/null \
  || fail "the table from the installed sources"
cmp -s "$home/oxby/us-monthly.csv" "$source/us-monthly.csv" || fail "the table differs from the installed one"
said=$(routine oxby-import update work us-monthly.csv --fill-gaps) || fail "the first update"
grep -qF "sppem has no value after 2026-03" <<<"$said" || fail "the update does not say why: $said"
sed -E 's/^(2026\.04,[^,]*,[^,]*),,/\1,262.5,/; s/^(2026\.05,[^,]*,[^,]*),,/\1,263.1,/' \
  "$source/SHILLER_ie_data.csv" >"$home/oxby/downloads/SHILLER_ie_data.csv"
said=$(routine oxby-import table "$source/us-monthly.sources" -d downloads --output=us-monthly.csv) \
  || fail "the table with a newer download"
[ "$(head -n 1 <<<"$said")" = "wrote us-monthly.csv (read SHILLER_ie_data.csv from downloads, the rest from $source)" ] \
  || fail "the table with a newer download says: $said"
grep -qxF "  sppem 1963-01..2026-05, 2026-04.. from downloads/SHILLER_ie_data.csv" <<<"$said" \
  || fail "the table does not say where the newest months came from: $said"
said=$(routine oxby-import update work us-monthly.csv --fill-gaps) || fail "the second update"
grep -qF "work: added 2026-04 to 2026-05 (2 months)" <<<"$said" || fail "the second update: $said"
grep -qF "prime has no value after 2026-05" <<<"$said" || fail "the second update does not say why: $said"
(cd "$home/oxby/work" && printf '\r6\rreport.txt\r2\r7\r' | "$moved/bin/oxby" >/dev/null) || fail "oxby on the updated folder"
grep -q "ECONOMETRIC MODELS" "$home/oxby/work/report.txt" || fail "no forecast from the updated folder"

# The installed data/README.md gives commands that run as they stand: in a copy of
# the installed data folder, with the installed programs, they make the table and
# the three sets again, byte for byte.
regenerated="$work/regenerated"
cp -r "$moved/share/oxby/data" "$regenerated"
chmod -R u+w "$regenerated"
sed -n '/^## Regenerating the sets/,/^## /p' "$regenerated/README.md" | sed -n '/^```sh$/,/^```$/p' \
  | { grep '^oxby-import ' || true; } >"$work/readme-commands"
[ "$(wc -l <"$work/readme-commands")" = 4 ] || fail "the data README's commands: $(cat "$work/readme-commands")"
(cd "$regenerated" && PATH="$moved/bin:/usr/bin:/bin" bash -e "$work/readme-commands" >/dev/null) \
  || fail "the data README's commands do not run where the data is installed"
diff -r -x OXBY.LCK "$moved/share/oxby/data" "$regenerated" >/dev/null \
  || fail "the data README's commands do not make the installed data again"
chmod -R u+w "$moved/share/oxby"

# The Debian package.
for tool in cpack dpkg dpkg-deb; do
  if ! command -v "$tool" >/dev/null; then echo "skipped: $tool is missing"; exit 77; fi
done
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null
deb=$(ls "$work"/package/oxby_*.deb)
dpkg -c "$deb" | awk '{print $NF}' | sed 's|^\./usr/||' >"$work/contents"
for f in "${expected[@]}"; do grep -qx "$f" "$work/contents" || fail "the package lacks /usr/$f"; done
grep -qx share/lintian/overrides/oxby "$work/contents" || fail "the package lacks its lintian overrides"
[ "$(dpkg-deb -f "$deb" Package)" = oxby ] || fail "the package is not named oxby"
version=$(dpkg-deb -f "$deb" Version)
zcat "$prefix/share/doc/oxby/changelog.gz" | head -1 | grep -qF "oxby ($version)" \
  || fail "the changelog's last entry is not version $version"
if command -v lintian >/dev/null; then
  lintian --fail-on error,warning "$deb" >"$work/lintian" 2>&1 || fail "lintian: $(cat "$work/lintian")"
  # An override that matches nothing in this build type would be one that matches
  # something else in another: each override names a tag every build gives.
  ! grep -q "unused override" "$work/lintian" || fail "lintian: $(cat "$work/lintian")"
elif [ "${CI:-}" = true ]; then
  fail "lintian is missing"
else
  echo "lintian is missing: the package was not checked by it"
fi
root="$work/root"
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends --force-not-root -i "$deb" >/dev/null 2>"$work/dpkg-errors" \
  || fail "dpkg -i: $(cat "$work/dpkg-errors")"
check_tree "$root/usr"
[ "$("$root/usr/bin/oxby" --version)" = "oxby 1.0.0" ] || fail "the packaged oxby --version"
echo "install and package: all files in place"
