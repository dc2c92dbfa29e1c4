// What the pages remember between frames of their own drawing: the curve
// page's paging and view, the table builder's value choice, the open dialog.
// The App keeps them for the pages without knowing their types.
#pragma once

#include "app/app.h"
#include "ui/curve_view.h"
#include "ui/open_file_dialog.h"

#include <cstdint>

struct PageViews {
    std::int32_t curvePageCount = 0;
    std::int32_t curvePageIndex = 0;
    bool curveDrawing = false;
    bool curveTabShownThisFrame = false;
    // The values the curve page shows, when the result offers them.
    CurveValues curveValues = CurveValues::Celsius;
    // The rise view's values, made when first shown.
    CurveRise curveRise;
    bool tableUseMax = true;
    OpenFileDialog openFileDialog;
    // The App's resultGeneration these views were last used with.
    std::uint64_t resultGeneration = 0;
};

// The App's page views, made on first use. A replaced or emptied result
// starts the curve page's paging and rise view afresh; no result stops the drawing.
PageViews& pageViews(App& app);
