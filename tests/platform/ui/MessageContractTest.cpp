// The window message contract: direct and cross-thread sends, posts in order,
// modal results and numbered timers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QEventLoop>
#include <QThread>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <atomic>
#include <optional>
#include <thread>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Dialog.h"
#include "platform/ui/HandOff.h"
#include "platform/ui/MessageWindow.h"
#include "platform/ui/PumpingWait.h"

using namespace platform::ui;

namespace {

constexpr unsigned kCountSoFar = WM_USER + 1;

// Records every WM_COMMAND id; answers kCountSoFar with how many commands it
// has seen, which shows whether the posts made before a send came first.
class RecordingWindow : public MessageWindow<QWidget> {
public:
    std::vector<int> commands;
    std::vector<Qt::HANDLE> threads;
    LResult OnMessage(unsigned msg, WParam w, LParam) override {
        threads.push_back(QThread::currentThreadId());
        if (msg == WM_COMMAND) commands.push_back(static_cast<int>(w));
        if (msg == kCountSoFar) return static_cast<LResult>(commands.size()) * 1000 + static_cast<LResult>(w);
        return 0;
    }
};

}  // namespace

TEST(MessageContract, SendOnOwnThreadIsDirectAndPostWaitsForTheLoop) {
    RecordingWindow window;
    EXPECT_EQ(window.SendMessage(kCountSoFar, 7), 7);
    EXPECT_TRUE(window.PostMessage(WM_COMMAND, 42));
    EXPECT_TRUE(window.commands.empty()) << "a post must not run before the event loop";
    QCoreApplication::processEvents();
    ASSERT_EQ(window.commands, std::vector<int>{42});
    EXPECT_EQ(window.SendMessage(kCountSoFar, 1), 1001);
    EXPECT_FALSE(PostMessage(static_cast<MessageTarget*>(nullptr), WM_COMMAND));
    QWidget plain;  // a widget outside the contract gets nothing
    EXPECT_FALSE(PostMessage(&plain, WM_COMMAND, 1));
}

TEST(MessageContract, WorkerPostsAndBlockingSendsArriveInOrderWithoutDeadlock) {
    RecordingWindow window;
    constexpr int kPosts = 400;
    std::vector<LResult> answers;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < kPosts; ++i) {
            window.PostMessage(WM_COMMAND, static_cast<WParam>(i));
            if (i % 50 == 49) answers.push_back(window.SendMessage(kCountSoFar, static_cast<WParam>(i)));
        }
        done = true;
    });
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done && window.commands.size() == kPosts) loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);  // a deadlock shows as a timeout, not a hang
    loop.exec();
    worker.join();

    ASSERT_EQ(window.commands.size(), static_cast<size_t>(kPosts)) << "not every post arrived";
    for (int i = 0; i < kPosts; ++i) ASSERT_EQ(window.commands[i], i) << "posts out of order at " << i;
    ASSERT_EQ(answers.size(), static_cast<size_t>(kPosts / 50));
    for (size_t k = 0; k < answers.size(); ++k) {
        const LResult i = static_cast<LResult>(k) * 50 + 49;
        // The send was handled right after the posts 0..i, not before, not later.
        EXPECT_EQ(answers[k], (i + 1) * 1000 + i);
    }
    for (Qt::HANDLE t : window.threads) EXPECT_EQ(t, QThread::currentThreadId()) << "handled off the UI thread";
}

TEST(MessageContract, WaitingOnAWorkerThatSendsToTheWindowDoesNotDeadlock) {
    RecordingWindow window;
    std::atomic<bool> finished{false};
    LResult answer = 0;
    std::thread worker([&] {
        window.PostMessage(WM_COMMAND, 5);
        answer = window.SendMessage(kCountSoFar, 3);  // needs the UI thread while it waits below
        finished = true;
    });
    const bool done = WaitWhilePumping([&] { return finished.load(); }, 20000);
    worker.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(answer, 1003);
    EXPECT_FALSE(WaitWhilePumping([] { return false; }, 20)) << "a wait that never ends times out";
}

