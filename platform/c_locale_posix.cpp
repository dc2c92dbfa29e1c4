/*
 * Parses floats through one "C" locale object, created on the first call.
 */
#include "platform/c_locale.h"

#include <locale.h>
#include <stdlib.h>

float strtofInCLocale(const char* text, char** end) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return strtof_l(text, end, cLocale);
}
