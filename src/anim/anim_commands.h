// The four anim commands over .adm tables, .bad clips and t3a text.
#pragma once

#include <string>

namespace t3di {

int run_anim_build(const std::string& set_path, const std::string& out_path);
int run_anim_scene(const std::string& in_path, const std::string& out_path);
int run_anim_info(const std::string& in_path, int mode);
int run_anim_compare(const std::string& expected_path, const std::string& actual_path);

}  // namespace t3di
