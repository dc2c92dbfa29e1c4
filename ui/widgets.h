// Small widgets that Dear ImGui 1.86 lacks.
#pragma once

// A horizontal rule with a text inside it, starting a group of options.
void separatorWithText(const char* text);
