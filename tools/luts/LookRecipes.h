#pragma once
// The editor's 40 colour looks, in bar order: look i becomes "qp_lut_<i + 1>".

#include "ColorGrading.h"

#include <functional>
#include <string>
#include <vector>

struct LookRecipe {
    std::string name;
    std::function<RGB(RGB)> grade; // device RGB in, device RGB out (clamped by the caller)
};

const std::vector<LookRecipe>& lookRecipes();
