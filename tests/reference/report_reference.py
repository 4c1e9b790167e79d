#!/usr/bin/env python3
"""Independent model of the forecast report (main menu choice 2).

Written apart from the program's own forecast and allocation code, from the rules
of the report alone, so that the two can be compared byte for byte.  It computes
the twelve regression models, the report lines, the allocation inputs and the
allocation report with both portfolio searches, and writes the expected report copy
(what the report file receives) and the expected screen transcript (copy off) for
each data set under cases/.

Single precision is modelled with f32(); every other quantity is a Python float,
which is a double, so the arithmetic between stores is the program's.

Standard library only.  Usage: report_reference.py [CASES_DIR]
(without an argument it only runs its self-check)
"""

import math
import os
import random
import struct
import sys
from decimal import Decimal, ROUND_HALF_UP


def f32(x):
    """The single-precision value nearest to x (as a double)."""
    try:
        return struct.unpack('f', struct.pack('f', x))[0]
    except OverflowError:
        return math.copysign(math.inf, x)


# ---------------------------------------------------------------------------
# Number printing: the plain number format and the numeric picture fields.

def _digits16(a):
    """16 significant digits of a positive finite double, ties to even: (digits, exp)."""
    mant, exp = format(a, '.15e').split('e')
    return mant.replace('.', ''), int(exp)


def plain_number(v):
    if math.isnan(v):
        return ' NAN '
    if math.isinf(v):
        return (' INF ' if v > 0 else '-INF ')
    sign = '-' if v < 0 else ' '
    a = abs(v)
    if a == 0:
        return ' 0 '
    if a == math.floor(a) and a < 1e16:
        return sign + str(int(a)) + ' '
    digits, x = _digits16(a)
    if -1 <= x <= 15:
        if x == -1:
            intpart, frac = '', digits
        else:
            intpart, frac = digits[:x + 1], digits[x + 1:]
        frac = frac.rstrip('0')
        body = intpart + ('.' + frac if frac else '')
    else:
        frac = digits[1:].rstrip('0')
        body = digits[0] + ('.' + frac if frac else '') + 'E' + ('+' if x >= 0 else '-') + '%03d' % abs(x)
    return sign + body + ' '


def _decimal_of(a):
    """The digit string of |v| that the fields round, as a Decimal."""
    if a == math.floor(a) and a < 1e16:
        return Decimal(int(a))
    digits, x = _digits16(a)
    return Decimal(digits[0] + '.' + digits[1:] + 'E' + str(x))


def number_field(v, int_pos, frac_pos):
    width = int_pos + (1 + frac_pos if frac_pos else 0)
    if math.isnan(v) or math.isinf(v):
        return '%' + plain_number(v).lstrip(' ')
    a = abs(v)
    d = Decimal(0) if a == 0 else _decimal_of(a)
    q = d.quantize(Decimal(1).scaleb(-frac_pos), rounding=ROUND_HALF_UP)
    text = format(q, 'f')
    intpart, _, frac = text.partition('.')
    intpart = intpart.lstrip('0')
    if len(intpart) > int_pos:
        return '%' + plain_number(v).lstrip(' ')
    if intpart == '' and int_pos > 0:
        intpart = '0'
    body = ('-' if v < 0 else '') + intpart + ('.' + frac if frac_pos else '')
    if len(body) > width:
        return '%' + plain_number(v).lstrip(' ')
    return body.rjust(width)


def format_line(picture, items):
    """Applies a picture (the format-string rules) to items; returns the whole line."""
    # Parse into literal pieces and fields.
    parts = []  # ('lit', text) or ('num', ip, fp) or ('text',)
    i, n = 0, len(picture)
    lit = ''
    while i < n:
        c = picture[i]
        if c == '_' and i + 1 < n:
            lit += picture[i + 1]
            i += 2
            continue
        if c == '#' or (c == '.' and i + 1 < n and picture[i + 1] == '#'):
            j = i
            while j < n and picture[j] in '#.':
                j += 1
            run = picture[i:j]
            ip, _, fp = run.partition('.')
            if lit:
                parts.append(('lit', lit))
                lit = ''
            parts.append(('num', len(ip), len(fp), '.' in run))
            i = j
            continue
        if c == '&':
            if lit:
                parts.append(('lit', lit))
                lit = ''
            parts.append(('text',))
            i += 1
            continue
        lit += c
        i += 1
    if lit:
        parts.append(('lit', lit))
    fields = [p for p in parts if p[0] != 'lit']
    assert len(fields) == len(items), (picture, items)
    out = ''
    k = 0
    for p in parts:
        if p[0] == 'lit':
            out += p[1]
        elif p[0] == 'text':
            out += items[k]
            k += 1
        else:
            _, ip, fp, has_point = p
            # A field such as "##." has a point but no fraction positions.
            if has_point and fp == 0:
                field = number_field(items[k], ip, 0) + '.'
            else:
                field = number_field(items[k], ip, fp)
            out += field
            k += 1
    return out


