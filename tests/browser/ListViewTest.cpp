// The report list over a list store: a million rows scroll while only the
// rows in view are fetched; header clicks sort and cycle; the header's box
// checks every row; double clicks, Enter, the check boxes, the context
// commands, the store's messages and the tooltip regions.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <cstdlib>
#include <stdexcept>

#include "ListTestSupport.h"
#include "app/ResourceManager.h"
#include "app/common/ResultsBusyFlag.h"
#include "browser/cache/CFileListData.h"
#include "browser/cache/FileDamageMark.h"
#include "browser/lists/CFileListCtrl.h"
#include "browser/lists/ListPainting.h"
#include "browser/lists/RowLook.h"
#include "platform/ui/MessageTarget.h"
#include "tests/support/ChangedPixels.h"

using namespace FileSelCtrl;
using listtest::Folder;
using listtest::MakeFile;
using listtest::RecordPtr;
using listtest::SendMouse;

namespace {


// Feeds synthetic mouse, key and message input to a report list over a store, then checks row
// order, fetch counts, record check states, the owner's log, tooltip regions and painted pixels.
// The fixture opens a new view for each test. A test fills the store with rows over records that
// the fixture owns, attaches the view, and calls SetReady(true) before it expects check boxes or
// previews to answer. Each test ends by detaching or destroying the view while its records still
// exist.
void Click(QWidget* to, QPoint pos) {
    SendMouse(to, QEvent::MouseMove, pos);
    SendMouse(to, QEvent::MouseButtonPress, pos, Qt::LeftButton);
    SendMouse(to, QEvent::MouseButtonRelease, pos);
}

class ReportListTest : public ::testing::Test {
protected:
    void SetUp() override { Open(&store); }
    // The scan pauser is set on the class, not on a view, and one test installs a lambda that
    // refers to its own local vector. Putting an empty one in its place keeps later tests from
    // calling into that dead local.
    void TearDown() override {
        view.reset();
        CFileSelListBase::SetScanPauser([](bool) {});
    }
    // Replaces the current view, so a test may call it again to start with a fresh one. The model
    // gets its store before the columns go in, and the function waits until the window is exposed
    // because the tests read geometry and painted pixels.
    void Open(CFileListData* shown) {
        view = std::make_unique<CFileListCtrl>();
        view->Model().SetStore(shown);
        view->SetOwner(&owner);
        const char* captions[] = {"Name", "Date", "Type", "Size"};
        for (int c = 0; c < 4; ++c) view->InsertColumn(c, captions[c], CFileListCtrl::kDefaultWidths[c]);
        view->resize(700, 400);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    // The search list, shown with `rows` files, every third one partly
    // checked: it checks its rows one by one (the folder list goes through
    // its node).
    CFileListData& OpenSearchList(int rows) {
        // This list is reached through a static accessor and outlives the fixture, so it is
        // emptied before use. Callers empty it again at the end, after destroying the view,
        // because its rows refer to records that go away with the fixture.
        CFileListData& search = CFileListData::SearchList();
        search.Reset();
        Open(&search);
        for (int i = 0; i < rows; ++i) search.AddFileRow(File("s" + std::to_string(i) + ".jpg", 1, i % 3 == 0 ? 1 : 0));
        view->Attach();
        return search;
    }
    // The fixture keeps ownership and hands out a plain pointer. The pointer stays valid as more
    // files are added, since growth of the vector moves the owning pointers and not the nodes.
    CFileNode* File(const std::string& name, std::int64_t size = 1, std::uint8_t state = 0) {
        records.push_back(MakeFile(name, size, state));
        return records.back().get();
    }
    // Reads the names from the store in row order, so a sort shows up here without looking at the
    // view.
    std::vector<std::string> Names(CFileListData& s) const {
        std::vector<std::string> names;
        for (int i = 0; i < s.GetRowCount(); ++i) names.push_back(s.GetRow(i)->name);
        return names;
    }
    // The caller's x picks the part of the row: 10 falls in the check column, 150 lies past it.
    // The y comes from the view's layout, so the row must be scrolled into view.
    QPoint RowPoint(int row, int x) const {
        return QPoint(x, view->visualRect(view->Model().index(row, 0)).center().y());
    }
    // The middle of a column keeps the click off the dividers, where a press would start a width
    // drag.
    QPoint HeaderPoint(int column) const {
        CHeaderCtrlEx& header = view->Header();
        return QPoint(header.sectionViewportPosition(column) + header.sectionSize(column) / 2, header.height() / 2);
    }

    CFileListData store;
    listtest::RecordingOwner owner;
    std::vector<RecordPtr> records;
    std::unique_ptr<CFileListCtrl> view;
};

TEST_F(ReportListTest, AMillionRowStoreScrollsFetchingOnlyTheRowsInView) {
    constexpr int kRows = 1'000'000;
    for (int i = 0; i < 1000; ++i) File("file" + std::to_string(i) + ".dat");
    // A million rows share 1000 records, which keeps the set-up small: row 500,000 refers to
    // record 0 and row 999,990 to record 990.
    for (int i = 0; i < kRows; ++i) store.AddFileRow(records[static_cast<std::size_t>(i % 1000)].get());
    view->Attach();
    ASSERT_EQ(view->Model().rowCount(), kRows);
    // The extra one stands for a row cut by the lower edge; a 370 pixel viewport with 20 pixel
    // rows, say, would give 18 + 1.
    const int inView = view->viewport()->height() / CFileListCtrl::kRowHeight + 1;

    // The middle, the end and a jump back to the start. Only ten rows remain from 999,990 on, so
    // that row may not reach the top; the checks therefore use the row found at the top, not the
    // target.
    for (int target : {500'000, 999'990, 17}) {
        // Counting starts before the scroll, so fetches caused by the scrolling itself are held to
        // the same limits as those of the repaint.
        view->Model().ResetStats();
        view->scrollTo(view->Model().index(target, 0), QAbstractItemView::PositionAtTop);
        // repaint() paints at once, while update() would only queue it, so the counts are complete
        // on the next line.
        view->viewport()->repaint();
        const auto& stats = view->Model().Stats();
        const int top = view->rowAt(0);
        // Without this lower bound a view that painted nothing would pass the upper limits below.
        EXPECT_GT(stats.fetches, 0) << target;
        EXPECT_GE(stats.lowest, top) << target;
        EXPECT_LE(stats.highest, top + inView) << target;
        // One fetch per painted cell: four columns of the rows in view.
        EXPECT_LE(stats.fetches, 4 * (inView + 1)) << target;
        EXPECT_EQ(store.GetRow(top)->lastDrawnIndex, top);
    }
    view->Detach();
}

TEST_F(ReportListTest, NothingIsFetchedForPaintingWhileTheResultsAreBusy) {
    for (int i = 0; i < 50; ++i) store.AddFileRow(File("f" + std::to_string(i) + ".dat"));
    view->Attach();
    view->Model().ResetStats();
    {
        // The busy state lasts until the end of this block. The repaint after it must fetch again,
        // which shows that the zero came from the flag and not from a view with nothing to paint.
        UiCtrl::ResultsBusyScope busy;
        view->viewport()->repaint();
        EXPECT_EQ(view->Model().Stats().fetches, 0);
    }
    view->viewport()->repaint();
    EXPECT_GT(view->Model().Stats().fetches, 0);
    view->Detach();
}

TEST_F(ReportListTest, HeaderClicksSortAndCycleAndMarkOnlyTheClickedColumn) {
    store.AddFileRow(File("b.txt", 3));
    store.AddFileRow(File("a.txt", 1));
    store.AddFileRow(File("c.txt", 2));
    view->Attach();
    QWidget* header = view->Header().viewport();
    struct Step {
        int column, sortState;
        std::vector<std::string> names;
    };
    // A second click on a column turns state 1 (ascending) into 2 (descending) and a third turns
    // it back, while a newly clicked column starts at 1. Sizes 1, 2 and 3 belong to a, c and b, so
    // the size order differs from both name orders.
    const Step steps[] = {
        {0, 1, {"a.txt", "b.txt", "c.txt"}},
        {0, 2, {"c.txt", "b.txt", "a.txt"}},
        {0, 1, {"a.txt", "b.txt", "c.txt"}},
        {3, 1, {"a.txt", "c.txt", "b.txt"}},
    };
    for (const Step& step : steps) {
        Click(header, HeaderPoint(step.column));
        EXPECT_EQ(view->Header().Item(step.column)->sort, step.sortState);
        EXPECT_EQ(Names(store), step.names);
        for (int other = 0; other < 4; ++other)
            if (other != step.column) {
                EXPECT_EQ(view->Header().Item(other)->sort, 0);
            }
    }
    // A content change clears the arrow.
    platform::ui::SendMessage(static_cast<platform::ui::MessageTarget*>(view.get()), kMsgListCountChanged, 0, 3);
    EXPECT_EQ(view->Header().Item(3)->sort, 0);
    view->Detach();
}

TEST_F(ReportListTest, HeaderBoxChecksAndUnchecksEveryRowOnlyWhenReady) {
    CFileListData& search = OpenSearchList(50);
    QWidget* header = view->Header().viewport();
    const QPoint box = view->Header().CheckBoxRect(0).center();

    Click(header, box);  // not ready: the column is pressed instead
    EXPECT_EQ(view->Header().CheckState(), 1);
    // Record 1 starts unchecked, as only indexes divisible by three start partly checked; a click
    // that wrongly got through would change it.
    EXPECT_EQ(records[1]->GetCheckState(), 0);

    view->SetReady(true);
    // Looks at every record, so the mix of 0 and 1 from the set-up must have become uniform.
    const auto allStates = [&](std::uint8_t state) {
        for (const RecordPtr& r : records)
            if (r->GetCheckState() != state) return false;
        return true;
    };
    Click(header, box);
    // Two scales meet here: the header and the store's summary use 1 for unchecked and 3 for
    // checked, while a record uses 0, 1 for partly checked and 2 for checked.
    EXPECT_EQ(view->Header().CheckState(), 3);
    EXPECT_TRUE(allStates(2));
    EXPECT_EQ(search.GetAllCheckState(), 3);
    Click(header, box);
    EXPECT_EQ(view->Header().CheckState(), 1);
    EXPECT_TRUE(allStates(0));
    // The view goes first so that it does not outlive the rows it shows, and the shared list is
    // emptied while the records still exist.
    view.reset();
    search.Reset();
}

// The header's box by the keyboard: a Tab stop whose focus is a frame on the
// box alone; Space checks and unchecks every row as a click on the box does
// (and nothing before the list is ready); Return and the arrows are not the
// list's: nothing is previewed and its row stays.
TEST_F(ReportListTest, TheHeaderBoxIsATabStopAndSpaceChecksEveryRowAsAClickDoes) {
    CFileListData& search = OpenSearchList(20);
    // With a row selected, Return would have something to preview if it reached the list, so the
    // empty log at the end means something.
    view->SelectRow(2);
    CHeaderCtrlEx& header = view->Header();
    EXPECT_EQ(header.focusPolicy() & Qt::TabFocus, Qt::TabFocus) << "Tab never stops at the box";

    // The box is the window's first Tab stop, so the focus is moved to the list before the picture
    // without focus is taken.
    view->activateWindow();
    view->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    const QImage unfocused = header.grab().toImage();
    header.setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    ASSERT_TRUE(header.hasFocus());
    // The area allowed to change is the box widened by two pixels on each side, which leaves room
    // for a frame around it; a changed pixel beyond that fails the test.
    const auto changed =
        qvtest::CountChanged(header.grab().toImage(), unfocused, header.CheckBoxRect(0).adjusted(-2, -2, 2, 2));
    EXPECT_GT(changed.inside, 0) << "no focus seen on the box";
    EXPECT_EQ(changed.outside, 0) << "the focus is drawn away from the box";

    // Compares every record with one state, so a single row missed by Space fails the check.
    const auto allStates = [&](std::uint8_t state) {
        for (const RecordPtr& r : records)
            if (r->GetCheckState() != state) return false;
        return true;
    };
    QTest::keyClick(&header, Qt::Key_Space);  // not ready: nothing
    EXPECT_EQ(header.CheckState(), 1);
    EXPECT_EQ(records[1]->GetCheckState(), 0);
    view->SetReady(true);
    QTest::keyClick(&header, Qt::Key_Space);
    EXPECT_EQ(header.CheckState(), 3);
    EXPECT_TRUE(allStates(2));
    EXPECT_EQ(search.GetAllCheckState(), 3);
    QTest::keyClick(&header, Qt::Key_Space);
    EXPECT_EQ(header.CheckState(), 1);
    EXPECT_TRUE(allStates(0));

    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Down, Qt::Key_Up}) QTest::keyClick(&header, key);
    EXPECT_TRUE(owner.previewed.empty()) << "Return on the box previewed the list's row";
    EXPECT_EQ(view->SelectedIndex(), 2) << "the arrows on the box moved the list's row";
    EXPECT_TRUE(header.hasFocus());
    view.reset();
    search.Reset();
}

