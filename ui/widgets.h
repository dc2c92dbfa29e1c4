// Small widgets that Dear ImGui 1.86 lacks.
#pragma once

#include <imgui.h>

#include <string_view>

// A horizontal rule with a text inside it, starting a group of options.
void separatorWithText(const char* text);

// A selectable row that shows text as it stands, "##" included (file names and
// channel titles are user text, never ID separators); id is the item's own ID.
// True when clicked; with AllowDoubleClick also on a double click.
bool selectableText(const char* id, std::string_view text, bool selected, ImGuiSelectableFlags flags = 0);

// A label at the trailing end of the tab bar that looks like text, not like a
// tab: identity id (such as "###ProgressTab") keeps it one item while text changes.
void trailingLabel(const char* id, std::string_view text);