namespace {
constexpr unsigned kTakeParcel = WM_USER + 2;
constexpr unsigned kFillReply = WM_USER + 3;

// What a worker hands over by pointer, as the scan's notices do: plain data
// that one side wrote and the other reads with no lock of ours around it.
struct Parcel {
    std::string name;
    std::vector<int> values;
};

class ParcelWindow : public MessageWindow<QWidget> {
public:
    std::vector<std::string> names;
    long sum = 0;
    LResult OnMessage(unsigned msg, WParam, LParam l) override {
        if (msg == kTakeParcel) {
            const std::unique_ptr<Parcel> parcel(reinterpret_cast<Parcel*>(l));
            names.push_back(parcel->name);
            for (int v : parcel->values) sum += v;
        }
        if (msg == kFillReply) {
            auto* reply = reinterpret_cast<Parcel*>(l);
            reply->name = "answered";
            reply->values.assign(100, 2);
        }
        return 0;
    }
};
}  // namespace

// The window sees everything a worker wrote before it posted, and the worker
// everything the window wrote before a send returned. Qt's locks that give
// this order are invisible to ThreadSanitizer: under it, this test fails
// unless the hand-off is marked where the message is posted and opened.
TEST(MessageContract, DataHandedThroughMessagesIsSeenWholeOnTheOtherSide) {
    ParcelWindow window;
    constexpr int kParcels = 200;
    std::atomic<bool> done{false};
    Parcel reply;
    std::thread worker([&] {
        for (int i = 0; i < kParcels; ++i) {
            auto parcel = std::make_unique<Parcel>();
            parcel->name = "parcel " + std::to_string(i);
            parcel->values.assign(10, i);
            window.PostMessage(kTakeParcel, 0, reinterpret_cast<LParam>(parcel.release()));
        }
        window.SendMessage(kFillReply, 0, reinterpret_cast<LParam>(&reply));
        reply.values.push_back(reply.values.back() + 1);  // the worker goes on with the window's answer
        done = true;
    });
    const bool arrived = WaitWhilePumping(
        [&] { return done.load() && window.names.size() == static_cast<std::size_t>(kParcels); }, 20000);
    worker.join();
    ASSERT_TRUE(arrived);
    EXPECT_EQ(window.names.front(), "parcel 0");
    EXPECT_EQ(window.names.back(), "parcel 199");
    EXPECT_EQ(window.sum, 10L * (kParcels - 1) * kParcels / 2);
    EXPECT_EQ(reply.name, "answered");
    ASSERT_EQ(reply.values.size(), 101u);
    EXPECT_EQ(reply.values.back(), 3);
}

// The same for work a worker queues on an object's thread, and for a blocking
// call whose result the worker reads.
TEST(MessageContract, WorkHandedToAnotherThreadSeesWhatItsCallerWrote) {
    QObject context;
    std::vector<int> seen;  // the user-interface thread's alone
    std::string answer;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) {
            auto values = std::make_shared<std::vector<int>>(5, i);
            EXPECT_TRUE(InvokeHandedOff(&context, [values, &seen] { seen.push_back(values->back()); },
                                        Qt::QueuedConnection));
        }
        EXPECT_TRUE(InvokeHandedOff(&context, [&answer] { answer = "from the window's thread"; },
                                    Qt::BlockingQueuedConnection));
        answer += ", read by the worker";
        done = true;
    });
    const bool arrived = WaitWhilePumping([&] { return done.load() && seen.size() == 100u; }, 20000);
    worker.join();
    ASSERT_TRUE(arrived);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 99);
    EXPECT_EQ(answer, "from the window's thread, read by the worker");
}