TEST_F(ReportListTest, DoubleClickInTheCheckColumnNeverPreviews) {
    store.AddFileRow(File("a.txt"));
    store.AddFileRow(File("b.jpg"));
    view->Attach();
    // The list is made ready so that the check column is the sole reason left for refusing a
    // preview.
    view->SetReady(true);
    view->SelectRow(1);
    SendMouse(view->viewport(), QEvent::MouseButtonDblClick, RowPoint(1, 10), Qt::LeftButton);
    // Tries the edge itself: an x equal to kCheckAreaWidth still belongs to the check column.
    SendMouse(view->viewport(), QEvent::MouseButtonDblClick, RowPoint(1, CFileSelListBase::kCheckAreaWidth), Qt::LeftButton);
    EXPECT_TRUE(owner.previewed.empty());
    SendMouse(view->viewport(), QEvent::MouseButtonDblClick, RowPoint(1, 150), Qt::LeftButton);
    ASSERT_EQ(owner.previewed.size(), 1u);
    EXPECT_EQ(owner.previewed[0], store.GetRow(1).get());
    view->Detach();
}

TEST_F(ReportListTest, FoldersPreviewOnlyOnceReadyAndEnterNeedsReadiness) {
    NodeRef folder = NodeRef::Adopt(new Folder("sub"));
    store.AddFolderRow(folder.get());
    store.AddFileRow(File("x.png"));
    view->Attach();
    view->SelectRow(0);
    // The point lies past the check column, so readiness alone decides the refusal; the same call
    // returns true once the list is ready.
    EXPECT_FALSE(view->OnDoubleClick(0, {150, 5}));
    view->SelectRow(1);
    // Return is the list's while the list has the focus (the window's first
    // Tab stop, its header's box, took it when the window came up).
    view->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_TRUE(owner.previewed.empty());
    view->SetReady(true);
    QTest::keyClick(view.get(), Qt::Key_Return);
    view->SelectRow(0);
    EXPECT_TRUE(view->OnDoubleClick(0, {150, 5}));
    ASSERT_EQ(owner.previewed.size(), 2u);
    // The log keeps the order of the calls: Return on row 1 came first, the double click on the
    // folder second.
    EXPECT_EQ(owner.previewed[0]->name, "x.png");
    EXPECT_EQ(owner.previewed[1]->folder, folder.get());
    view->Detach();
}