def value_line(v):
    """A series file line: the value picture."""
    return format_line('######.##', [v])


# ---------------------------------------------------------------------------
# The observation table: dict series -> list of float32 values, slot 0 = 0.

SERIES = ['SP500', 'PRIME', 'TBILL', 'TBOND', 'CPI', 'UNEMP', 'SPDIVM', 'SPPEM']
LAG = {'SP500': 0, 'PRIME': 0, 'TBILL': 0, 'TBOND': 0, 'CPI': 2, 'UNEMP': 2, 'SPDIVM': 0, 'SPPEM': 0}
MONTHS = ['Dec', 'Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec']


class Table:
    def __init__(self, values, start_year):
        self.v = values          # name -> [0.0, slot1, slot2, ...]
        self.start_year = start_year

    def count(self, s):
        return len(self.v[s]) - 1

    def __call__(self, s, t):
        return self.v[s][t]


def ey(tab, t):
    return (1 / tab('SPPEM', t)) * 100


def operand(tab, a, t):
    return ey(tab, t) if a == 'EY' else tab(a, t)


def moving_average(tab, s, n, k):
    r = n - LAG[s]
    total = f32(0.0)
    for i in range(k):
        total = f32(tab(s, r - i) + total)
    return f32(total / k)


def window_mean(i0, i1, step):
    total = f32(0.0)
    for i in range(i0, i1 + 1):
        total = f32(step(i, total))
    return f32(total / (i1 - i0 + 1))


def p_level(tab, n, s):
    return tab(s, n)


def p_change_ratio(tab, n, s, k):
    r = n - LAG[s]
    return tab(s, r) / tab(s, r - k)


def p_spread(tab, n, a, b):
    return operand(tab, a, n) - operand(tab, b, n)


def p_spread_change(tab, n, a, b, k):
    return ((operand(tab, a, n) - operand(tab, b, n)) - operand(tab, a, n - k)) + operand(tab, b, n - k)


def p_ratio_ma(tab, n, s, k):
    return tab(s, n - LAG[s]) / moving_average(tab, s, n, k)


def p_spread_vs_ma(tab, n, a, b, k):
    ma = moving_average(tab, a, n, k)
    mb = moving_average(tab, b, n, k)
    d = f32(ma - mb)
    return (tab(a, n) - tab(b, n)) - d


def p_spread_vs_wm(tab, n, a, b, k):
    m = window_mean(0, k - 1, lambda i, s: (operand(tab, a, n - i) + s) - operand(tab, b, n - i))
    return (operand(tab, a, n) - operand(tab, b, n)) - m


def p_yield_curve(tab, n):
    return tab('TBILL', n) / tab('TBOND', n)


def p_yield_curve_change(tab, n, k):
    return ((tab('TBILL', n) / tab('TBOND', n)) / tab('TBILL', n - k)) * tab('TBOND', n - k)


def p_yield_curve_vs_wm(tab, n, k):
    m = window_mean(0, k - 1, lambda i, s: (tab('TBILL', n - i) / tab('TBOND', n - i)) + s)
    return (tab('TBILL', n) / tab('TBOND', n)) / m


def inflation_ratio(tab, n, d):
    return tab('CPI', n - 2 - d) / tab('CPI', n - 14 - d)


def p_inflation_change(tab, n, d):
    return (tab('CPI', n - 2) / tab('CPI', n - 14)) - (tab('CPI', n - 2 - d) / tab('CPI', n - 14 - d))


def p_inflation_vs_wm(tab, n, k):
    m = window_mean(2, k + 1, lambda i, s: (tab('CPI', n - i) / tab('CPI', n - i - 12)) + s)
    return inflation_ratio(tab, n, 0) - m


P = {
    'level': p_level, 'changeRatio': p_change_ratio, 'spread': p_spread,
    'spreadChange': p_spread_change, 'ratioToMA': p_ratio_ma, 'spreadVsMA': p_spread_vs_ma,
    'spreadVsWM': p_spread_vs_wm, 'yieldCurve': p_yield_curve, 'yieldCurveChange': p_yield_curve_change,
    'yieldCurveVsWM': p_yield_curve_vs_wm, 'inflationChange': p_inflation_change,
    'inflationVsWM': p_inflation_vs_wm,
}

