#!/usr/bin/env python3
"""Makes the data sets of the report comparison: the nine data files of each case.

Every set is drawn from a fixed seed, so running this again gives the same files.
Sets aimed at an allocation outcome are drawn until the independent model
(report_reference.py) says the outcome is reached.

Usage: make_cases.py CASES_DIR [SAMPLE_DATA_DIR]
"""

import os
import random
import shutil
import sys

import report_reference as ref

SERIES = ref.SERIES
LAG = ref.LAG


def cents_text(c):
    """A series file line for a value held in cents: the value picture, CR LF."""
    sign = '-' if c < 0 else ''
    a = abs(c)
    return (sign + '%d.%02d' % (a // 100, a % 100)).rjust(9) + '\r\n'


def cents_value(c):
    """The number the program reads back from the line of a value held in cents."""
    return float(cents_text(c))


def to_cents(x):
    return int(round(x * 100))


class DataSet:
    """Values in cents per series (index 0 = observation 1) and a start year."""

    def __init__(self, cents, start_year):
        self.cents = cents
        self.start_year = start_year

    def n(self):
        return len(self.cents['SP500'])

    def table(self):
        vals = {s: [0.0] + [ref.f32(cents_value(c)) for c in self.cents[s]] for s in SERIES}
        return ref.Table(vals, self.start_year)

    def write(self, folder):
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, 'ISTYR'), 'wb') as f:
            f.write((' %d \r\n' % self.start_year).encode())
        for s in SERIES:
            with open(os.path.join(folder, s), 'wb') as f:
                f.write(''.join(cents_text(c) for c in self.cents[s]).encode())


def from_columns(cols, start_year):
    """cols: series -> list of floats for observations 1..N (lagged series trimmed here)."""
    n = len(cols['SP500'])
    cents = {}
    for s in SERIES:
        cents[s] = [to_cents(v) for v in cols[s][:n - LAG[s]]]
    return DataSet(cents, start_year)


# ---------------------------------------------------------------------------
# Generators.

def constant_set(n=324, start_year=1963):
    level = {'SP500': 300, 'PRIME': 10, 'TBILL': 6, 'TBOND': 8, 'CPI': 120, 'UNEMP': 6, 'SPDIVM': 4, 'SPPEM': 16}
    return from_columns({s: [level[s]] * n for s in SERIES}, start_year)


def trend_set(n=72, start_year=1984):
    level = {'SP500': 300, 'PRIME': 10, 'TBILL': 6, 'TBOND': 8, 'CPI': 120, 'UNEMP': 6, 'SPDIVM': 4, 'SPPEM': 16}
    slope = {'SP500': 2, 'PRIME': 0.0625, 'TBILL': 0.0625, 'TBOND': 0.03125, 'CPI': 0.5, 'UNEMP': -0.03125,
             'SPDIVM': -0.015625, 'SPPEM': 0.0625}
    return from_columns({s: [level[s] + slope[s] * (t - n) for t in range(1, n + 1)] for s in SERIES}, start_year)


def flat_set(levels, n, start_year):
    return from_columns({s: [levels[s]] * n for s in SERIES}, start_year)


def random_walk(rng, n, p):
    """A plausible history. p holds end levels and yearly drifts; noise is monthly."""
    cols = {}
    # Multiplicative series: walk backwards from the end level.
    def geometric(end, drift_year, vol, floor):
        v = [0.0] * n
        v[-1] = end
        for t in range(n - 2, -1, -1):
            step = drift_year / 12 + rng.gauss(0, vol)
            v[t] = max(floor, v[t + 1] / (1 + step))
        return v

    def additive(end, drift_year, vol, floor):
        v = [0.0] * n
        v[-1] = end
        for t in range(n - 2, -1, -1):
            v[t] = max(floor, v[t + 1] - drift_year / 12 - rng.gauss(0, vol))
        return v

    cols['SP500'] = geometric(p['sp'], p['sp_drift'], p.get('sp_vol', 0.04), 5.0)
    cols['CPI'] = geometric(p['cpi'], p['infl'], 0.002, 5.0)
    cols['SPPEM'] = geometric(p['pe'], p.get('pe_drift', 0.0), 0.03, 4.0)
    cols['TBOND'] = additive(p['bond'], p.get('bond_drift', 0.0), 0.15, 0.5)
    cols['TBILL'] = additive(p['bill'], p.get('bill_drift', 0.0), 0.2, 0.05)
    cols['PRIME'] = [max(1.0, b + p.get('prime_spread', 2.5) + rng.gauss(0, 0.1)) for b in cols['TBILL']]
    cols['UNEMP'] = additive(p['unemp'], p.get('unemp_drift', 0.0), 0.1, 2.0)
    cols['SPDIVM'] = additive(p['div'], p.get('div_drift', 0.0), 0.05, 0.5)
    return cols


def apply_crash(cols, months=4, fall=0.30):
    n = len(cols['SP500'])
    base = cols['SP500'][n - months - 1]
    for k in range(months):
        t = n - months + k
        frac = (k + 1) / months
        f = 1 - fall * frac
        cols['SP500'][t] = base * f
        cols['SPPEM'][t] = cols['SPPEM'][n - months - 1] * f
        cols['SPDIVM'][t] = cols['SPDIVM'][n - months - 1] / f