// The keyboard's focus on the list is seen: a frame on the row the keyboard
// is on (the first before any), and along the inside of an empty list.
TEST_F(ReportListTest, TheFocusIsSeenOnTheCurrentRowOrAlongAnEmptyList) {
    for (int rows : {0, 3}) {
        SCOPED_TRACE(rows);
        for (int i = 0; i < rows; ++i) store.AddFileRow(File("f" + std::to_string(i) + ".txt"));
        view->Attach();
        view->SetReady(true);
        // The window may come up with a focus of its own, so it is cleared to get a true picture
        // without focus to compare with.
        view->clearFocus();
        QCoreApplication::processEvents();
        ASSERT_FALSE(view->hasFocus());
        const QImage unfocused = view->viewport()->grab().toImage();
        view->activateWindow();
        view->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        ASSERT_TRUE(view->hasFocus());
        const QImage focused = view->viewport()->grab().toImage();
        // Where the frame goes: the first row, or the whole empty list.
        const QRect first = view->visualRect(view->Model().index(0, 0));
        // The frame runs across the whole viewport, not just the first column, so only top and
        // height are taken from the row. An empty list has no row 0 to measure, so the whole
        // picture is the place.
        const QRect place = rows > 0 ? QRect(0, first.top(), focused.width(), first.height()) : focused.rect();
        const auto changed = qvtest::CountChanged(focused, unfocused, place);
        EXPECT_GT(changed.inside, 0) << "no focus seen";
        EXPECT_EQ(changed.outside, 0) << "the focus is drawn away from its row";
        view->clearFocus();
        view->Detach();
        // Each pass needs a new view over the same store. The first pass adds no rows, so the
        // second shows exactly three; the view opened after the last pass is left to TearDown.
        view = nullptr;
        Open(&store);
    }
}