# (intercept, [(kind, args, centre, coefficient), ...]) for Y(1) .. Y(12).
MODELS = [
    (1.016539, [
        ('changeRatio', ('TBOND', 6), 1.020811, -0.3026972),
        ('level', ('SPDIVM',), 3.957908, 0.01669547),
        ('spreadChange', ('EY', 'TBOND', 3), -0.04883721, -0.01710522),
        ('spread', ('SPDIVM', 'TBILL'), -2.787642, 0.005570856),
        ('changeRatio', ('SP500', 6), 1.038146, -0.1048315),
        ('changeRatio', ('PRIME', 12), 1.053917, -0.03462818)]),
    (1.033522, [
        ('spreadVsMA', ('SPDIVM', 'TBILL', 24), -0.1233083, 0.02895533),
        ('level', ('SPDIVM',), 3.957908, 0.03296857),
        ('spreadChange', ('TBOND', 'TBILL', 6), 0.04019934, -0.01611029),
        ('ratioToMA', ('TBOND', 6), 1.0075, -0.4533433),
        ('inflationChange', (24,), 0.0012955, 0.3953),
        ('changeRatio', ('CPI', 6), 1.027007, -1.086765),
        ('ratioToMA', ('SPDIVM', 48), 1.009555, 0.090996),
        ('changeRatio', ('PRIME', 12), 1.053917, -0.05227),
        ('spreadVsMA', ('TBOND', 'TBILL', 48), 0.113104, -0.009553)]),
    (1.06686, [
        ('spreadChange', ('SPDIVM', 'TBILL', 12), -0.1321926, 0.037208),
        ('level', ('SPDIVM',), 3.957908, 0.123299),
        ('ratioToMA', ('CPI', 48), 1.106326, -1.299308),
        ('ratioToMA', ('UNEMP', 12), 1.00369, 0.279856),
        ('spreadChange', ('TBOND', 'TBILL', 12), 0.063787, -0.014157),
        ('inflationChange', (6,), 0.00058986, -1.0752),
        ('inflationChange', (24,), 0.0012955, 0.8957),
        ('changeRatio', ('PRIME', 12), 1.053917, -0.057924),
        ('changeRatio', ('SPPEM', 6), 1.011999, -0.101598),
        ('changeRatio', ('SPDIVM', 12), 1.011105, -0.104051)]),
    (1.00995, [
        ('spreadChange', ('SPDIVM', 'TBILL', 12), -0.132393, -0.006429),
        ('changeRatio', ('SP500', 6), 1.038146, 0.126375),
        ('spread', ('EY', 'TBOND'), 0.676312, 0.00634),
        ('changeRatio', ('SP500', 24), 1.138564, 0.043443),
        ('changeRatio', ('PRIME', 1), 1.003344, -0.209677),
        ('yieldCurve', (), 0.896514, 0.052364)]),
    (1.020206, [
        ('spreadChange', ('SPDIVM', 'TBILL', 12), -0.132193, -0.011488),
        ('ratioToMA', ('SP500', 6), 1.0132, 0.422853),
        ('spread', ('EY', 'TBOND'), 0.676312, 0.011096),
        ('changeRatio', ('SP500', 24), 1.138564, 0.084159),
        ('spreadChange', ('SPDIVM', 'TBILL', 3), -0.032757, 0.011538),
        ('spread', ('TBOND', 'TBILL'), 0.7750166, -0.009194),
        ('spreadChange', ('SPDIVM', 'TBOND', 24), -0.347043, 0.009165),
        ('spreadChange', ('EY', 'TBOND', 6), -0.113721, -0.009118)]),
    (1.04108, [
        ('spread', ('EY', 'TBOND'), 0.676312, 0.030057),
        ('ratioToMA', ('SP500', 24), 1.05994, 0.4653455),
        ('spread', ('TBOND', 'TBILL'), 0.775017, -0.023074),
        ('spreadChange', ('SPDIVM', 'TBOND', 24), -0.347043, 0.019154),
        ('inflationVsWM', (12,), 0.00051651, 1.683),
        ('changeRatio', ('SPDIVM', 24), 1.026595, -0.078223),
        ('spreadVsWM', ('EY', 'TBOND', 12), -0.097904, -0.018065)]),
    (1.017176, [
        ('ratioToMA', ('SP500', 12), 1.030104, 0.4642302),
        ('spread', ('EY', 'TBILL'), 1.451328, 0.01696969),
        ('spreadChange', ('SPDIVM', 'TBOND', 12), -0.195748, -0.024995),
        ('spreadChange', ('TBOND', 'TBILL', 6), 0.04019934, 0.023266),
        ('changeRatio', ('UNEMP', 24), 1.044055, -0.108005),
        ('level', ('SPDIVM',), 3.957908, -0.021432),
        ('changeRatio', ('CPI', 6), 1.027007, 1.021452),
        ('ratioToMA', ('SPDIVM', 48), 1.00955, -0.116483)]),
    (1.03563, [
        ('spread', ('SPDIVM', 'TBILL'), -2.787642, 0.042023),
        ('ratioToMA', ('SP500', 24), 1.05994, 0.487777),
        ('changeRatio', ('CPI', 6), 1.027007, 3.564004),
        ('spreadChange', ('TBOND', 'TBILL', 3), 0.021096, 0.044394),
        ('ratioToMA', ('UNEMP', 24), 1.00871, -0.301316),
        ('changeRatio', ('SP500', 6), 1.038146, 0.375039),
        ('changeRatio', ('TBOND', 12), 1.039422, 0.236683),
        ('spreadVsMA', ('SPDIVM', 'TBOND', 48), -0.377625, -0.023238)]),
    (1.068292, [
        ('spread', ('SPDIVM', 'TBILL'), -2.787642, 0.0528395),
        ('changeRatio', ('SP500', 24), 1.138564, 0.4173902),
        ('spread', ('EY', 'TBOND'), 0.6763111, 0.03654822),
        ('spreadVsMA', ('SPDIVM', 'TBOND', 12), -0.09879569, -0.1074818),
        ('yieldCurveVsWM', (48,), 1.008827, -0.2072433),
        ('yieldCurveChange', (12,), 1.018534, 0.213136),
        ('ratioToMA', ('SP500', 12), 1.030104, 0.3923),
        ('spread', ('EY', 'TBILL'), 1.451329, 0.015725)]),
    (1.013479, [
        ('ratioToMA', ('CPI', 12), 1.024498, 0.440849),
        ('spreadVsWM', ('TBOND', 'TBILL', 24), 0.056154, -0.002445),
        ('ratioToMA', ('TBOND', 3), 1.002916, 0.061574),
        ('inflationChange', (3,), 0.00031287, -0.1308),
        ('spreadVsWM', ('EY', 'TBILL', 48), -0.203613, 0.000516)]),
    (1.027305, [
        ('ratioToMA', ('CPI', 12), 1.024498, 0.870189),
        ('spreadVsWM', ('TBOND', 'TBILL', 24), 0.056154, -0.004954),
        ('spreadChange', ('SPDIVM', 'TBOND', 1), -0.016744, -0.007567),
        ('spread', ('EY', 'TBILL'), 1.451329, 0.001023),
        ('inflationVsWM', (48,), 0.00148362, -0.0734),
        ('yieldCurveChange', (12,), 1.018534, 0.005807),
        ('changeRatio', ('SP500', 6), 1.038146, 0.013486)]),
    (1.055884, [
        ('ratioToMA', ('CPI', 12), 1.024498, 1.640951),
        ('yieldCurveChange', (12,), 1.018534, 0.060477),
        ('spread', ('EY', 'TBILL'), 1.451329, 0.002899),
        ('ratioToMA', ('SPDIVM', 24), 1.002696, -0.040132),
        ('spreadVsWM', ('SPDIVM', 'TBILL', 6), -0.028184, -0.004194),
        ('spreadVsWM', ('EY', 'TBILL', 48), -0.203613, 0.001944),
        ('changeRatio', ('TBOND', 1), 1.003352, 0.090805),
        ('spreadVsWM', ('TBOND', 'TBILL', 24), 0.056154, -0.002038)]),
]


