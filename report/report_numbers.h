// The two number renderings of the result file: fixed_real for the fixed
// layouts (interval and elapsed-time lines) and list_real for the numbers of
// list-style records.
#pragma once

#include <string>

// x in exactly w characters with d decimals: rounded half away from zero, no 0
// before the point, no minus sign when every shown digit is 0, right-aligned;
// w asterisks when the text is wider than w (and for NaN or infinity).
std::string fixed_real(double x, int w, int d);

// x in exactly 15 characters: 6 decimals and 7 significant digits for
// 1 <= |x| < 10^7, otherwise d.ddddddE+XX with 7 significant digits;
// 15 asterisks for NaN or infinity.
std::string list_real(float x);
