// The figure of a size the user reads ("67.38" of "67.38 KB"): two decimals
// with the decimal separator of the chosen language's locale, digits not
// grouped, so German reads "67,38" and "1024,00".
#pragma once

#include <string>

std::string FormatSizeNumber(double value);
