#!/usr/bin/env python3
"""Figures of the track record's statistics, computed apart from the program.

Writes tests/reference/stats/*.txt: fixed inputs (drawn here with numpy's own
generator) and the figures their definitions give, from numpy, scipy and
statsmodels (its HAC covariance for the regressions). The C++ tests read these
files; no Python runs at test time. Each file holds lines "key: v1 v2 ...".

    python3 stats_reference.py OUTPUT-FOLDER
"""
import math
import os
import sys

import numpy as np
import scipy.stats
import statsmodels.api as sm

FIXED_B = 0.5


def write(folder, name, entries):
    with open(os.path.join(folder, name + ".txt"), "w") as f:
        for key, values in entries:
            values = np.atleast_1d(np.asarray(values, dtype=float)).ravel()
            f.write(key + ": " + " ".join(repr(float(v)) for v in values) + "\n")


def ar1(rng, rho, n, mean=0.0, scale=1.0):
    x = np.empty(n)
    x[0] = rng.standard_normal() / math.sqrt(1 - rho * rho)
    for t in range(1, n):
        x[t] = rho * x[t - 1] + rng.standard_normal()
    return mean + scale * x


def autocov(x, j):
    x = np.asarray(x) - np.mean(x)
    return np.dot(x[j:], x[: len(x) - j]) / len(x)


def bartlett_lrv(x, lags):
    """gamma_0 + 2 sum (1 - j/(M+1)) gamma_j, straight from the definition."""
    lags = min(max(lags, 0), len(x) - 1)
    return autocov(x, 0) + 2 * sum((1 - j / (lags + 1)) * autocov(x, j) for j in range(1, lags + 1))


def primary_bandwidth(n, h):
    return min(max(h - 1, math.ceil(FIXED_B * n)), n - 1)


def mean_t(x, lags):
    return np.mean(x) / math.sqrt(bartlett_lrv(x, lags) / len(x))


