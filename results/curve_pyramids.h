// Min/max pyramids of a result's columns, built by the job that read them
// and kept beside the result, so the curve page draws a whole file at once.
#pragma once

#include "results/minmax_pyramid.h"

#include <cstddef>
#include <utility>
#include <vector>

// A column's data pointer and length: a set of pyramids fits columns only
// while every one is unchanged.
using CurveColumnsKey = std::vector<std::pair<const double*, std::size_t>>;
CurveColumnsKey curveColumnsKey(const std::vector<std::vector<double>>& columns);

// Min/max pyramids of a set of columns and the columns they were built from.
struct CurvePyramids {
    CurveColumnsKey builtFrom;
    std::vector<MinMaxPyramid> pyramids;
};
CurvePyramids buildCurvePyramids(const std::vector<std::vector<double>>& columns);
bool curvePyramidsFit(const CurvePyramids& pyramids, const std::vector<std::vector<double>>& columns);
