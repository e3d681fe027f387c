#pragma once
// The decimal separator of the user's locale, read once from the C library (LC_NUMERIC of the
// environment) while the program itself keeps formatting in the C locale.

// The separator; the first call reads it from the environment's locale.
char DecimalSeparator();
// Replaces it (tests, or a caller that knows better); '\0' restores reading from the locale.
void SetDecimalSeparator(char separator);