namespace {
class EndingDialog : public Dialog {
public:
    int initCalls = 0;
protected:
    bool OnInitDialog() override {
        ++initCalls;
        return true;
    }
    LResult OnMessage(unsigned msg, WParam w, LParam) override {
        if (msg == WM_COMMAND && w == 1) EndDialog(7);
        if (msg == WM_COMMAND && w == 2) reject();
        if (msg == WM_COMMAND && w == 3) close();
        return 0;
    }
};
}  // namespace

TEST(MessageContract, DoModalReturnsTheEndDialogCodeAndCloseMeansCancel) {
    struct Case {
        WParam command;
        int expected;
    } cases[] = {{1, 7}, {2, IDCANCEL}, {3, IDCANCEL}};
    for (const Case& c : cases) {
        EndingDialog dialog;
        dialog.PostMessage(WM_COMMAND, c.command);
        EXPECT_EQ(dialog.DoModal(), c.expected) << "command " << c.command;
        EXPECT_EQ(dialog.initCalls, 1);
    }
}

namespace {
class PlacedDialog : public Dialog {
public:
    using Dialog::Dialog;
};
class WideDialog : public Dialog {
public:
    using Dialog::Dialog;
};
class QuestionDialog : public Dialog {
public:
    using Dialog::Dialog;
};

// Opens the dialog at the size given, reads where it was shown, moves it
// there when asked, and ends it.
QRect OpenAndRead(Dialog& dialog, QSize size, std::optional<QPoint> moveTo) {
    dialog.resize(size);
    QRect shown;
    QTimer::singleShot(0, &dialog, [&] {
        shown = dialog.frameGeometry();
        if (moveTo) dialog.move(*moveTo);
        dialog.EndDialog(IDOK);
    });
    dialog.DoModal();
    return shown;
}
}  // namespace

TEST(MessageContract, ADialogOpensWhereTheLastOfItsKindWasLeft) {
    QWidget parent;
    parent.setGeometry(100, 80, 800, 600);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    const auto openAndRead = [&](std::optional<QPoint> moveTo) {
        PlacedDialog dialog(&parent);
        return OpenAndRead(dialog, QSize(200, 120), moveTo).topLeft();
    };
    const QPoint centred = openAndRead(QPoint(150, 130));
    EXPECT_EQ(openAndRead(std::nullopt), QPoint(150, 130)) << "centred at " << centred.x() << "," << centred.y();
    // The place is kept from the parent's middle: the parent moves, so does it.
    const QPoint before = parent.pos();
    parent.move(before + QPoint(40, 20));
    QCoreApplication::processEvents();
    EXPECT_EQ(openAndRead(std::nullopt), QPoint(150, 130) + (parent.pos() - before));
    EXPECT_NE(parent.pos(), before);
}

// A window maximised and restored again: a dialog nobody moved opens centred
// on the window as it is now, and one the user moved keeps its distance from
// the window's middle, not from a corner the window has left.
TEST(MessageContract, DialogsFollowTheWindowThroughMaximiseAndRestore) {
    QWidget parent;
    parent.setGeometry(190, 150, 500, 360);  // inside the test screen
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    const auto openAndRead = [&](std::optional<QPoint> moveTo) {
        QuestionDialog dialog(&parent);
        return OpenAndRead(dialog, QSize(200, 120), moveTo);
    };
    const auto offCentre = [&](const QRect& shown) { return shown.center() - parent.frameGeometry().center(); };
    // Within the window frame's margins.
    const auto nearly = [](QPoint a, QPoint b) { return std::abs(a.x() - b.x()) <= 4 && std::abs(a.y() - b.y()) <= 4; };
    const auto setMaximised = [&](bool maximised) {
        if (maximised)
            parent.showMaximized();
        else
            parent.showNormal();
        QCoreApplication::processEvents();
    };
    const QRect normal = parent.frameGeometry();
    EXPECT_TRUE(nearly(offCentre(openAndRead(std::nullopt)), QPoint()));
    for (bool maximised : {true, false, true, false}) {
        SCOPED_TRACE(maximised ? "maximised" : "restored");
        setMaximised(maximised);
        ASSERT_EQ(parent.frameGeometry() != normal, maximised) << "the window did not change its size";
        const QRect shown = openAndRead(std::nullopt);
        EXPECT_TRUE(nearly(offCentre(shown), QPoint()))
            << shown.x() << "," << shown.y() << " in " << parent.x() << "," << parent.y() << " " << parent.width()
            << "x" << parent.height();
    }
    // Moved 100 pixels right of the middle: there again, maximised or not.
    const QRect centred = openAndRead(std::nullopt);
    openAndRead(centred.topLeft() + QPoint(100, 0));
    for (bool maximised : {true, false}) {
        SCOPED_TRACE(maximised ? "moved, maximised" : "moved, restored");
        setMaximised(maximised);
        const QRect shown = openAndRead(std::nullopt);
        EXPECT_TRUE(nearly(offCentre(shown), QPoint(100, 0))) << offCentre(shown).x() << "," << offCentre(shown).y();
    }
}

