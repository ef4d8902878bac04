#include "app/tips/WaitTip.h"

#include "app/ResourceManager.h"
#include "app/tips/FreezeTipDlg.h"

int ShowWaitTip(QWidget* owner, const std::atomic<int>* watched, int number, const char* key) {
    FreezeTipDlg tip(owner);
    tip.busyFlag = watched;
    if (!key) {
        tip.formatValue = -1;
    } else if (number == -1) {
        tip.formatValue = -1;
        tip.customText = LoadLangString(key);
    } else {
        tip.formatValue = number;
        tip.formatKey = key;
    }
    return tip.DoModal();
}
