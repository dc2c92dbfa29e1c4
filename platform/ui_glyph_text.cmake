# Writes uiGlyphText(): every non-ASCII byte run of the given sources, so the font
# atlas holds each character that a label of ours can show.
# Usage: cmake -DOUTPUT=file.cpp "-DSOURCES=a.cpp|b.cpp" -P ui_glyph_text.cmake
string(REPLACE "|" ";" sources "${SOURCES}")
set(text "")
foreach(src IN LISTS sources)
  file(READ "${src}" content)
  string(REGEX REPLACE "[ -~\t\r\n]+" "" content "${content}")
  string(APPEND text "${content}")
endforeach()
set(body "// Generated at build time from the UI sources; do not edit.\n")
string(APPEND body "const char* uiGlyphText()\n{\n    return \"${text}\";\n}\n")
# Rewrite only on a change, so an edit without new characters rebuilds nothing.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL body)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${body}")