def evaluate_models(tab, n):
    y = []
    for intercept, terms in MODELS:
        zs = []
        for kind, args, centre, coef in terms:
            pred = P[kind](tab, n, *args)
            zs.append(f32(coef * (pred - centre)))
        total = zs[0] + intercept
        for z in zs[1:]:
            total = total + z
        y.append(f32(total))
    return [None] + y  # 1-based


def allocation_inputs(y, tab, n):
    r, s = [None] * 4, [None] * 4
    r[1] = f32(((4 * y[1] + 2 * y[2]) + y[3]) / 3 + tab('SPDIVM', n))
    s[1] = f32(9.3937)
    b = f32(((4 * (y[4] - 1) + 2 * (y[5] - 1)) + (y[6] - 1)) / 3 + 1)
    r[2] = f32(((1 / b) * 100 + tab('TBOND', n)) - 100)
    s[2] = f32(7.95939)
    d = f32(((((y[7] + 1) + y[8]) + y[9]) * tab('TBILL', n)) / 4)
    r[3] = f32((d * 365) / (360 - 0.9 * d))
    s[3] = f32(tab('TBILL', n) * 0.1656179)
    return r, s, b


# ---------------------------------------------------------------------------
# Allocation.

NAMES = [None, 'S&P 500 STOCKS', '30 YEAR TREASURY BONDS', '3 MONTH TREASURY BILLS']
RHO12, RHO13, RHO23 = f32(0.4), f32(-0.11), f32(-0.15)


