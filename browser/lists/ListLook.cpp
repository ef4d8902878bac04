/*
 * Keeps one shared look in a function-local static, built with its defaults on first use.
 */
#include "browser/lists/ListLook.h"

namespace FileSelCtrl {

ListLook& Look() {
    static ListLook look;
    return look;
}

platform::ui::ColorRef StripeColor(int row) { return (row & 1) == 0 ? Look().background1 : Look().background2; }

}  // namespace FileSelCtrl
