#!/usr/bin/env bash
# Configures the source tree once without each library the build can go without,
# as a user who lacks it would, and checks what CMake says and what the install and
# the Debian package would then hold: the message names the library that is
# missing (and no other), and without Eigen 3 or Boost.Math nothing of
# oxby-backtest is installed nor named in the package's description.
#   tests/install/check_missing_libraries.sh SOURCE-FOLDER
set -euo pipefail
source_tree=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

configure_without() {  # PACKAGE: configures in $work/PACKAGE, CMake's words in $work/PACKAGE.txt
  cmake -S "$source_tree" -B "$work/$1" -DOXBY_BENCH=OFF -DCMAKE_DISABLE_FIND_PACKAGE_"$1"=ON \
    >"$work/$1.txt" 2>&1 || fail "configuring without $1: $(cat "$work/$1.txt")"
}
description() {  # BUILD: the package's long description
  sed -n '/^set(CPACK_PACKAGE_DESCRIPTION "/,/")$/p' "$1/CPackConfig.cmake"
}

# package, the library the message must name, the libraries it must not name
cases=(
  "Eigen3|Eigen 3 (Debian package libeigen3-dev) not found|Boost.Math GoogleTest"
  "Boost|Boost.Math (Debian package libboost-math-dev) not found|Eigen GoogleTest"
  "GTest|GoogleTest not found (Debian package libgtest-dev)|Eigen Boost.Math"
)
for c in "${cases[@]}"; do
  IFS='|' read -r package said unsaid <<<"$c"
  configure_without "$package"
  grep -qF -- "$said" "$work/$package.txt" || fail "without $package, CMake says: $(grep -- '^-- ' "$work/$package.txt")"
  for other in $unsaid; do
    ! grep -F -- "$other" "$work/$package.txt" | grep -q "not found" \
      || fail "without $package, CMake names $other: $(grep -F -- "$other" "$work/$package.txt")"
  done
done

# Without Boost.Math (as without Eigen) the install holds no oxby-backtest nor its
# manual page, and the package does not describe it; with everything it does both.
for package in Eigen3 Boost; do
  ! grep -q "oxby-backtest" "$work/$package/cmake_install.cmake" \
    || fail "without $package, the install still holds $(grep -o '[^/"]*oxby-backtest[^/" ]*' "$work/$package/cmake_install.cmake" | sort -u)"
  ! description "$work/$package" | grep -q oxby-backtest || fail "without $package, the package describes oxby-backtest"
done
description "$work/GTest" | grep -q oxby-backtest || fail "the package does not describe oxby-backtest"
grep -q "oxby-backtest.1.gz" "$work/GTest/cmake_install.cmake" || fail "the install has no manual page of oxby-backtest"
echo "each missing library named; nothing of oxby-backtest without its libraries"