def portfolio_sigma(w, s):
    v = f32(w[1] * w[1] * s[1] * s[1])
    v = f32(w[2] * w[2] * s[2] * s[2] + v)
    v = f32(w[3] * w[3] * s[3] * s[3] + v)
    v = f32(w[1] * 2 * w[2] * s[1] * s[2] * RHO12 + v)
    v = f32(w[1] * 2 * w[3] * s[1] * s[3] * RHO13 + v)
    v = f32(w[2] * 2 * w[3] * s[2] * s[3] * RHO23 + v)
    return f32(math.sqrt(v))


def rank_assets(r):
    best = 1
    if r[best] < r[2]:
        best = 2
    if r[best] < r[3]:
        best = 3
    worst = 3
    if r[worst] > r[1]:
        worst = 1
    if r[worst] > r[2]:
        worst = 2
    return best, 6 - best - worst, worst


def choose_outcome(r, rank):
    b, m, x = rank
    if r[b] <= 0:
        return 'AllCash'
    if r[m] <= 0:
        return 'SingleAsset'
    if r[x] <= 0:
        return 'TwoAsset'
    return 'ThreeAsset'


MOVES = {1: (1, -1), 2: (0, -1), 3: (-1, 0), 4: (-1, 1), 5: (0, 1), 6: (1, 0)}


def find_conservative(r, s):
    w = [None, 0.0, 0.0, 1.0]
    bw = list(w)
    sc = portfolio_sigma(w, s)
    for h in (f32(0.5), f32(0.1), f32(0.01)):
        while True:
            improved = False
            for m in range(1, 7):
                d1, d2 = MOVES[m]
                w1 = bw[1] if d1 == 0 else f32(h + bw[1]) if d1 > 0 else f32(bw[1] - h)
                w2 = bw[2] if d2 == 0 else f32(h + bw[2]) if d2 > 0 else f32(bw[2] - h)
                w = [None, f32(w1), f32(w2), f32(1 - w1 - w2)]
                if all(0 <= w[i] <= 1 for i in (1, 2, 3)):
                    sv = portfolio_sigma(w, s)
                    if sc > sv:
                        improved, sc, bw = True, sv, list(w)
            if not improved:
                break
    rc = f32(r[1] * bw[1] + r[2] * bw[2] + r[3] * bw[3])
    return bw, sc, rc


def find_two_asset_conservative(r, s, rank):
    b, m, x = rank
    w = [None, 0.0, 0.0, 0.0]
    w[x], w[m], w[b] = 0.0, 1.0, 0.0
    sv = portfolio_sigma(w, s)
    while True:
        sc = sv
        w[m] = f32(w[m] - 0.01)
        if w[m] < 0:
            break
        w[b] = f32(1 - w[m])
        sv = portfolio_sigma(w, s)
        if sc <= sv:
            break
    w[m] = f32(0.01 + w[m])
    w[b] = f32(1 - w[m])
    rc = f32(r[m] * w[m] + r[b] * w[b])
    return w, sc, rc


def find_aggressive(r, s, rank):
    b, m, x = rank
    t = f32(0.5 * r[b] + 0.5 * r[m])
    if r[x] == r[b]:
        d = f32(0.01)
    else:
        d = f32(((r[b] - t) / (r[b] - r[x])) / 50)
    w = [None, 0.0, 0.0, 0.0]
    w[x], w[m], w[b] = 0.0, 0.5, 0.5
    sv = portfolio_sigma(w, s)
    while True:
        sa = sv
        w[m] = f32(w[m] - 0.01)
        w[x] = f32(d + w[x])
        if w[m] < 0:
            break
        w[b] = f32(1 - w[m] - w[x])
        sv = portfolio_sigma(w, s)
        if sa <= sv:
            break
    w[m] = f32(0.01 + w[m])
    w[x] = f32(w[x] - d)
    w[b] = f32(1 - w[m] - w[x])
    return w, sa, t


