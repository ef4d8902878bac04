#include "app/SizeNumber.h"

#include <QLocale>

std::string FormatSizeNumber(double value) {
    // The default locale is the chosen language's (set with the language).
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', 2).toStdString();
}
