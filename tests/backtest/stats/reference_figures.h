/*
 * Loads a reference file into memory once, then serves its number lists by key; a separate check
 * compares two figures within a tolerance. A missing file or key fails the test but does not stop
 * it, so lookups still return a value.
 */
#pragma once

// Figures of the statistics computed apart from the program, read from
// tests/reference/stats/NAME.txt (lines "key: v1 v2 ..."); stats_reference.py
// writes them.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace oxby::testing {

class ReferenceFigures {
 public:
  explicit ReferenceFigures(const std::string& name) {
    std::ifstream in(std::string(OXBY_SOURCE_DIR) + "/tests/reference/stats/" + name + ".txt");
    EXPECT_TRUE(in) << "no reference file " << name;
    std::string line;
    while (std::getline(in, line)) {
      const auto colon = line.find(": ");
      if (colon == std::string::npos) continue;
      std::istringstream values(line.substr(colon + 2));
      // Made before any number is read, so a key without numbers still exists; a repeated key
      // extends its list.
      std::vector<double>& out = figures_[line.substr(0, colon)];
      for (double v; values >> v;) out.push_back(v);
    }
  }
  const std::vector<double>& values(const std::string& key) const {
    // Static, so the reference returned for a missing key outlives the call.
    static const std::vector<double> none;
    const auto it = figures_.find(key);
    EXPECT_NE(it, figures_.end()) << "no reference figure " << key;
    return it == figures_.end() ? none : it->second;
  }
  double value(const std::string& key) const {
    const std::vector<double>& v = values(key);
    return v.empty() ? 0.0 : v.front();
  }
  // Records no failure, so tests can count through numbered keys until one is absent.
  bool has(const std::string& key) const { return figures_.count(key) > 0; }

 private:
  std::map<std::string, std::vector<double>> figures_;
};

// Relative agreement for figures that are the same sums in another order.
inline ::testing::AssertionResult closeTo(double expected, double actual, double relative = 1e-9) {
  // The floor of 1 keeps small figures comparable: at 1e-9, expected 2000 allows 2e-6, and 0.001
  // allows 1e-9.
  const double scale = std::max(1.0, std::abs(expected));
  if (std::abs(expected - actual) <= relative * scale) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "expected " << expected << ", got " << actual;
}

}  // namespace oxby::testing
