/*
 * Answers a running recovery with -1 once its cancel flag is set and, where asked, handles waiting
 * Qt messages before looking.
 */
#include "browser/cache/CFileSelDefRecoveryCB.h"

#include <QCoreApplication>

namespace FileSelCtrl {

int CFileSelDefRecoveryCB::CheckCancel() {
    if (pumpMessages_) PumpMessages();
    return cancel_ != nullptr && cancel_->load(std::memory_order_acquire) ? -1 : 0;
}

void PumpMessages() {
    if (QCoreApplication::instance() == nullptr) return;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

}  // namespace FileSelCtrl
