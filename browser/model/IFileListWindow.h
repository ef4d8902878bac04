// What a list store asks of the one list window attached to it (the report
// list or the icon view). Counts and row updates reach it as posted messages;
// the rest are calls made on the user-interface thread.
#pragma once

#include "platform/ui/MessageTarget.h"

namespace FileSelCtrl {

enum ListMessage : unsigned {
    kMsgListCountChanged = 2058,  // wParam first changed row, lParam row count
    kMsgListIconReady = 2059,     // wParam the row's last drawn index (icon view)
    kMsgListRowReady = 2060,      // lParam the row (report list)
    kMsgListResetSelection = 2062,
};

class IFileListWindow : public platform::ui::MessageTarget {
public:
    virtual bool IsIconView() const = 0;
    virtual void SetItemCount(int count) = 0;
    // 1 unchecked, 2 partly checked, 3 checked.
    virtual void SetHeaderCheckState(int state) = 0;
    virtual void RepaintRow(int index) = 0;
    virtual void RepaintVisibleRows(int count) = 0;
    virtual void InvalidateAll(bool erase) = 0;
    // Whether the store has rows (the header's and the select-all bar's check box).
    virtual void SetHasRows(bool /*hasRows*/) {}
};

}  // namespace FileSelCtrl