class Out:
    """The two outputs: screen lines and report-channel lines."""

    def __init__(self, copy_on):
        self.copy_on = copy_on
        self.screen = []   # recorded screen text pieces
        self.copy = []     # report-channel lines

    def both(self, text):
        self.screen.append(text + '\n')
        if self.copy_on:
            self.copy.append(text)

    def screen_only(self, text):
        self.screen.append(text + '\n')

    def copy_only(self, text):
        if self.copy_on:
            self.copy.append(text)

    def clear(self):
        self.screen.append('\f\n')

    def pause(self, prompt):
        # The prompt, then the echoed Enter ends the line.
        self.screen.append(prompt + '\n')


PER_YEAR = '% per year.'


def allocation_report(out, r, s):
    out.clear()
    out.both('                   ASSET ALLOCATION')
    out.both(' ')
    mid = '% per year with std. dev. of'
    out.both(format_line('Stocks should yield ###.# & ##.# &', [r[1], mid, s[1], '%.']))
    out.both(format_line('Bonds should yield ###.# & ##.# &', [r[2], mid, s[2], '%.']))
    out.both(format_line('T Bills should yield ###.# & ##.# &', [r[3], mid, s[3], '%.']))
    out.both(' ')
    rank = rank_assets(r)
    b, m, x = rank
    outcome = choose_outcome(r, rank)
    detail = {'outcome': outcome, 'rank': rank}
    if outcome == 'AllCash':
        out.both('The Conservative and Aggressive portfolios are both 100% cash.')
        out.both('The best yield available is below zero.  Hold cash.')
        out.screen_only(' ')
    elif outcome == 'SingleAsset':
        out.both('The Conservative and Aggressive portfolios are identical now.')
        out.both('Hold 100% ' + NAMES[b])
        out.both(' ')
        out.both(format_line('Expected return is ##.# &', [r[b], PER_YEAR]))
        out.both(format_line('Expected standard deviation is ##.# &', [s[b], PER_YEAR]))
        out.screen_only(' ')
    else:
        if outcome == 'TwoAsset':
            t = f32((r[m] + r[b]) / 2)
            aw = [None, 0.0, 0.0, 0.0]
            aw[x], aw[b], aw[m] = 0.0, 0.5, 0.5
            sa = portfolio_sigma(aw, s)
            cw, sc, rc = find_two_asset_conservative(r, s, rank)
            held = [m, b]
        else:
            aw, sa, t = find_aggressive(r, s, rank)
            cw, sc, rc = find_conservative(r, s)
            held = [1, 2, 3]
        out.both('     Conservative portfolio')
        out.both(' ')
        for i in held:
            out.both(format_line('###.# % &', [100 * cw[i], NAMES[i]]))
        out.both(format_line('Expected return is ##.# &', [rc, PER_YEAR]))
        out.both(format_line('Expected standard deviation is ##.# &', [sc, PER_YEAR]))
        out.both(' ')
        out.copy_only(' ')
        detail.update(T=t, Rc=rc, aggressive=aw[1:], conservative=cw[1:], Sa=sa, Sc=sc)
        if t <= rc:
            out.both('Aggressive portfolio is the same as above.')
        else:
            out.both('     Aggressive portfolio')
            out.both(' ')
            if outcome == 'TwoAsset':
                out.both(' 50.0% ' + NAMES[m])
                out.both(' 50.0% ' + NAMES[b])
            else:
                for i in (1, 2, 3):
                    out.both(format_line('###.# % &', [100 * aw[i], NAMES[i]]))
            out.both(format_line('Expected return is ##.# &', [t, PER_YEAR]))
            out.both(format_line('Expected standard deviation is ##.# &', [sa, PER_YEAR]))
        out.both(' ')
    if not out.copy_on:
        out.pause('Press Enter to return to menu.')
    return detail


