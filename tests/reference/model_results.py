#!/usr/bin/env python3
"""Prints the twelve model results on some data folders as a C++ table.

The results come from the independent model in report_reference.py (single
precision modelled with f32()). tests/forecast/regression_models_test.cpp holds the
output; run this again after a deliberate change to the models and paste it there.

Usage:
  model_results.py FOLDER[:N]...   results at month N (default: the latest month)
  model_results.py --search FOLDER...
      months at which leaving one model's terms unrounded changes that model's
      result, a few months that between them show it for as many models as can be
(folders relative to the top of the project)
"""

import os
import struct
import sys

import report_reference as ref

TOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')


def literal(x):
    """The float as a C++ literal that reads back to exactly that float."""
    text = '%.9g' % x
    assert struct.unpack('f', struct.pack('f', float(text)))[0] == x
    if 'e' not in text and '.' not in text:
        text += '.0'
    return text + 'f'


def evaluate(tab, n, unrounded_model=None):
    """evaluate_models, except that one model's terms may be left unrounded."""
    y = []
    for m, (intercept, terms) in enumerate(ref.MODELS):
        zs = []
        for kind, args, centre, coef in terms:
            z = coef * (ref.P[kind](tab, n, *args) - centre)
            zs.append(z if m == unrounded_model else ref.f32(z))
        total = zs[0] + intercept
        for z in zs[1:]:
            total = total + z
        y.append(ref.f32(total))
    return y


def search(folders):
    shows = {}  # model -> [(folder, n)]
    for folder in folders:
        tab = ref.load_case(os.path.join(TOP, folder))
        for n in range(62, tab.count('SP500') + 1):
            y = evaluate(tab, n)
            for m in range(12):
                if evaluate(tab, n, m)[m] != y[m]:
                    shows.setdefault(m, []).append((folder, n))
    left, chosen = set(shows), []
    while left:
        count = {}
        for m in left:
            for at in shows[m]:
                count[at] = count.get(at, 0) + 1
        best = max(count, key=lambda at: (count[at], at))
        chosen.append(best)
        left = {m for m in left if best not in shows[m]}
    print('models shown: %s' % sorted(m + 1 for m in shows))
    print(' '.join('%s:%d' % at for at in chosen))


def main(args):
    if args and args[0] == '--search':
        search(args[1:])
        return
    for arg in args:
        folder, _, month = arg.partition(':')
        tab = ref.load_case(os.path.join(TOP, folder))
        n = int(month) if month else tab.count('SP500')
        y = ref.evaluate_models(tab, n)[1:]
        assert y == evaluate(tab, n)
        print('      {"%s", %d, {%s}},' % (folder, n, ', '.join(literal(v) for v in y)))


if __name__ == '__main__':
    main(sys.argv[1:])
