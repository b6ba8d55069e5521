// Parts and part animation of one pair of levels of detail, compared
// position by position: row i with row i, part i with part i. Part vectors
// are compared and printed in the mission frame. Animation tracks are
// compared by their printed form, in which a register-driven track names its
// register, so models that number their registers differently compare equal.
#pragma once

#include <string>

#include "compare/compare_report.h"
#include "model3di/model.h"

namespace t3di {

// "-" for an empty track; else "style param rate start end", where a register
// style's param is the register's name, or "#" + param without one.
std::string track_text(const Model& model, const PanmTrack& track);

void compare_panm(CompareReport* report, const std::string& level_label, const Model& expected_model,
                  const ModelLod& expected, const Model& actual_model, const ModelLod& actual);

// Called only when both levels have the same number of parts.
void compare_parts(CompareReport* report, const std::string& level_label, const ModelLod& expected,
                   const ModelLod& actual);

}  // namespace t3di
