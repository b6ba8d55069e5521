// User points, lights and occlusion records, compared position by position
// (record i with record i). Occlusion faces are paired because their order
// and starting corners may differ. Light and occlusion geometry is compared
// and printed in the mission frame; user points are stored in it (16.16).
#pragma once

#include "compare/compare_report.h"
#include "model3di/model.h"

namespace t3di {

void compare_user_points(CompareReport* report, const Model& expected, const Model& actual);
void compare_lights(CompareReport* report, const Model& expected, const Model& actual);
void compare_occlusion(CompareReport* report, const Model& expected, const Model& actual);

}  // namespace t3di
