#!/usr/bin/env python3
"""Figures of the calibrated EWC test, computed apart from the program.

Writes tests/reference/stats/ewc.txt (lines "key: v1 v2 ..."): fixed series drawn
here with numpy's own generator, their EWC long-run variance and t straight from the
definition, the 5 % critical values of the AR(1) null simulated here, and p-values
of the whole test under both nulls from many more draws than the program takes.
Needs numpy and scipy only.

    python3 ewc_reference.py OUTPUT-FOLDER
"""
import math
import os
import sys

import numpy as np
from scipy import signal


def write(folder, name, entries):
    with open(os.path.join(folder, name + ".txt"), "w") as f:
        for key, values in entries:
            values = np.atleast_1d(np.asarray(values, dtype=float)).ravel()
            f.write(key + ": " + " ".join(repr(float(v)) for v in values) + "\n")


def cosine_count(T, h):
    return max(int(round((0.2 if h >= 12 else 0.4) * T ** (2.0 / 3.0))), 1)


def ewc_omega(x, nu):
    """(1/nu) sum_j Lambda_j^2, Lambda_j = sqrt(2/T) sum_t cos(pi j (t - 1/2) / T) x_t, t = 1..T."""
    x = np.atleast_2d(x)
    T = x.shape[1]
    t = np.arange(1, T + 1)
    basis = math.sqrt(2.0 / T) * np.cos(np.pi * np.outer(t - 0.5, np.arange(1, nu + 1)) / T)
    lam = x @ basis
    return (lam * lam).mean(axis=1)


def ewc_t(x, nu):
    x = np.atleast_2d(x)
    return x.mean(axis=1) / np.sqrt(ewc_omega(x, nu) / x.shape[1])


def first_autocorrelation(x):
    c = x - x.mean()
    return float(np.clip((c[1:] * c[:-1]).sum() / (c * c).sum(), -0.99, 0.99))


def corrected(rho, T):
    return min(max(rho + (1 + 3 * rho) / T, -0.99), 0.99)


def ar1_rows(rng, rho, rows, T):
    e = rng.standard_normal((rows, T))
    e[:, 0] /= math.sqrt(1.0 - rho * rho)
    return signal.lfilter([1.0], [1.0, -rho], e, axis=1)


def ar1_abs_t(rng, rho, T, nu, draws=40000):
    out = [np.abs(ewc_t(ar1_rows(rng, rho, 4000, T), nu)) for _ in range(draws // 4000)]
    return np.concatenate(out)


def block_length(rho, T, h):
    r = min(max(rho, -0.99), 0.99)
    a = 4 * r * r / ((1 - r) ** 2 * (1 + r) ** 2)
    return int(min(max(math.ceil((a * T) ** (1.0 / 3.0)), h), math.ceil(T / 4)))


def bootstrap_indices(rng, T, L, B):
    """B stationary-bootstrap resamples of 0..T-1: a new block with probability 1/L, wrapping at T."""
    new = rng.random((B, T)) < 1.0 / L
    new[:, 0] = True
    t = np.arange(T)
    last = np.maximum.accumulate(np.where(new, t, 0), axis=1)
    starts = rng.integers(0, T, size=(B, T))
    return (np.take_along_axis(starts, last, axis=1) + (t - last)) % T


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    rng = np.random.default_rng(20180601)
    entries = []
    # Series like the loss differences: persistent, some with a mean.
    cases = [(120, 3, 0.5, 0.4), (431, 6, 0.8, 0.3), (431, 12, 0.93, 1.6), (60, 12, 0.3, 0.0)]
    for k, (T, h, rho, shift) in enumerate(cases):
        x = ar1_rows(rng, rho, 1, T)[0] + shift
        nu = cosine_count(T, h)
        t = ewc_t(x, nu)[0]
        r = first_autocorrelation(x)
        L = block_length(r, T, h)
        own = abs(t)
        ar1 = np.mean(ar1_abs_t(rng, corrected(r, T), T, nu) >= own)
        boot = np.mean(np.abs(ewc_t((x - x.mean())[bootstrap_indices(rng, T, L, 20000)], nu)) >= own)
        entries += [(f"case{k}.x", x), (f"case{k}.h", h), (f"case{k}.nu", nu), (f"case{k}.omega", ewc_omega(x, nu)),
                    (f"case{k}.t", t), (f"case{k}.rho", r), (f"case{k}.block", L), (f"case{k}.p_ar1", ar1),
                    (f"case{k}.p_bootstrap", boot)]
    # The AR(1) null's 5 % critical values, on the program's grid and between its points.
    for k, (T, h, rho) in enumerate([(120, 3, 0.5), (431, 3, 0.9), (431, 12, 0.95), (431, 6, 0.73)]):
        nu = cosine_count(T, h)
        entries += [(f"null{k}.T", T), (f"null{k}.nu", nu), (f"null{k}.rho", rho),
                    (f"null{k}.critical", np.quantile(ar1_abs_t(rng, rho, T, nu), 0.95))]
    write(folder, "ewc", entries)


if __name__ == "__main__":
    main()
