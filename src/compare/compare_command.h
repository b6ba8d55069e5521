// The compare command: says whether a model is the same as an expected one.
//
// The comparison is semantic: chunk order, register order, face order and
// small numeric deviations do not make two models different. It reports
// differences (one line each), drift (values within their limits, counted
// per quantity) and malformed models (tables referring outside themselves,
// which are not compared further).
#pragma once

#include <string>

#include "compare/compare_report.h"
#include "model3di/model.h"

namespace t3di {

// Compares two models section by section into the report, in the command's
// order: collision indices, header, registers, levels of detail, user
// points, lights, occlusion, and collision when nothing is malformed. The
// paths name the models in malformed findings.
void compare_models(CompareReport* report, const std::string& expected_path, const Model& expected,
                    const std::string& actual_path, const Model& actual);

// Reads both models, compares them and prints the report: drift lines,
// difference lines and one verdict line to standard output, or only the
// malformed findings to standard error. Returns 0 for the same model (with
// drift unless `strict`), 1 otherwise.
int compare_model_files(const std::string& expected_path, const std::string& actual_path, bool strict);

// The command handler: compare_model_files with the strict flag.
int run_compare(const std::string& expected_path, const std::string& actual_path, int strict);

}  // namespace t3di
