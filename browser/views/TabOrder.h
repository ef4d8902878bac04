// The Tab order of widgets placed by hand: each one after the one before it,
// so that Tab reaches them as they read.
#pragma once

#include <vector>

class QWidget;

namespace FileSelCtrl {

// Puts every widget of `order` right after the one before it in the focus
// order of their window; null entries are left out.
void ChainTabOrder(const std::vector<QWidget*>& order);

}  // namespace FileSelCtrl