TEST_F(ReportListTest, CheckBoxClickChecksPartlyRowsAndUnchecksCheckedOnes) {
    store.AddFileRow(File("p.txt", 1, 1));  // partly checked
    view->Attach();
    // A press alone changes the state, so no release is sent. The record goes from 1 (partly) to 2
    // (checked) and then to 0.
    const QPoint box = view->CheckBoxRect(0).center();
    SendMouse(view->viewport(), QEvent::MouseButtonPress, box, Qt::LeftButton);
    EXPECT_EQ(records[0]->GetCheckState(), 1) << "not ready: no change";
    view->SetReady(true);
    SendMouse(view->viewport(), QEvent::MouseButtonPress, box, Qt::LeftButton);
    EXPECT_EQ(records[0]->GetCheckState(), 2);
    SendMouse(view->viewport(), QEvent::MouseButtonPress, box, Qt::LeftButton);
    EXPECT_EQ(records[0]->GetCheckState(), 0);
    view->Detach();
}

TEST_F(ReportListTest, RecoveryFromTheMenuPausesTheScanAndAlwaysResumesIt) {
    std::vector<bool> pauses;
    // Records each pause (true) and resume (false) in order. The lambda refers to a local, which
    // is why TearDown has to replace it.
    CFileSelListBase::SetScanPauser([&](bool pause) { pauses.push_back(pause); });
    NodeRef folder = NodeRef::Adopt(new Folder("sub"));
    store.AddFolderRow(folder.get());
    CFileNode* file = File("r.doc");
    store.AddFileRow(file);
    view->Attach();
    view->SelectRow(0);
    // A folder row offers no menu, whereas the file row below does.
    EXPECT_FALSE(view->HasMenuForSelection());
    view->SelectRow(1);
    EXPECT_TRUE(view->HasMenuForSelection());
    view->OnCommand(CFileSelListBase::kCmdRecovery);
    EXPECT_EQ(owner.recovered, std::vector<CFileNode*>{file});
    // The owner logs the record and then calls this hook, so the exception leaves in the middle of
    // a recovery that has already begun.
    owner.onRecover = [] { throw std::runtime_error("disk gone"); };
    EXPECT_THROW(view->OnCommand(CFileSelListBase::kCmdRecovery), std::runtime_error);
    // Two recoveries give two full pairs: the second false shows that the scan resumes even when
    // the exception passes through OnCommand to the caller.
    EXPECT_EQ(pauses, (std::vector<bool>{true, false, true, false}));
    view->OnCommand(CFileSelListBase::kCmdPreview);
    // The menu's command arrives at PreviewFile, not at PreviewListItem, which double clicks and
    // Return use.
    EXPECT_EQ(owner.previewFile.size(), 1u);
    view->Detach();
}

