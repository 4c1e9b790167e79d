/*
 * Prints the asset allocation section as text: the assumed return and standard deviation of each
 * asset, then the portfolios computed from them. The inputs are written first, then
 * computeAllocation runs once, and its outcome alone decides which block helpers write the rest.
 * The helpers only format and calculate no portfolio themselves, so the weights, returns and
 * deviations they show come straight from the inputs or the result. All of them write through the
 * one ReportWriter built on the caller's state, so the order of the calls is the order of the
 * text.
 */
#include "allocation/allocation_report.h"

#include <string>

#include "allocation/portfolio_search.h"
#include "model/app_state.h"
#include "output/report_writer.h"

namespace oxby {

namespace {

const std::string kBlank = " ";
const std::string kPerYear = "% per year.";

std::string nameOf(AssetId i) { return std::string(assetName(i)); }

void returnAndSigmaLines(ReportWriter& writer, double expectedReturn, double sigma) {
  writer.formattedLine("Expected return is ##.# &", {expectedReturn, kPerYear});
  writer.formattedLine("Expected standard deviation is ##.# &", {sigma, kPerYear});
}

// Weights are fractions of the money, so 0.35 prints as 35.0.
void weightLine(ReportWriter& writer, double weight, AssetId i) {
  writer.formattedLine("###.# % &", {100.0 * weight, nameOf(i)});
}

// Items must follow the order of the fields, a number for each # field and a text for each &; an
// item of the wrong kind raises a RunTimeError.
void inputLines(ReportWriter& writer, const AllocationInputs& inputs) {
  const std::string withSigma = "% per year with std. dev. of";
  const std::string close = "%.";
  writer.formattedLine("Stocks should yield ###.# & ##.# &",
                       {static_cast<double>(inputs.r(kStocks)), withSigma, static_cast<double>(inputs.s(kStocks)), close});
  writer.formattedLine("Bonds should yield ###.# & ##.# &",
                       {static_cast<double>(inputs.r(kBonds)), withSigma, static_cast<double>(inputs.s(kBonds)), close});
  writer.formattedLine("T Bills should yield ###.# & ##.# &",
                       {static_cast<double>(inputs.r(kBills)), withSigma, static_cast<double>(inputs.s(kBills)), close});
  writer.line({kBlank});
}

void allCashBlock(ReportWriter& writer) {
  writer.line({std::string("The Conservative and Aggressive portfolios are both 100% cash.")});
  writer.line({std::string("The best yield available is below zero.  Hold cash.")});
  writer.screenLine({kBlank});
}

void singleAssetBlock(ReportWriter& writer, const AllocationInputs& inputs, AssetId best) {
  writer.line({std::string("The Conservative and Aggressive portfolios are identical now.")});
  writer.line({"Hold 100% " + nameOf(best)});
  writer.line({kBlank});
  // With all the money in one asset, the portfolio's figures are that asset's own inputs.
  returnAndSigmaLines(writer, inputs.r(best), inputs.s(best));
  writer.screenLine({kBlank});
}

void conservativeBlock(ReportWriter& writer, const AllocationResult& result) {
  const ConservativePortfolio& c = result.conservative;
  writer.line({std::string("     Conservative portfolio")});
  writer.line({kBlank});
  if (result.outcome == AllocationOutcome::ThreeAsset) {
    for (AssetId i = kStocks; i <= kBills; ++i) weightLine(writer, c.weights[i], i);
  } else {
    // The worst-ranked asset has weight zero in a two-asset result, so it gets no line.
    weightLine(writer, c.weights[result.ranking.middle], result.ranking.middle);
    weightLine(writer, c.weights[result.ranking.best], result.ranking.best);
  }
  returnAndSigmaLines(writer, c.expectedReturn, c.sigma);
  writer.line({kBlank});
  writer.copyLine({kBlank});
}

void aggressiveBlock(ReportWriter& writer, const AllocationResult& result) {
  const AggressivePortfolio& a = result.aggressive;
  writer.line({std::string("     Aggressive portfolio")});
  writer.line({kBlank});
  if (result.outcome == AllocationOutcome::ThreeAsset) {
    for (AssetId i = kStocks; i <= kBills; ++i) weightLine(writer, a.weights[i], i);
  } else {
    // Fixed text that matches the 0.5 weights set in twoAssetAggressive; a change to that split
    // has to be made here too.
    writer.line({" 50.0% " + nameOf(result.ranking.middle)});
    writer.line({" 50.0% " + nameOf(result.ranking.best)});
  }
  // The return shown is the target, halfway between the best and middle returns: 5 and 4 give 4.5.
  returnAndSigmaLines(writer, a.targetReturn, a.sigma);
}

}  // namespace

void printAllocationReport(AppState& state, const AllocationInputs& inputs) {
  ReportWriter writer(state);
  state.console.clearScreen();
  writer.line({std::string("                   ASSET ALLOCATION")});
  writer.line({kBlank});
  inputLines(writer, inputs);

  const AllocationResult result = computeAllocation(inputs);
  switch (result.outcome) {
    case AllocationOutcome::AllCash:
      // The portfolios in the result are left unfilled for this outcome, so the block takes
      // nothing from it.
      allCashBlock(writer);
      break;
    case AllocationOutcome::SingleAsset:
      singleAssetBlock(writer, inputs, result.ranking.best);
      break;
    case AllocationOutcome::TwoAsset:
    case AllocationOutcome::ThreeAsset:
      conservativeBlock(writer, result);
      // The flag is set when the aggressive target return is no higher than the conservative
      // expected return, so the weights themselves may differ.
      if (result.aggressiveSameAsConservative) {
        writer.line({std::string("Aggressive portfolio is the same as above.")});
      } else {
        aggressiveBlock(writer, result);
      }
      writer.line({kBlank});
      break;
  }

  if (!state.output.copyOn) state.console.inputNumber("Press Enter to return to menu.");
}

}  // namespace oxby
