#include "browser/model/FormatFileDate.h"

#include <QDateTime>
#include <QLocale>

#include "platform/os/FileTime.h"

namespace FileSelCtrl {

QString FormatFileDate(const platform::CivilTime& t) {
    const QDateTime when(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second));
    // The default locale is the one of the chosen language, set with it.
    return when.isValid() ? QLocale().toString(when, QLocale::ShortFormat) : QString();
}

}  // namespace FileSelCtrl