TEST_F(ReportListTest, StoreMessagesSetTheCountAndResetTheSelection) {
    view->Attach();
    // With no rows there is nothing to select, so the reset clears the preview instead. The same
    // message further down, with 15 rows, selects row 0 and shows it.
    platform::ui::SendMessage(static_cast<platform::ui::MessageTarget*>(view.get()), kMsgListResetSelection);
    EXPECT_EQ(owner.cleared, 1);
    for (int i = 0; i < 15; ++i) store.AddFileRow(File("m" + std::to_string(i) + ".txt"));
    // The count expected afterwards is 15, the last argument and the store's own size, not the 10
    // before it.
    platform::ui::SendMessage(static_cast<platform::ui::MessageTarget*>(view.get()), kMsgListCountChanged, 10, 15);
    EXPECT_EQ(view->Model().rowCount(), 15);
    EXPECT_TRUE(owner.hasRows);
    platform::ui::SendMessage(static_cast<platform::ui::MessageTarget*>(view.get()), kMsgListResetSelection);
    EXPECT_EQ(view->SelectedIndex(), 0);
    ASSERT_FALSE(owner.shown.empty());
    EXPECT_EQ(owner.shown.back(), store.GetRow(0).get());
    // Calls from another thread reach the view through its queue.
    std::thread([&] { view->SetItemCount(3); }).join();
    EXPECT_EQ(view->Model().rowCount(), 15);
    EXPECT_TRUE(listtest::WaitFor([&] { return view->Model().rowCount() == 3; }));
    view->Detach();
}

