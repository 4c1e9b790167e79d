#!/usr/bin/env bash
# What the README's commands make in the source tree (work/, the build folders, and
# the backtest/ and outlook/ folders of oxby-backtest) is left out of version
# control, and nothing of the sources is.
#   tests/layout/check_ignored.sh SOURCE-ROOT
# Exits 77 (skipped) outside a git checkout.
set -euo pipefail
cd "$1"
if ! command -v git >/dev/null || ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "skipped: not a git checkout"
  exit 77
fi
fail() { echo "FAIL: $*" >&2; exit 1; }
for made in work/SP500 build/oxby build-asan/oxby backtest/backtest-scores.csv outlook/backtest.html \
            data/2001-2026/OXBY.LCK; do
  git check-ignore -q --no-index "$made" || fail "$made is not ignored"
done
for kept in src/backtest/new.cpp tests/backtest/new_test.cpp tools/backtest/main.cpp src/console/outlook.h \
            data/2001-2026/SP500 docs/backtest-report.png; do
  ! git check-ignore -q --no-index "$kept" || fail "$kept is ignored"
done
echo "the folders the commands make are ignored, the sources are not"
