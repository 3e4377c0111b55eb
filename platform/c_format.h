// Numbers as text, the same under every locale. Qt sets the C library's
// locale from the environment, and under German or French settings printf
// would write "-2,2" into the map file, which then reads back as -2. Every
// number that goes into a file or a readout is formatted here instead.
#pragma once

#include <locale.h>

#include <string>

namespace vorlune {

// The "C" locale as an object of its own; the process locale is never touched.
locale_t CLocale();

// printf-style formatting with the "C" locale's decimal point and no grouping,
// whatever the process locale is.
std::string FormatC(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace vorlune
