#!/usr/bin/env bash
# Every include of the program's own headers points down the layers: a folder of
# src/ includes only itself and the folders below it. A new folder must be given
# its place here.
#   tests/layout/check_includes.sh [SOURCE-ROOT]
set -euo pipefail
cd "${1:-$(dirname "$0")/../..}"

# Lowest first: the screen, keyboard and files; the data model; the data files and
# the dialogues that edit them, and the help; the monthly table made from the
# downloads, beside the report writer and the printer options; fetching the
# downloads, beside the portfolio models; the forecasts built on them; the
# backtest; the menu and start-up; the programs.
#
# The program oxby knows nothing of the downloads: only the backtest, fetch/ and
# the companion tools include table/ (and only oxby-import links fetch/). The
# backtest and the tools read the data files and the table, never the dialogues of
# store/ that edit them (the folder update of table/ rolls a full folder over with
# the program's own start-up check).
dialogues=(alignment_check baseline_adjustment data_entry series_editor value_listing)

declare -A layer=(
  [console]=0
  [model]=1
  [store]=2 [help]=2
  [table]=3 [output]=3
  [fetch]=4
  [allocation]=4
  [forecast]=5
  [backtest]=6
  [shell]=7
)
program=8  # src/main.cpp and tools/*

# The backtest's stages, lowest first: each includes only itself and those below it.
# stats is a leaf: the standard library, Boost, Eigen and itself, nothing else of ours.
declare -A stage=([stats]=0 [catalogue]=1 [run]=2 [judge]=3 [write]=4)

# True when the include in $2 names a stage of the backtest at or below that of file $1.
stageOrderHolds() {
  local own=$(cut -d/ -f3 <<<"$1")
  local to=$(sed -E 's/.*#include "backtest\/([^/"]+)\/.*/\1/' <<<"$2")
  [ -n "${stage[$own]:-}" ] && [ -n "${stage[$to]:-}" ] && [ "${stage[$to]}" -le "${stage[$own]}" ]
}

status=0
while IFS= read -r line; do
  file=${line%%:*}
  target=$(sed -E 's/.*#include "([^/"]+)\/.*/\1/' <<<"${line#*:}")
  header=$(sed -E 's/.*#include "[^/"]+\/([^".]+)\..*/\1/' <<<"${line#*:}")
  case "$file" in
    src/main.cpp | tools/*) from=$program; folder=program ;;
    src/*) folder=$(cut -d/ -f2 <<<"$file"); from=${layer[$folder]:-} ;;
  esac
  to=${layer[$target]:-}
  if [ -z "$from" ] || [ -z "$to" ]; then
    echo "$file: folder ${folder} or ${target} has no layer" >&2
    status=1
  elif [ "$target" != "$folder" ] && [ "$to" -ge "$from" ]; then
    echo "$file includes $target/, which is not below $folder/" >&2
    status=1
  elif [ "$target" = table ] && [ "$folder" != table ] && [ "$folder" != fetch ] && [ "$folder" != backtest ] &&
    [[ "$file" != tools/* ]]; then
    echo "$file includes table/, which the program oxby does without" >&2
    status=1
  elif [ "$target" = backtest ] && [ "$folder" != backtest ] && [[ "$file" != tools/backtest/* ]]; then
    echo "$file includes backtest/: the program and the other tools never include the backtest" >&2
    status=1
  elif [[ "$file" == src/backtest/stats/* ]] && [[ "${line#*:}" != *'#include "backtest/stats/'* ]]; then
    echo "$file includes ${line#*:}: stats includes only stats" >&2
    status=1
  elif [[ "$file" == src/backtest/* ]] && [ "$target" = backtest ] && ! stageOrderHolds "$file" "${line#*:}"; then
    echo "$file includes ${line#*:}, which is not a stage at or below its own" >&2
    status=1
  elif [ "$target" = store ] && { [ "$folder" = backtest ] || [[ "$file" == tools/* ]]; } &&
    [[ " ${dialogues[*]} " == *" $header "* ]]; then
    echo "$file includes the dialogue store/$header.h" >&2
    status=1
  fi
done < <(grep -rHE '^#include "[^/"]+/' src tools --include=*.h --include=*.cpp)
# Who made a forecast is told by the catalogue's table alone: no switch over the
# sources outside it.
if grep -rn "case SourceId::" src tools --include=*.cpp --include=*.h | grep -v "^src/backtest/catalogue/"; then
  echo "a switch over the forecast sources outside src/backtest/catalogue/" >&2
  status=1
fi
[ "$status" = 0 ] && echo "includes: every one points down the layers"
exit "$status"