def forecast_report(tab, copy_on):
    """Runs the whole report; returns (Out, details)."""
    out = Out(copy_on)
    n = tab.count('SP500')
    out.clear()
    month = MONTHS[n % 12]
    year = tab.start_year + (n - 1) // 12
    head = month + plain_number(year)
    out.screen_only(head + '          ECONOMETRIC MODELS')
    out.copy_only(head + '           ECONOMETRIC MODELS')
    out.both(' ')
    y = evaluate_models(tab, n)
    raw = list(y)
    sp = tab('SP500', n)
    out.both('      S&P 500 FORECASTS')
    out.both(format_line('The S_&P 500 index now is #####.##', [sp]))
    for m in (1, 2, 3):
        y[m] = f32(100 * y[m] - 100)
    labels = {1: 'Predicted in 3 months:   ', 2: 'Predicted in 6 months:   ', 3: 'Predicted in 1 year:     '}
    for m in (1, 2, 3):
        p = sp * ((y[m] / 100) + 1)
        if y[m] >= 0:
            out.both(format_line(labels[m] + '#####.##     ## % Higher', [p, y[m]]))
        else:
            out.both(format_line(labels[m] + '#####.##     ## % Lower', [p, -y[m]]))
    out.both(' ')
    tb = tab('TBOND', n)
    out.both('      TREASURY BOND RATE FORECASTS')
    out.both(format_line('The current T bond rate is    ##.## %', [tb]))
    out.both(format_line('Predicted rate in 3 months is ##.## %', [y[4] * tb]))
    out.both(format_line('Predicted rate in 6 months is ##.## %', [y[5] * tb]))
    out.both(format_line('Predicted rate in 1 year is   ##.## %', [y[6] * tb]))
    out.both(' ')
    tl = tab('TBILL', n)
    out.both('      TREASURY BILL DISCOUNT RATE FORECASTS')
    out.both(format_line('The current T bill rate is    ##.## %', [tl]))
    out.both(format_line('Predicted rate in 3 months is ##.## %', [y[7] * tl]))
    out.both(format_line('Predicted rate in 6 months is ##.## %', [y[8] * tl]))
    out.both(format_line('Predicted rate in 1 year is   ##.## %', [y[9] * tl]))
    out.both(' ')
    if not copy_on:
        out.pause('Press Enter to continue.')
        out.screen_only(' ')
    c = lambda t: tab('CPI', t)
    out.both('      INFLATION FORECASTS')
    out.both(format_line('Consumer price inflation rate now is        ###.## %', [(c(n - 2) / c(n - 14)) * 100 - 100]))
    out.both(format_line('Predicted CPI inflation rate in 3 months is ###.## %', [((c(n - 2) * y[10]) / c(n - 11)) * 100 - 100]))
    out.both(format_line('Predicted CPI inflation rate in 6 months is ###.## %', [((c(n - 2) * y[11]) / c(n - 8)) * 100 - 100]))
    out.both(format_line('Predicted CPI inflation rate in 1 year is   ###.## %', [100 * y[12] - 100]))
    out.screen_only(' ')
    for _ in range(3):
        out.copy_only(' ')
    if not copy_on:
        out.pause('Press Enter to continue.')
    r, s, b = allocation_inputs(y, tab, n)
    detail = allocation_report(out, r, s)
    if copy_on:
        out.copy.append('\f')
    detail.update(Y=raw[1:], pct=y[1:4], R=r[1:], S=s[1:], b=b, N=n)
    return out, detail


# ---------------------------------------------------------------------------
# Self-check against the figures published for the two exact reference sets.

def exact_reference(kind, n=80, start_year=1963):
    level = {'SP500': 300, 'PRIME': 10, 'TBILL': 6, 'TBOND': 8, 'CPI': 120, 'UNEMP': 6, 'SPDIVM': 4, 'SPPEM': 16}
    slope = {'SP500': 2, 'PRIME': 0.0625, 'TBILL': 0.0625, 'TBOND': 0.03125, 'CPI': 0.5, 'UNEMP': -0.03125,
             'SPDIVM': -0.015625, 'SPPEM': 0.0625}
    vals = {}
    for s in SERIES:
        cnt = n - LAG[s]
        col = [0.0]
        for t in range(1, cnt + 1):
            j = t - n
            col.append(f32(level[s] + (slope[s] * j if kind == 'trend' else 0)))
        vals[s] = col
    return Table(vals, start_year)


