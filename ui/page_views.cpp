/*
 * Creates the page state on first use and, on each call, brings it in line with the App's current
 * result before returning it.
 */
#include "ui/page_views.h"

PageViews& pageViews(App& app) {
    if (!app.pageViewsHeld) {
        // The deleter is given here, where PageViews is a complete type, because the App holds the
        // pointer without knowing it.
        app.pageViewsHeld = App::PageViewsHolder(new PageViews{}, [](PageViews* views) { delete views; });
        app.pageViewsHeld->resultGeneration = app.resultGeneration;
    }
    PageViews& views = *app.pageViewsHeld;
    if (views.resultGeneration != app.resultGeneration) {
        views.resultGeneration = app.resultGeneration;
        views.curvePageCount = 0;
        views.curvePageIndex = 0;
        views.curveRise = CurveRise{};
    }
    // Nothing to draw stops the drawing, as the curve page itself would.
    if (!app.resultAvailable) {
        views.curveDrawing = false;
    }
    return views;
}
