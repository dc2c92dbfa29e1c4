/*
 * Ties min/max pyramids to the column buffers they were built from, by address and length, so a
 * later check can tell whether they still match.
 */
#include "results/curve_pyramids.h"

CurveColumnsKey curveColumnsKey(const std::vector<std::vector<double>>& columns) {
    CurveColumnsKey key;
    key.reserve(columns.size());
    for (const auto& column : columns) {
        key.emplace_back(column.data(), column.size());
    }
    return key;
}

CurvePyramids buildCurvePyramids(const std::vector<std::vector<double>>& columns) {
    CurvePyramids built;
    built.builtFrom = curveColumnsKey(columns);
    built.pyramids.reserve(columns.size());
    for (const auto& column : columns) {
        // A column under 256 values still adds an entry, without levels, so pyramid i stays with
        // column i.
        built.pyramids.push_back(buildMinMaxPyramid(column.data(), column.size()));
    }
    return built;
}

// Compares addresses and lengths in column order, without reading values.
bool curvePyramidsFit(const CurvePyramids& pyramids, const std::vector<std::vector<double>>& columns) {
    return pyramids.builtFrom == curveColumnsKey(columns);
}
