// The compare command: says whether a model is the same as an expected one.
//
// The comparison is semantic: chunk order, register order, face order and
// small numeric deviations do not make two models different. It reports
// differences (one line each), drift (values within their limits, counted
// per quantity) and malformed models (tables referring outside themselves,
// which are not compared further).
#pragma once

#include <string>

namespace t3di {

// Reads both models, compares them and prints the report: drift lines,
// difference lines and one verdict line to standard output, or only the
// malformed findings to standard error. Returns 0 for the same model (with
// drift unless `strict`), 1 otherwise.
int compare_model_files(const std::string& expected_path, const std::string& actual_path, bool strict);

// The command handler: compare_model_files with the strict flag.
int run_compare(const std::string& expected_path, const std::string& actual_path, int strict);

}  // namespace t3di
