#include "backtest/stats/distributions.h"

#include <boost/math/distributions/normal.hpp>
#include <cmath>
#include <boost/math/distributions/students_t.hpp>

namespace oxby::stats {

namespace {
// Out-of-range arguments give NaN rather than an exception: a p-value that cannot be
// had is shown empty, it does not end the run.
using Policy = boost::math::policies::policy<boost::math::policies::domain_error<boost::math::policies::ignore_error>,
                                             boost::math::policies::overflow_error<boost::math::policies::ignore_error>>;
}  // namespace

double normalCdf(double x) { return boost::math::cdf(boost::math::normal_distribution<double, Policy>(), x); }

double normalQuantile(double p) { return boost::math::quantile(boost::math::normal_distribution<double, Policy>(), p); }

double studentTCdf(double x, double df) {
  return boost::math::cdf(boost::math::students_t_distribution<double, Policy>(df), x);
}

double twoSidedNormalP(double z) { return std::erfc(std::fabs(z) / std::sqrt(2.0)); }

}  // namespace oxby::stats
