#include "platform/c_locale.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <locale.h>
#include <stdlib.h>

// The C runtime MinGW links has no float variant; through double, a value
// can round differently from strtof only in its last bit in rare cases.
float strtofInCLocale(const char* text, char** end) {
    static const _locale_t cLocale = _create_locale(LC_ALL, "C");
    const double value = _strtod_l(text, end, cLocale);
    // Out of float's range is a range error, as strtof reports it.
    if (std::isfinite(value) && std::fabs(value) > FLT_MAX) {
        errno = ERANGE;
    }
    return static_cast<float>(value);
}