def apply_inversion(cols, months, gap):
    n = len(cols['SP500'])
    for k in range(months):
        t = n - months + k
        cols['TBILL'][t] = cols['TBOND'][t] + gap * (k + 1) / months
        cols['PRIME'][t] = cols['TBILL'][t] + 2.0


def apply_bill_end(cols, values):
    n = len(cols['SP500'])
    for k, v in enumerate(values):
        cols['TBILL'][n - len(values) + k] = v


def draw_params(rng, style):
    p = {
        'sp': rng.uniform(80, 4800), 'sp_drift': rng.uniform(-0.05, 0.2), 'cpi': rng.uniform(30, 320),
        'infl': rng.uniform(0.0, 0.08), 'pe': rng.uniform(8, 30), 'bond': rng.uniform(2, 12),
        'bill': rng.uniform(0.5, 10), 'unemp': rng.uniform(3.5, 10), 'div': rng.uniform(1.2, 6),
        'bond_drift': rng.uniform(-1, 1), 'bill_drift': rng.uniform(-1.5, 1.5), 'unemp_drift': rng.uniform(-1, 1),
        'div_drift': rng.uniform(-0.5, 0.5), 'pe_drift': rng.uniform(-0.1, 0.1),
    }
    p['bill'] = min(p['bill'], p['bond'] + 0.5)
    if style == 'stagflation':
        p.update(infl=rng.uniform(0.08, 0.16), bond_drift=rng.uniform(1, 3), div=rng.uniform(0.8, 2.5),
                 sp_drift=rng.uniform(0.15, 0.4), bond=rng.uniform(1.5, 6), pe=rng.uniform(6, 12))
    elif style == 'zero_bills':
        p.update(bill=0.05, bill_drift=0.0, bond=rng.uniform(1.5, 5))
    elif style == 'high_bills':
        p.update(bill=rng.uniform(10, 16), bond=rng.uniform(8, 13), sp_drift=rng.uniform(-0.1, 0.05),
                 infl=rng.uniform(0.06, 0.14), div=rng.uniform(3, 6))
    return p


def random_set(rng, style='plain', n=None, start_year=None, overlay=None):
    n = n or rng.randint(62, 76)
    start_year = start_year or rng.randint(1950, 2010)
    p = draw_params(rng, style)
    cols = random_walk(rng, n, p)
    if overlay:
        overlay(cols)
    return from_columns(cols, start_year)