def fixed_b_critical(rng, n, lags, draws=40000):
    """Two-sided 5 % critical value of the fixed-b null, vectorised over draws."""
    stats = []
    for _ in range(draws // 4000):
        x = rng.standard_normal((4000, n))
        stats.append(np.abs(batch_t(x, lags)))
    return np.quantile(np.concatenate(stats), 0.95)


def batch_t(x, lags):
    """mean / sqrt(V/T) for each row, V by the autocovariances (independent of the window sums)."""
    n = x.shape[1]
    c = x - x.mean(1, keepdims=True)
    v = (c * c).sum(1) / n
    for j in range(1, lags + 1):
        v += 2 * (1 - j / (lags + 1)) * (c[:, j:] * c[:, :-j]).sum(1) / n
    return x.mean(1) / np.sqrt(v / n)


def ar1_rows(rng, rho, rows, n):
    e = rng.standard_normal((rows, n))
    x = np.empty((rows, n))
    x[:, 0] = e[:, 0] / math.sqrt(1 - rho * rho)
    for t in range(1, n):
        x[:, t] = rho * x[:, t - 1] + e[:, t]
    return x


def first_autocorrelation(x):
    r = autocov(x, 1) / autocov(x, 0)
    return min(max(r, -0.99), 0.99)


def mean_tests(folder, rng):
    # Loss differences as persistent as the real ones, a clearly non-zero mean, and a short series.
    cases = [("persistent", ar1(rng, 0.8, 150, 0.3), 3), ("shifted", ar1(rng, 0.4, 90, 0.8), 6),
             ("short", ar1(rng, 0.2, 12, 0.1), 3)]
    entries = []
    for name, d, h in cases:
        m = primary_bandwidth(len(d), h)
        dm = mean_t(d, h - 1)
        factor = math.sqrt((len(d) + 1 - 2 * h + h * (h - 1) / len(d)) / len(d))
        hln = dm * factor
        entries += [(name + ".d", d), (name + ".h", h), (name + ".bandwidth", m),
                    (name + ".lrv_primary", bartlett_lrv(d, m)), (name + ".lrv_h1", bartlett_lrv(d, h - 1)),
                    (name + ".lrv_all", bartlett_lrv(d, len(d) + 5)),
                    (name + ".t_primary", mean_t(d, m)), (name + ".rho1", first_autocorrelation(d)),
                    (name + ".hln_factor", factor), (name + ".hln_t", hln),
                    (name + ".hln_p", 2 * scipy.stats.t.sf(abs(hln), len(d) - 1)),
                    (name + ".hln_p_below", scipy.stats.t.cdf(hln, len(d) - 1))]
    write(folder, "mean_tests", entries)


def fixed_b_and_size(folder, rng):
    entries = []
    for n, h in [(120, 3), (300, 12)]:
        m = primary_bandwidth(n, h)
        entries.append((f"critical.{n}.{m}", fixed_b_critical(rng, n, m)))
    # Sizes of both tests on AR(1) nulls with each series' own first-order
    # autocorrelation: 4,000 replications here against the program's 1,000.
    for i, (n, h, rho) in enumerate([(120, 3, 0.5), (240, 12, 0.9), (400, 6, 0.95)]):
        d = ar1(rng, rho, n)
        r = first_autocorrelation(d)
        m = primary_bandwidth(n, h)
        crit = fixed_b_critical(rng, n, m)
        x = ar1_rows(rng, r, 4000, n)
        entries += [(f"size{i}.d", d), (f"size{i}.h", h),
                    (f"size{i}.rates", [np.mean(np.abs(batch_t(x, m)) > crit),
                                        np.mean(np.abs(batch_t(x, h - 1)) > 1.959963984540054)])]
    write(folder, "fixed_b", entries)


def regression(folder, rng):
    n, h = 80, 6
    z1 = ar1(rng, 0.9, n)
    z2 = rng.standard_normal(n)
    y = 0.5 + 0.3 * z1 - 0.2 * z2 + ar1(rng, 0.7, n)
    x = np.column_stack([np.ones(n), z1, z2])
    entries = [("x1", z1), ("x2", z2), ("y", y), ("h", h)]
    for name, lags in [("h1", h - 1), ("primary", primary_bandwidth(n, h))]:
        fit = sm.OLS(y, x).fit(cov_type="HAC", cov_kwds={"maxlags": lags, "use_correction": False})
        # statsmodels scales its HAC by 1/n inside and n outside: the plain sandwich.
        entries += [(name + ".beta", fit.params), (name + ".se", fit.bse)]
    write(folder, "regression", entries)


def clark_west_and_r2(folder, rng):
    n, h = 100, 3
    y = ar1(rng, 0.3, n)
    small = np.full(n, 0.1)
    large = 0.6 * y + 0.5 * rng.standard_normal(n)
    em, eb = y - large, y - small
    f = eb ** 2 - (em ** 2 - (small - large) ** 2)
    m = primary_bandwidth(n, h)
    write(folder, "clark_west", [("model_errors", em), ("baseline_errors", eb), ("model_forecasts", large),
                                 ("baseline_forecasts", small), ("h", h), ("mean", np.mean(f)),
                                 ("t", mean_t(f, m)), ("r2", 1 - np.sum(em ** 2) / np.sum(eb ** 2))])


def sharpe(folder, rng):
    n = 150
    r1 = 0.006 + 0.04 * ar1(rng, 0.1, n)
    r2 = 0.004 + 0.5 * (r1 - 0.006) + 0.02 * rng.standard_normal(n)
    y = np.column_stack([r1, r2, r1 ** 2, r2 ** 2])
    mu1, mu2, g1, g2 = y.mean(0)
    v1, v2 = g1 - mu1 ** 2, g2 - mu2 ** 2
    grad = np.array([g1 / v1 ** 1.5, -g2 / v2 ** 1.5, -mu1 / (2 * v1 ** 1.5), mu2 / (2 * v2 ** 1.5)])
    lags = math.floor(4 * (n / 100) ** (2 / 9))
    c = y - y.mean(0)
    psi = c.T @ c / n
    for j in range(1, lags + 1):
        g = c[j:].T @ c[:-j] / n
        psi += (1 - j / (lags + 1)) * (g + g.T)
    se = math.sqrt(grad @ psi @ grad / n)
    diff = mu1 / math.sqrt(v1) - mu2 / math.sqrt(v2)
    write(folder, "sharpe", [("r1", r1), ("r2", r2), ("bandwidth", lags), ("difference", diff), ("se", se),
                             ("p", 2 * scipy.stats.norm.sf(abs(diff / se)))])


def stationary_indices(rng, n, draws, block):
    """Stationary bootstrap indices; the program reads them, so both use the same resamples."""
    idx = np.empty((draws, n), dtype=int)
    for b in range(draws):
        i = rng.integers(n)
        for t in range(n):
            if t > 0:
                i = rng.integers(n) if rng.random() < 1 / block else (i + 1) % n
            idx[b, t] = i
    return idx


def mcs_elimination(losses, idx):
    """The T-max elimination: each step's own p-value and the MCS p-values (their running maximum)."""
    boot = losses[:, idx].mean(2)  # [forecast][resample]
    means = losses.mean(1)
    alive = list(range(len(losses)))
    pvalue = np.zeros(len(losses))
    raw = []
    largest = 0.0
    while len(alive) > 1:
        a = np.array(alive)
        d = means[a] - means[a].mean()
        db = boot[a] - boot[a].mean(0)
        var = ((db - d[:, None]) ** 2).mean(1)
        t = d / np.sqrt(var)
        tstar = ((db - d[:, None]) / np.sqrt(var)[:, None]).max(0)
        p = np.mean(tstar >= t.max())
        raw.append(p)
        largest = max(largest, p)
        worst = a[np.argmax(t)]
        pvalue[worst] = largest
        alive.remove(worst)
    pvalue[alive[0]] = 1.0
    return pvalue, np.array(raw)


def mcs(folder, rng):
    n, h, draws, block = 60, 3, 300, 4
    base = ar1(rng, 0.5, n)
    losses = np.array([base + 0.0 + 0.3 * rng.standard_normal(n), base + 0.05 + 0.3 * rng.standard_normal(n),
                       base + 0.4 + 0.3 * rng.standard_normal(n), base + 0.9 + 0.3 * rng.standard_normal(n)])
    idx = stationary_indices(rng, n, draws, block)
    pvalue, _ = mcs_elimination(losses, idx)
    entries = [(f"loss{i}", l) for i, l in enumerate(losses)] + [("h", h), ("pvalues", pvalue)]
    entries += [(f"resample{b}", idx[b]) for b in range(draws)]
    write(folder, "mcs", entries)


def mcs_falling(folder):
    """A set whose elimination p-values fall and rise again: a very noisy forecast leaves
    first, then the steps' own p-values drop to 0 before the last one. The seed is one
    whose draws also put MCS p-values between 5 and 10 % and between 10 and 20 %, either
    side of the 10 % level."""
    rng = np.random.default_rng(62)
    n, draws, block = 60, 300, 4
    base = ar1(rng, 0.5, n)
    losses = np.array([base + 0.3 * rng.standard_normal(n), base + 0.35 + 0.3 * rng.standard_normal(n),
                       base + 0.5 + 3.0 * rng.standard_normal(n), base + 0.1 + 0.3 * rng.standard_normal(n),
                       base + 0.2 + 0.3 * rng.standard_normal(n)])
    idx = stationary_indices(rng, n, draws, block)
    pvalue, raw = mcs_elimination(losses, idx)
    entries = [(f"loss{i}", l) for i, l in enumerate(losses)] + [("pvalues", pvalue), ("step_pvalues", raw)]
    entries += [(f"resample{b}", idx[b]) for b in range(draws)]
    write(folder, "mcs_falling", entries)


def small_figures(folder, rng):
    monthly = 0.005 + 0.03 * rng.standard_normal(120)
    cer = 100 * 12 * (monthly.mean() - 1.5 * monthly.var())
    errors = rng.standard_normal((3, 30)) * np.array([[1.0], [1.5], [0.7]])
    phi = np.array([sum(0.9 ** (29 - s) * e[s] ** 2 for s in range(30)) for e in errors])
    weights = (1 / phi) / np.sum(1 / phi)
    band_errors = rng.standard_t(5, 300)
    last = band_errors[-240:]
    band = np.quantile(last, [0.10, 0.90, 0.025, 0.975])  # linear interpolation, (n - 1) q
    write(folder, "small", [("monthly", monthly), ("cer", cer), ("errors0", errors[0]), ("errors1", errors[1]),
                            ("errors2", errors[2]), ("weights", weights), ("band_errors", band_errors),
                            ("band", band)])


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    rng = np.random.default_rng(20260101)
    mean_tests(folder, rng)
    fixed_b_and_size(folder, rng)
    regression(folder, rng)
    clark_west_and_r2(folder, rng)
    sharpe(folder, rng)
    mcs(folder, rng)
    small_figures(folder, rng)
    mcs_falling(folder)


if __name__ == "__main__":
    main()
