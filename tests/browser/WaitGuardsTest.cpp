// The wait guards: nested wait cursors come back one by one, and the main
// window is enabled again when the guard goes, even if it went first.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QWidget>
#include <memory>

#include "browser/views/WaitGuards.h"

using namespace FileSelCtrl;

TEST(WaitGuards, NestedWaitCursorsUnwindAndTheMainWindowIsEnabledAgain) {
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    {
        CSimpleWaitCursor outer;
        {
            CSimpleWaitCursor inner;
            ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        }
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr) << "the outer guard still holds it";
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    QWidget main;
    {
        CUIWaitProc busy(&main);
        EXPECT_FALSE(main.isEnabled());
    }
    EXPECT_TRUE(main.isEnabled());

    auto gone = std::make_unique<QWidget>();
    CUIWaitProc busy(gone.get());
    gone.reset();  // the guard must not touch a window that no longer exists
}