TEST_F(ReportListTest, OnlyCutTextsGetATooltipRegionWithTheFullText) {
    // With its ending the name has 124 characters, far too wide for its column, while short.txt
    // fits.
    const std::string longName(120, 'n');
    store.AddFileRow(File(longName + ".txt"));
    store.AddFileRow(File("short.txt"));
    view->Attach();
    // The view has to be painted before its tooltip regions are looked up.
    view->viewport()->repaint();
    // A key names one cell by row and column. It is checked both ways: from key to region here,
    // and from a point inside the region back to the key below.
    const TipRegion* cut = view->FindTipRegion(CFileSelListBase::MakeTipKey(0, kColName));
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->text.toStdString(), longName + ".txt");
    EXPECT_EQ(view->FindTipRegion(CFileSelListBase::MakeTipKey(1, kColName)), nullptr);
    EXPECT_EQ(view->TipKeyAt(cut->rect.center()), CFileSelListBase::MakeTipKey(0, kColName));
    view->Detach();
}

// A file that will not come back whole carries the warning's tip over its
// whole name cell, whether its name is cut or not; a whole file none.
TEST_F(ReportListTest, AFileThatWillNotComeBackWholeTellsWhyInItsTip) {
    const struct Case {
        const char* name;
        std::uint16_t state;
        bool marked;
    } cases[] = {
        {"cut short.doc", kStateDamaged, true},
        {"deleted and cut short.doc", kStateDamaged | kStateDeleted, true},
        {"whole.doc", 0, false},
        {"deleted but whole.doc", kStateDeleted, false},
    };
    for (const Case& c : cases) {
        // Built by hand because MakeFile passes no file state to the properties; its state
        // argument is the check state.
        records.emplace_back(CFileNode::Create().release());
        records.back()->SetProperties(platform::MakeRef<listtest::FileProperties>(c.name, 100, 0, c.state));
        store.AddFileRow(records.back().get());
    }
    ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
    view->Attach();
    view->viewport()->repaint();
    if (qEnvironmentVariableIsSet("QV_SAVE_GRABS")) view->grab().save("/tmp/list-damage.png");
    // The expected reason comes from the same text function that the program offers, and it must
    // not be empty, or a tip without a reason could match.
    const std::string why = DamageMarkText({0, true});
    ASSERT_FALSE(why.empty());
    for (int row = 0; row < static_cast<int>(std::size(cases)); ++row) {
        SCOPED_TRACE(cases[row].name);
        const TipRegion* tip = view->FindTipRegion(CFileSelListBase::MakeTipKey(row, kColName));
        if (!cases[row].marked) {
            EXPECT_EQ(tip, nullptr);
            continue;
        }
        ASSERT_NE(tip, nullptr);
        // The tip is the name, a line break and the reason, even where the name is not cut.
        EXPECT_EQ(tip->text.toStdString(), std::string(cases[row].name) + "\n" + why);
        // Two pixels from the left edge lies over the icon, not the text.
        EXPECT_EQ(view->TipKeyAt(QPoint(tip->rect.left() + 2, tip->rect.center().y())),
                  CFileSelListBase::MakeTipKey(row, kColName))
            << "the tip covers the icon too";
    }
    view->Detach();
}

