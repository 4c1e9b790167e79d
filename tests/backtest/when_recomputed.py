"""Recomputes backtest-when.csv of a run from the run's other files, as a reader of
them would, and says where the two disagree.

    /usr/bin/python3 when_recomputed.py FOLDER

For each model, its best baseline out of sample is the one of the smallest RMS error
in backtest-scores.csv; each forecast's errors come from its ratios in
backtest-forecasts.csv and the outcomes in backtest-months.csv (for the bond and bill
rates, whose errors are in points of a rate those files do not hold, the errors of a
month must share one rate). The cumulative squared error saved and the R squared out
of sample over each 120 outcomes are then summed anew. A run without outcomes out of
sample has no such file. Prints one line per fault and ends with status 1 when there
is any.
"""
import math
import pathlib
import sys

import numpy
import pandas

BASELINES = ("no_change", "drift", "recent_inflation", "prevailing_mean")
WINDOW = 120
LAST_FITTED = 1989 * 12 + 11  # December 1989


def number(label):
    year, month = label.split("-")
    return int(year) * 12 + int(month) - 1


def label(n):
    return "%04d-%02d" % (n // 12, n % 12 + 1)


def close(a, b, scale, within=1e-9):
    return abs(a - b) <= within * max(scale, 1.0)


# The outcomes in backtest-months.csv are given to 9 digits, so errors recomputed from
# them agree only as far.
ROUNDED = 1e-6


class Run:
    def __init__(self, folder):
        text = {"month": str, "forecast_month": str}
        # A run without an outcome out of sample writes no such file.
        when = folder / "backtest-when.csv"
        self.when = pandas.read_csv(when, dtype=text) if when.exists() else pandas.DataFrame(
            columns=["model", "forecast", "baseline", "month", "forecast_month"])
        self.months = pandas.read_csv(folder / "backtest-months.csv", dtype=text).set_index("month")
        self.forecasts = pandas.read_csv(folder / "backtest-forecasts.csv", dtype=text).set_index("month")
        self.scores = pandas.read_csv(folder / "backtest-scores.csv")
        self.faults = []

    def fault(self, what):
        self.faults.append(what)

    def forecast_keys(self, model):
        keys = {"model": model}
        for column in self.forecasts.columns:
            if column.startswith(model + "_"):
                key = column[len(model) + 1:]
                if key not in BASELINES:
                    keys[key] = column
        return keys

    def check_model(self, model):
        target, horizon = model.rsplit("_", 1)
        ahead = int(horizon[:-1]) - (2 if target == "cpi" else 0)
        rows = self.scores[(self.scores.model == model) & (self.scores.period == "out_of_sample")]
        of_model = self.when[self.when.model == model]
        if rows.empty:
            if not of_model.empty:
                self.fault("%s: series without a score out of sample" % model)
            return
        best = rows.loc[rows.baseline_rmse.idxmin(), "baseline"]
        realised = self.months[model + "_realised"]
        baseline = self.forecasts[model + "_" + best]
        for key, column in self.forecast_keys(model).items():
            series = of_model[of_model.forecast == key]
            if series.empty:
                self.fault("%s %s: no series" % (model, key))
                continue
            if set(series.baseline) != {best}:
                self.fault("%s %s: against %s, not the best baseline %s" % (model, key, set(series.baseline), best))
            self.check_series(model, key, series, self.forecasts[column], baseline, realised, ahead, target)
            self.check_cer(model, key, column, best, series)

    def check_series(self, model, key, series, forecast, baseline, realised, ahead, target):
        name = "%s %s" % (model, key)
        keep = forecast.notna() & baseline.notna() & realised.notna()
        months = [m for m in forecast.index[keep] if number(m) + ahead > LAST_FITTED]
        outcomes = series[series.forecast_month.notna()]
        if list(outcomes.forecast_month) != months:
            self.fault("%s: forecast months %d, recomputed %d" % (name, len(outcomes), len(months)))
            return
        if list(outcomes.month) != [label(number(m) + ahead) for m in months]:
            self.fault("%s: outcome months are not the forecast months %d ahead" % (name, ahead))
        f = (forecast[months] - realised[months]).to_numpy()
        b = (baseline[months] - realised[months]).to_numpy()
        errors = outcomes.error.to_numpy()
        baseline_errors = outcomes.baseline_error.to_numpy()
        if target in ("sp500", "cpi"):
            if not all(close(e, 100 * x, 100, ROUNDED) for e, x in zip(errors, f)) or \
               not all(close(e, 100 * x, 100, ROUNDED) for e, x in zip(baseline_errors, b)):
                self.fault("%s: errors are not 100 times predicted less realised" % name)
        else:
            # Where both missed by enough for the rounding not to matter, the same rate.
            levels = [(e / x, d / y) for e, d, x, y in zip(errors, baseline_errors, f, b) if min(abs(x), abs(y)) > 1e-3]
            if not levels or not all(close(a, c, abs(a), 1e-3) for a, c in levels):
                self.fault("%s: the errors of a month are not in points of one rate" % name)
        gain = numpy.cumsum(baseline_errors ** 2 - errors ** 2)
        scale = float(numpy.max(numpy.abs(gain))) if len(gain) else 1.0
        if not all(close(g, c, scale) for g, c in zip(gain, outcomes.cumulative_squared_error_gain)):
            self.fault("%s: cumulative squared error saved differs" % name)
        for t, shown in enumerate(outcomes.rolling_r2_oos):
            if t < WINDOW - 1:
                if not math.isnan(shown):
                    self.fault("%s: an R squared before %d outcomes" % (name, WINDOW))
                    break
                continue
            window = slice(t + 1 - WINDOW, t + 1)
            r2 = 100 * (1 - numpy.sum(errors[window] ** 2) / numpy.sum(baseline_errors[window] ** 2))
            if not close(r2, shown, abs(r2)):
                self.fault("%s: rolling R squared at %s is %r, recomputed %r" % (name, outcomes.month.iloc[t], shown, r2))
                break

    def check_cer(self, model, key, column, best, series):
        row = self.scores[(self.scores.model == column) & (self.scores.period == "out_of_sample") &
                          (self.scores.baseline == best)]
        has = not row.empty and not math.isnan(row.cer_gain.iloc[0])
        shown = series.rolling_cer_gain.notna().any()
        if shown and not has:
            self.fault("%s %s: a rolling CER gain where the scores have none" % (model, key))
        if has and not shown and len(series) >= WINDOW:
            self.fault("%s %s: no rolling CER gain though the scores have one" % (model, key))


def main():
    run = Run(pathlib.Path(sys.argv[1]))
    models = [c[:-len("_realised")] for c in run.months.columns if c.endswith("_realised")]
    for model in models:
        run.check_model(model)
    for fault in run.faults:
        print(fault)
    return 1 if run.faults else 0


if __name__ == "__main__":
    sys.exit(main())
