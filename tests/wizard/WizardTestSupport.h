// Helpers of the wizard tests: a parent window that records the commands the
// pages post to it, mouse clicks sent straight to a widget, a made-up machine
// for the location page, and answering message boxes.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/MessageWindow.h"
#include "platform/ui/Prompts.h"
#include "storage/collection/PartitionEntry.h"
#include "wizard/pages/LocationSource.h"

namespace wiztest {

using platform::ui::LParam;
using platform::ui::WParam;

// The override passes no message on to the base class and answers 0 to each, so a page's command
// is only noted, in order of arrival, and nothing acts on it.
class CommandRecorder : public platform::ui::MessageWindow<QWidget> {
public:
    std::vector<std::pair<int, LParam>> commands;
    platform::ui::LResult OnMessage(unsigned msg, WParam wParam, LParam lParam) override {
        // Only the low 16 bits of wParam are kept as the command id: 0x00010005 is recorded as 5.
        // Other messages leave no trace.
        if (msg == platform::ui::WM_COMMAND) commands.emplace_back(static_cast<int>(wParam & 0xFFFF), lParam);
        return 0;
    }
    int Count(int id) const {
        int n = 0;
        for (const auto& c : commands) n += c.first == id ? 1 : 0;
        return n;
    }
};

// Handlers may post further events, hence several rounds. It returns after the fifth whether or
// not more is due, so it does not wait for a timer or another thread.
inline void Deliver() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// The point is in w's own coordinates. sendEvent calls the widget directly and returns once it is
// handled, so no child lying under the point is looked up. held is the button state after the
// event: left for a press, none for a release.
inline void Mouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
inline void Click(QWidget* w, QPoint p) {
    // A move without buttons comes first, so a widget that tracks the pointer knows the position
    // before the press.
    QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    Mouse(w, QEvent::MouseButtonPress, p, Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, p, Qt::NoButton);
    Deliver();
}
// Follows Qt's order, in which the double-click event takes the place of the second press. No move
// is sent first, unlike Click.
inline void DoubleClick(QWidget* w, QPoint p) {
    Mouse(w, QEvent::MouseButtonPress, p, Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, p, Qt::NoButton);
    Mouse(w, QEvent::MouseButtonDblClick, p, Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, p, Qt::NoButton);
    Deliver();
}
// Integer division drops the half: edges 10 and 21 give 15.
inline QPoint Centre(const platform::ui::Rect& r) { return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

inline PartitionEntry Volume(const std::string& label, const std::string& mountPath, FileSystemTypeCode fileSystem,
                             bool usb = false) {
    PartitionEntry e;
    e.label = label;
    e.mountPath = mountPath;
    e.fileSystemType = fileSystem;
    e.usb = usb;
    return e;
}

// A machine whose enumeration, free space and devices the test decides.
class FakeSource : public UiCtrl::ILocationSource {
public:
    // The overrides read these fields at each call, so a test can change them while a page is
    // using the source.
    int done = 1;
    int starts = 0;
    bool ready = true;
    bool scanning = false;
    std::string system = "/";
    std::vector<PartitionEntry> partitions;
    std::vector<PartitionEntry> lost;
    std::map<std::string, std::pair<std::string, float>> mounted;  // mount path -> text, share used
    std::map<std::string, std::string> sizes;                      // label -> size text

    // Registration is global and the destructor sets it to null, not to an earlier source, so keep
    // only one alive at a time.
    FakeSource() { UiCtrl::SetLocationSource(this); }
    ~FakeSource() override { UiCtrl::SetLocationSource(nullptr); }

    int IsEnumerationDone() override { return done; }
    // Only counts the request; done stays as the test set it.
    void StartEnumeration() override { ++starts; }
    std::vector<PartitionEntry> GetPartitionList() override { return partitions; }
    std::vector<PartitionEntry> GetLostPartitionList() override { return lost; }
    int FormatDriveFreeSpace(const std::string& mountPath, std::string* text, float* used) override {
        auto it = mounted.find(mountPath);
        // An unlisted mount path gives -1 and leaves both outputs untouched.
        if (it == mounted.end()) return -1;
        *text = it->second.first;
        *used = it->second.second;
        return 0;
    }
    int FormatPartitionFreeSpace(const PartitionEntry& entry, std::string* text, float*) override {
        // Without an entry in sizes the text is made from the label, "Data" giving "size of Data".
        // The share used is not written.
        auto it = sizes.find(entry.label);
        *text = it != sizes.end() ? it->second : "size of " + entry.label;
        return 0;
    }
    int IsDeviceReady(const PartitionEntry&) override { return ready ? 1 : 0; }
    std::string SystemMountPath() override { return system; }
    bool IsScanRunning() override { return scanning; }
};

// Answers every message box with OK and remembers the texts.
class RecordingPrompts : public platform::ui::Prompts {
public:
    std::vector<std::string> texts;
    // A test may set another button id here to steer the code that asks.
    int answer = platform::ui::IDOK;
    // As with FakeSource, the destructor clears the override instead of restoring an earlier one.
    RecordingPrompts() { platform::ui::SetPromptsOverride(this); }
    ~RecordingPrompts() override { platform::ui::SetPromptsOverride(nullptr); }
    int MessageBox(QWidget*, const std::string& text, const std::string&, int) override {
        texts.push_back(text);
        return answer;
    }
    // The three choosers return no path, as if cancelled, and leave nothing in texts.
    std::optional<std::string> OpenFileName(QWidget*, const std::string&, const std::string&) override { return {}; }
    std::optional<std::string> SaveFileName(QWidget*, const std::string&, const std::string&,
                                            const std::string&) override {
        return {};
    }
    std::optional<std::string> ChooseFolder(QWidget*, const std::string&, const std::string&) override { return {}; }
};

}  // namespace wiztest