// A file whose place is guessed shows what its bytes said: not checked yet
// (or no check for its format) → a mark of its own and "not checked: its
// place is guessed", never the damage warning nor nothing; checked whole →
// no mark, as a file whose records state its place; checked broken → the
// damage warning with the words of the check.
TEST_F(ReportListTest, AGuessedFilesRowSaysNotCheckedWholeOrDamagedByItsBytes) {
    // Builds the doubt of a guessed file whose content check ran. A stopsAt of -1 goes with
    // verdicts that have no breaking point; the broken case passes 5000, which its tip repeats as
    // the byte.
    const auto checked = [](ContentVerdict verdict, std::int64_t stopsAt) {
        ClusterDoubt doubt;
        doubt.guessed = true;
        doubt.contentRan = true;
        doubt.content = {verdict, "JPEG", stopsAt};
        return doubt;
    };
    // Here contentRan keeps its default, unlike in the second case, where a check ran without a
    // verdict; both must show the same mark and tip.
    ClusterDoubt guessed;
    guessed.guessed = true;
    const struct Case {
        const char* name;
        ClusterDoubt doubt;
        FileMarkState state;
        const char* tip;  // after the name's line; empty: no tip
    } cases[] = {
        {"guessed, not checked.jpg", guessed, FileMarkState::kNotChecked,
         "Not checked: its place is guessed. Its records only suggest where its data lies, and no check of its bytes "
         "has told whether it is whole."},
        {"guessed, no check for its format.dat", checked(ContentVerdict::kNotChecked, -1), FileMarkState::kNotChecked,
         "Not checked: its place is guessed. Its records only suggest where its data lies, and no check of its bytes "
         "has told whether it is whole."},
        {"guessed, checked whole.jpg", checked(ContentVerdict::kWhole, -1), FileMarkState::kWhole, ""},
        {"guessed, checked broken.jpg", checked(ContentVerdict::kBroken, 5000), FileMarkState::kDamaged,
         "Its content does not check as a whole JPEG from byte 5000."},
        {"its records state its place.jpg", ClusterDoubt{}, FileMarkState::kWhole, ""},
    };
    for (const Case& c : cases) {
        records.emplace_back(CFileNode::Create().release());
        // Every case is in the deleted state, which brings no mark by itself, so the differences
        // between rows come from the doubt set next.
        records.back()->SetProperties(platform::MakeRef<listtest::FileProperties>(c.name, 100, 0, kStateDeleted));
        records.back()->GetProperties()->SetClusterDoubt(c.doubt);
        store.AddFileRow(records.back().get());
    }
    ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
    view->Attach();
    view->viewport()->repaint();
    const QImage shot = view->viewport()->grab().toImage();
    if (qEnvironmentVariableIsSet("QV_SAVE_GRABS")) shot.save("/tmp/list-guessed.png");
    // The pixels of the mark's square over the row's icon, by colour.
    const auto markPixels = [&](int row, QRgb colour) {
        const QRect box = view->CheckBoxRect(row);
        // The icon is a 16 pixel square that starts 16 pixels right of the box's left edge and is
        // centred on the box in height: a box of 12 would raise it by (16 - 12) / 2 = 2. The
        // second point moves to the square in the icon's lower right corner where the mark lies.
        const QPoint at = QPoint(box.left() + 16, box.top() - (16 - kCheckBoxSize) / 2) +
                          QPoint(16 - kDamageMarkSize, 16 - kDamageMarkSize);
        int n = 0;
        for (int y = at.y(); y < at.y() + kDamageMarkSize; ++y)
            for (int x = at.x(); x < at.x() + kDamageMarkSize; ++x) {
                const QColor p = shot.pixelColor(x, y), want = QColor::fromRgb(colour);
                // A pixel counts when its three channel differences add up to less than 30, so 9
                // in each channel (27) matches and 10 in each (30) does not.
                n += std::abs(p.red() - want.red()) + std::abs(p.green() - want.green()) +
                         std::abs(p.blue() - want.blue()) < 30;
            }
        return n;
    };
    for (int row = 0; row < static_cast<int>(std::size(cases)); ++row) {
        const Case& c = cases[row];
        SCOPED_TRACE(c.name);
        // Checks the state worked out from the record apart from the painting, so a failure shows
        // which of the two went wrong.
        const FileDamageMark mark = DamageMarkOfTheScan(records[static_cast<std::size_t>(row)].get());
        EXPECT_EQ(MarkStateOf(mark), c.state);
        const bool notChecked = c.state == FileMarkState::kNotChecked, damaged = c.state == FileMarkState::kDamaged;
        // More than eight matching pixels are needed, so a few icon pixels of a similar colour do
        // not pass for a mark. Both colours are counted in every row, so a mark of the wrong kind
        // fails too.
        EXPECT_EQ(markPixels(row, kNotCheckedMarkColor) > 8, notChecked) << "the not-checked mark";
        EXPECT_EQ(markPixels(row, qRgb(242, 161, 34)) > 8, damaged) << "the damage warning";
        const TipRegion* tip = view->FindTipRegion(CFileSelListBase::MakeTipKey(row, kColName));
        // These names fit their column, so with no mark there is no reason for a region at all.
        if (std::string(c.tip).empty()) {
            EXPECT_EQ(tip, nullptr);
            continue;
        }
        ASSERT_NE(tip, nullptr);
        EXPECT_EQ(tip->text.toStdString(), std::string(c.name) + "\n" + c.tip);
    }
    view->Detach();
}

}  // namespace
