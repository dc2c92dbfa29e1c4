// Where labelled items were drawn, for the window test: it clicks widgets by
// label, so a layout change does not break it. Off unless a file is set (the
// window sets the one named by QUARNEL_ITEM_RECTS). Fed by Dear ImGui's item
// hooks, so this piece is built into the ImGui library itself.
#pragma once

#include <string>

// Sets the file and turns the current ImGui context's item hooks on; an empty
// path turns them off. Needs an ImGui context.
void setItemRectFile(std::string path);

// After a frame is built: rewrites the file (whole, through a rename) when the
// frame's labelled items moved, one "x y w h<TAB>label" line each, in screen
// pixels, clipped to their window. Does nothing while no file is set.
void writeItemRects();
