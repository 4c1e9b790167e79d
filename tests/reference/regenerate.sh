#!/usr/bin/env bash
# Rebuilds the data sets of the report comparison and their expected report copies
# and screens from the independent Python model. Run it after a deliberate change
# to the report, then look at the diff of cases/ before committing it.
set -euo pipefail
export PYTHONDONTWRITEBYTECODE=1
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here"
python3 make_cases.py "$here/cases" "$here/../../data"
python3 report_reference.py "$here/cases"
# The statistics' figures (needs numpy, scipy and statsmodels).
python3 stats_reference.py "$here/stats"
# The calibrated EWC test's figures (needs numpy and scipy).
python3 ewc_reference.py "$here/stats"