// Each kind of dialog keeps its own place: one the user moved leaves the
// first of another kind centred on the parent window, inside it.
TEST(MessageContract, TheFirstDialogOfAKindOpensCentredOnItsParentWindow) {
    QWidget window;
    window.setGeometry(100, 80, 800, 600);
    QWidget page(&window);
    page.setGeometry(0, 100, 800, 500);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    {
        PlacedDialog moved(&page);
        OpenAndRead(moved, QSize(200, 120), QPoint(120, 100));
    }
    WideDialog wide(&page);
    const QRect shown = OpenAndRead(wide, QSize(600, 400), std::nullopt);
    // Within a window frame's width of the middle.
    const QRect frame = window.frameGeometry();
    EXPECT_LE(std::abs(shown.center().x() - frame.center().x()), 4) << shown.x() << "," << shown.y();
    EXPECT_LE(std::abs(shown.center().y() - frame.center().y()), 4) << shown.x() << "," << shown.y();
    EXPECT_TRUE(frame.contains(shown)) << "the dialog hangs over the window's edge";
}

// A box without a parent (a warning raised while no window is named) opens
// centred on the screen when no window is active, also after one of its kind
// with a parent was left near that parent's corner.
TEST(MessageContract, ADialogWithoutParentOpensCentredWhereverItsKindWasLeft) {
    {
        QWidget parent;
        parent.setGeometry(300, 200, 800, 600);
        parent.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
        PlacedDialog moved(&parent);
        OpenAndRead(moved, QSize(200, 120), QPoint(310, 210));
    }
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    for (int round = 0; round < 2; ++round) {
        PlacedDialog alone;
        const QRect shown = OpenAndRead(alone, QSize(200, 120), QPoint(5, 5));
        EXPECT_LE(std::abs(shown.center().x() - area.center().x()), 4) << shown.x() << "," << shown.y();
        EXPECT_LE(std::abs(shown.center().y() - area.center().y()), 4) << shown.x() << "," << shown.y();
    }
}

namespace {
class TimerWindow : public MessageWindow<QWidget> {
public:
    std::vector<int> ticks;
protected:
    void OnTimer(int id) override {
        ticks.push_back(id);
        if (std::count(ticks.begin(), ticks.end(), id) == 3) KillTimer(id);
    }
};
}  // namespace

TEST(MessageContract, NumberedTimersTickUntilKilled) {
    TimerWindow window;
    window.SetTimer(5, 2);
    window.SetTimer(9, 3);
    EXPECT_TRUE(window.HasTimer(5));
    WaitWhilePumping([&] { return !window.HasTimer(5) && !window.HasTimer(9); }, 10000);
    EXPECT_EQ(std::count(window.ticks.begin(), window.ticks.end(), 5), 3);
    EXPECT_EQ(std::count(window.ticks.begin(), window.ticks.end(), 9), 3);
    EXPECT_FALSE(window.HasTimer(5));
    EXPECT_FALSE(window.HasTimer(9));
}
