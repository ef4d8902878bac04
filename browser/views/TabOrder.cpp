/*
 * Links each widget to the last non-null one before it, so gaps do not break the chain.
 */
#include "browser/views/TabOrder.h"

#include <QWidget>

namespace FileSelCtrl {

void ChainTabOrder(const std::vector<QWidget*>& order) {
    QWidget* before = nullptr;
    for (QWidget* w : order) {
        if (w == nullptr) continue;
        if (before != nullptr) QWidget::setTabOrder(before, w);
        before = w;
    }
}

}  // namespace FileSelCtrl