def self_check():
    want = {
        'constant': [1.03295958, 1.0743953, 1.21996057, 0.975904763, 0.965781152, 0.918083966, 0.95436877,
                     0.912514567, 0.919957638, 1.00278282, 1.00439644, 1.01127636],
        'trend': [1.02139044, 1.01145732, 1.03375375, 0.994153738, 0.989810884, 0.945233643, 1.02983677,
                  1.11075342, 1.01716685, 1.01332855, 1.02866983, 1.05499613],
    }
    inputs = {
        'constant': ([20.6863174, 16.9615269, 5.84211588], 0.917755127, [9.3937, 7.95939, 0.993707418]),
        'trend': ([8.74100494, 11.395854, 6.4234066], 0.967156768, [9.3937, 7.95939, 0.993707418]),
    }
    for kind in ('constant', 'trend'):
        tab = exact_reference(kind)
        out, det = forecast_report(tab, True)
        for m, (got, exp) in enumerate(zip(det['Y'], want[kind]), 1):
            assert got == f32(exp), (kind, m, repr(got), exp)
        r, b, s = inputs[kind]
        assert det['R'] == [f32(v) for v in r], (kind, det['R'])
        assert det['b'] == f32(b), (kind, det['b'])
        assert det['S'] == [f32(v) for v in s], (kind, det['S'])
    # The constant set's published lines.
    out, det = forecast_report(exact_reference('constant', 324), True)
    assert out.copy[0] == 'Dec 1989            ECONOMETRIC MODELS', out.copy[0]
    assert out.copy[4] == 'Predicted in 3 months:     309.89      3 % Higher', out.copy[4]
    assert det['pct'] == [f32(3.29595804), f32(7.4395299), f32(21.9960575)]
    # Formatting examples.
    cases = [('######.##', [285.4], '   285.40'), ('######.##', [-5.3], '    -5.30'), ('######.##', [0], '     0.00'),
             ('######.##', [1234567], '%1234567 '), ('##.##', [9.999], '10.00'), ('##.##', [-0.5], '-0.50'),
             ('##', [12.5], '13'), ('##', [99.5], '%99.5 '), ('##.#', [-15.25], '%-15.25 '),
             ('The S_&P 500 index now is #####.##', [294.87], 'The S&P 500 index now is   294.87'),
             ('Expected return is ##.# &', [-15.25, '% per year.'], 'Expected return is %-15.25  % per year.'),
             ('& ####   ######.##', ['Jan', 1990, 301.35], 'Jan 1990      301.35'),
             ('##.##', [0.125], ' 0.13'), ('##.##', [-0.001], '-0.00'), ('######.##', [f32(1.005)], '     1.00')]
    for pic, items, exp in cases:
        got = format_line(pic, items)
        assert got == exp, (pic, items, got, exp)
    for returns, want in [((5, 5, 5), (1, 2, 3)), ((6, 6, 2), (1, 2, 3)), ((2, 6, 6), (2, 3, 1)),
                          ((6, 2, 2), (1, 2, 3)), ((2, 2, 6), (3, 2, 1))]:
        assert rank_assets([None] + list(returns)) == want, (returns, rank_assets([None] + list(returns)))
    assert choose_outcome([None, 3, 0, -1], rank_assets([None, 3, 0, -1])) == 'SingleAsset'
    assert choose_outcome([None, 3, 2, 0], rank_assets([None, 3, 2, 0])) == 'TwoAsset'
    # The walks' last weights: 100 steps of 0.01 from 1, and 50 from 0.5, stay above zero.
    w = 1.0
    for _ in range(100):
        w = f32(w - 0.01)
    assert 6.5e-7 < w < 6.7e-7 and f32(w - 0.01) < 0, w
    w = 0.5
    for _ in range(50):
        w = f32(w - 0.01)
    assert 1.7e-7 < w < 1.9e-7 and f32(w - 0.01) < 0, w
    for v, exp in [(1989, ' 1989 '), (-1, '-1 '), (0, ' 0 '), (0.5, ' .5 '), (123.25, ' 123.25 '),
                   (0.05, ' 5E-002 '), (1.5e20, ' 1.5E+020 '), (1e16, ' 1E+016 '), (9999999999999999, ' 9999999999999999 '),
                   (f32(-5.3), '-5.300000190734863 ')]:
        assert plain_number(v) == exp, (v, plain_number(v), exp)


def read_values(path):
    """The values of a data file as the program reads them: one number a line."""
    with open(path, 'rb') as f:
        text = f.read().decode('ascii')
    lines = text.split('\r\n')
    assert lines[-1] == '', path
    return [f32(float(line)) for line in lines[:-1]]


def load_case(folder):
    with open(os.path.join(folder, 'ISTYR'), 'rb') as f:
        start_year = int(f.read().split()[0])
    vals = {s: [0.0] + read_values(os.path.join(folder, s)) for s in SERIES}
    return Table(vals, start_year)


def write_expected(folder):
    """copy.txt: the report file (CR LF lines); screen.txt: the screen with the copy off."""
    tab = load_case(folder)
    out, det = forecast_report(tab, True)
    with open(os.path.join(folder, 'copy.txt'), 'wb') as f:
        f.write(''.join(line + '\r\n' for line in out.copy).encode('ascii'))
    screen, _ = forecast_report(tab, False)
    with open(os.path.join(folder, 'screen.txt'), 'wb') as f:
        f.write(''.join(screen.screen).encode('ascii'))
    return det


def main(argv):
    self_check()
    if len(argv) < 2:
        print('model self-check passed')
        return
    root = argv[1]
    for name in sorted(os.listdir(root)):
        folder = os.path.join(root, name)
        if os.path.isdir(folder):
            det = write_expected(folder)
            print('%-32s N=%3d %-11s R=%s' % (name, det['N'], det['outcome'],
                                             ' '.join('%.4f' % v for v in det['R'])))


if __name__ == '__main__':
    main(sys.argv)
