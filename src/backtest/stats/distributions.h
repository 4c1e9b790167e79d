#pragma once

// The normal and Student t distributions the track record's tests are judged by,
// from Boost.Math, so no hand-written series stands behind a p-value.
namespace oxby::stats {

double normalCdf(double x);
// The p-quantile of the standard normal, 0 < p < 1.
double normalQuantile(double p);
// Student t with `df` degrees of freedom (df > 0).
double studentTCdf(double x, double df);
// Two-sided p-value of a statistic that is standard normal under the hypothesis.
double twoSidedNormalP(double z);

}  // namespace oxby::stats