def sample_window(folder, end, length):
    """A window of a sample data set: observations end-length+1 .. end of series 1."""
    def read(name):
        with open(os.path.join(folder, name)) as f:
            return [float(x) for x in f.read().split()]
    with open(os.path.join(folder, 'ISTYR')) as f:
        start = int(float(f.read().split()[0]))
    first = end - length + 1
    # The window starts in January so that the start year stays whole.
    first -= (first - 1) % 12
    cols = {}
    for s in SERIES:
        vals = read(s)
        cols[s] = vals[first - 1:end - LAG[s]] + [0.0] * LAG[s]
    return from_columns(cols, start + (first - 1) // 12)


def outcome_of(ds):
    out, det = ref.forecast_report(ds.table(), True)
    det['copy'] = out.copy
    return det


def has_overflow(det):
    return any(('%' + c) in line for line in det['copy'] for c in '-0123456789')


def cpi_pair(later, earlier):
    """Sets the latest consumer price and the one twelve months before it."""
    def overlay(cols):
        n = len(cols['SP500'])
        cols['CPI'][n - 3] = later
        cols['CPI'][n - 15] = earlier
    return overlay


def search(rng, want, style, overlay=None, tries=1500):
    for _ in range(tries):
        ds = random_set(rng, style, overlay=overlay)
        try:
            det = outcome_of(ds)
        except (ZeroDivisionError, ValueError, OverflowError):
            continue
        if want(det):
            return ds
    raise SystemExit('no data set found for a wanted outcome (%s)' % style)


def cases(sample_dir):
    rng = random.Random(19871019)
    out = []
    out.append(('constant', constant_set(84, 1983)))
    out.append(('trend', trend_set()))
    out.append(('flat_high_levels', flat_set({'SP500': 4512.37, 'PRIME': 8.5, 'TBILL': 5.27, 'TBOND': 4.61,
                                              'CPI': 307.79, 'UNEMP': 3.7, 'SPDIVM': 1.52, 'SPPEM': 24.83}, 62, 2019)))
    out.append(('flat_low_rates', flat_set({'SP500': 1115.1, 'PRIME': 3.25, 'TBILL': 0.12, 'TBOND': 3.84,
                                            'CPI': 218.06, 'UNEMP': 9.4, 'SPDIVM': 1.97, 'SPPEM': 18.4}, 73, 2005)))
    for k in range(10):
        out.append(('random_walk_%02d' % (k + 1), random_set(rng)))
    out.append(('long_history', random_set(rng, n=359, start_year=1961)))
    out.append(('december_end', random_set(rng, n=84, start_year=1979)))
    out.append(('january_end', random_set(rng, n=85, start_year=1979)))
    for k, months in enumerate((3, 4, 5, 6)):
        out.append(('crash_%02d' % (k + 1), random_set(rng, overlay=lambda c, m=months: apply_crash(c, m))))
    for k, (months, gap) in enumerate(((6, 1.0), (12, 2.5), (3, 0.4), (18, 3.5))):
        out.append(('inverted_curve_%02d' % (k + 1),
                    random_set(rng, overlay=lambda c, m=months, g=gap: apply_inversion(c, m, g))))
    zero_end = lambda c: apply_bill_end(c, [0.04, 0.02, 0.0])
    neg_end = lambda c: apply_bill_end(c, [0.03, -0.02, -0.05])
    out.append(('all_cash_zero_bills', search(rng, lambda d: d['outcome'] == 'AllCash', 'stagflation', zero_end)))
    out.append(('all_cash_negative_bills', search(rng, lambda d: d['outcome'] == 'AllCash', 'stagflation', neg_end)))
    out.append(('single_asset_bills', search(rng, lambda d: d['outcome'] == 'SingleAsset' and d['rank'][0] == 3,
                                             'stagflation')))
    out.append(('single_asset_stocks', search(rng, lambda d: d['outcome'] == 'SingleAsset' and d['rank'][0] == 1,
                                              'stagflation', zero_end)))
    out.append(('single_asset_bonds', search(rng, lambda d: d['outcome'] == 'SingleAsset' and d['rank'][0] == 2,
                                             'stagflation', zero_end)))
    out.append(('two_asset_zero_bills', search(rng, lambda d: d['outcome'] == 'TwoAsset' and d['T'] > d['Rc'],
                                               'zero_bills', zero_end)))
    out.append(('two_asset_negative_bills', search(rng, lambda d: d['outcome'] == 'TwoAsset' and d['T'] > d['Rc'],
                                                   'zero_bills', neg_end)))
    out.append(('two_asset_stocks_dropped', search(rng, lambda d: d['outcome'] == 'TwoAsset' and d['rank'][2] == 1,
                                                   'high_bills')))
    out.append(('two_asset_bills_best', search(rng, lambda d: d['outcome'] == 'TwoAsset' and d['T'] <= d['Rc'],
                                               'high_bills')))
    out.append(('three_asset_bills_best', search(rng, lambda d: d['outcome'] == 'ThreeAsset' and d['T'] <= d['Rc'],
                                                 'high_bills')))
    out.append(('three_asset_bills_best_2', search(rng, lambda d: d['outcome'] == 'ThreeAsset' and d['T'] <= d['Rc'],
                                                   'high_bills')))
    out.append(('three_asset_bonds_best', search(rng, lambda d: d['outcome'] == 'ThreeAsset' and d['T'] > d['Rc']
                                                 and d['rank'][0] == 2, 'plain')))
    out.append(('three_asset_stocks_best', search(rng, lambda d: d['outcome'] == 'ThreeAsset' and d['T'] > d['Rc']
                                                  and d['rank'][0] == 1, 'plain')))
    out.append(('stock_fall_predicted', search(rng, lambda d: min(d['pct']) < 0 < d['R'][0], 'plain')))
    out.append(('overflowing_fields', search(rng, has_overflow, 'stagflation')))
    # 132 / 128 is 1.03125 exactly: the inflation line holds the tie 3.125, which the
    # field rounds away from zero.
    out.append(('inflation_tie', random_set(rng, n=70, start_year=1991, overlay=cpi_pair(132.0, 128.0))))
    out.append(('inflation_negative_zero', random_set(rng, n=66, start_year=1993, overlay=cpi_pair(299.99, 300.0))))
    out.append(('aggressive_walk_to_the_end', search(
        rng, lambda d: d['outcome'] == 'ThreeAsset' and d['T'] > d['Rc'] and d['aggressive'][d['rank'][1] - 1] < 0.005,
        'plain')))
    out.append(('aggressive_first_step_up', search(
        rng, lambda d: d['outcome'] == 'ThreeAsset' and d['T'] > d['Rc'] and d['aggressive'][d['rank'][1] - 1] > 0.495,
        'plain')))
    if sample_dir:
        for name, end in (('1963-1989', 324), ('1963-1989', 200), ('1963-1989', 130), ('2001-2025', None)):
            folder = os.path.join(sample_dir, name)
            if not os.path.isdir(folder):
                continue
            if end is None:
                with open(os.path.join(folder, 'SP500')) as f:
                    end = len(f.read().split())
            out.append(('sample_%s_to_%d' % (name.replace('-', '_'), end), sample_window(folder, end, 64)))
    return out


def main():
    target = sys.argv[1]
    sample_dir = sys.argv[2] if len(sys.argv) > 2 else None
    if os.path.isdir(target):
        shutil.rmtree(target)
    os.makedirs(target)
    for name, ds in cases(sample_dir):
        ds.write(os.path.join(target, name))
    print('%d data sets written' % len(os.listdir(target)))


if __name__ == '__main__':
    main()
