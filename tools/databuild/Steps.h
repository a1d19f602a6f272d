// The data builder's table of steps.
#pragma once
#include "tools/databuild/DataBuild.h"

namespace KV {

// Every step of "data.pak", in the order they run. sourceDir is the repository's root, for steps
// that read sources kept there.
std::vector<DataStep> DataPakSteps(const std::string &sourceDir);

} // namespace KV
