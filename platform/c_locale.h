// Number text in the "C" locale, whatever locale the process runs in.
#pragma once

// strtof with a decimal point, never a decimal comma.
float strtofInCLocale(const char* text, char** end);
