#include "browser/model/FormatFileSize.h"

#include <QLocale>

namespace FileSelCtrl {

std::string FormatFileSize(std::int64_t size) {
    const double bytes = static_cast<double>(size);
    double value = bytes / 1024.0;
    const char* unit = " KB";
    if (bytes > 1073741824.0) {
        value = bytes / 1073741824.0;
        unit = " GB";
    } else if (bytes > 1048576.0) {
        value = bytes / 1048576.0;
        unit = " MB";
    }
    // The decimal separator is the one of the chosen language's locale; the
    // digits are not grouped ("1024.00 KB").
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', 2).toStdString() + unit;
}

}  // namespace FileSelCtrl
