// Right view: the splitter between the list and the preview pane, the three
// view modes driven by the command strip, the selection kept across views,
// the list part of the skin and the recovery request of the preview dialog.
#include <gtest/gtest.h>

#include <tinyxml.h>

#include <QTest>
#include <memory>

#include "browser/bars/PreviewPaneShown.h"
#include "browser/cache/CFileListData.h"
#include "browser/control/CWndRightView.h"
#include "browser/control/RightViewSkin.h"
#include "browser/lists/CFileListModel.h"
#include "browser/lists/ListLook.h"
#include "browser/preview/PreviewLoader.h"
#include "browser/views/BrowserSkin.h"
#include "app/ResourceManager.h"
#include "browser/model/CFileSelIconManager.h"
#include "browser/model/FileList_Item.h"
#include "tests/browser/RecordTree.h"

using namespace FileSelCtrl;
namespace ui = platform::ui;

namespace {

// Drives a real CWndRightView of 800 x 500 pixels and the skin functions behind it, and checks the
// resulting geometry, visibility, selection and texts. The fixture's tree owns the file nodes, the
// static CFileListData holds the rows made from them, and the view shows those rows. List data,
// skin, look, level tags and picture source are shared by the whole process, so the fixture
// empties the data around each test, and tests that change one of the others set it back at their
// end.
struct RightViewFixture : testing::Test {
    void SetUp() override {
        CFileListData::SwitchCurrent(false, false);
        CFileListData::GetCurrent().Reset();
        view = std::make_unique<CWndRightView>();
        ASSERT_TRUE(view->Create(nullptr, QRect(0, 0, 800, 500), 3022));
        view->show();
    }
    void TearDown() override {
        // The view goes before the rows, so no list is left showing rows that Reset removes.
        view.reset();
        CFileListData::GetCurrent().Reset();
        // Loader jobs may still be working on nodes of the tree, which is destroyed after
        // TearDown. Up to 5 seconds are allowed for them to finish.
        QTRY_COMPARE_WITH_TIMEOUT(PreviewLoader::LiveJobs(), 0, 5000);
    }
    void FillRows(int n) {
        CFileListData& data = CFileListData::GetCurrent();
        // Row i is "file<i>.txt", because rows follow the order of these calls. The tree's own
        // child order is the reverse, since a new child is linked first.
        for (int i = 0; i < n; ++i) data.AddFileRow(tree.File(tree.Root(), "file" + std::to_string(i) + ".txt"));
        data.PostCountChanged(0);
        // The new count arrives through the event loop, which this macro keeps running while it
        // waits. On failure it returns from FillRows only, and the calling test goes on.
        QTRY_COMPARE(view->ReportList().Model().ItemCount(), n);
    }
    int S() const { return Skin().splitterWidth; }

    // Declared before the view and so destroyed after it: the rows the view shows point to this
    // tree's nodes.
    browsertest::RecordTree tree;
    std::unique_ptr<CWndRightView> view;
};

}  // namespace

// The pane's side takes 240 pixels, splitter strip included: 800 - 240 = 560. The position is
// already set while the pane is hidden and takes effect when it is shown.
TEST_F(RightViewFixture, FirstLayoutOf800PixelsPutsTheSplitterAt560) {
    EXPECT_EQ(view->SplitterPos(), 560);
    EXPECT_EQ(view->PreviewWidth(), 240);
    EXPECT_FALSE(view->IsPreviewShown());
    EXPECT_EQ(view->ReportList().width(), 800);  // without the pane the list takes the width
    EXPECT_EQ(view->GetMinWidth(), 55);
    view->ShowPreviewPane(true);
    EXPECT_TRUE(IsPreviewPaneShown());
    EXPECT_EQ(view->ReportList().width(), 560);
    const QRect pane = view->PreviewPane().geometry();
    EXPECT_EQ(pane.left(), 560 + S());
    // QRect::right() is the last pixel inside, so the outer edge is one further.
    EXPECT_EQ(pane.right() + 1, 800);
    EXPECT_EQ(pane.top(), Skin().commandHeight);
    // The pane is 240 - S() wide, so the sum is 240 + 55 = 295: the pane's side at its present
    // width plus the list's minimum.
    EXPECT_EQ(view->GetMinWidth(), pane.width() + S() + 55);
    EXPECT_EQ(view->CommandStrip().width(), 800);
    view->ShowPreviewPane(false);
    EXPECT_FALSE(IsPreviewPaneShown());
    EXPECT_FALSE(view->PreviewPane().isVisible());
}

TEST_F(RightViewFixture, SplitterDragsAreClampedOrRefusedAndResizingKeepsThePaneWidth) {
    view->ShowPreviewPane(true);
    struct Clamp {
        int in, out;
    };
    // The allowed range at this width is 55 to 560, the upper end being 800 - 240. 40 and -10 go
    // up to 55, 700 comes down to 560, and 300 lies inside and stays.
    for (const Clamp c : {Clamp{40, 55}, Clamp{300, 300}, Clamp{700, 560}, Clamp{-10, 55}}) {
        EXPECT_EQ(view->ClampSplitterPos(c.in), c.out) << c.in;
    }
    // Relayout does not clamp: 40 would become 55 in ClampSplitterPos, but here the splitter keeps
    // its old place.
    view->Relayout(true, 40);  // refused
    EXPECT_EQ(view->SplitterPos(), 560);
    view->Relayout(true, 600);  // leaves 200 < 240: refused
    EXPECT_EQ(view->SplitterPos(), 560);
    view->Relayout(true, 500);
    EXPECT_EQ(view->SplitterPos(), 500);
    EXPECT_EQ(view->PreviewWidth(), 300);
    view->resize(1000, 500);
    // The 300 pixels on the right are kept and the list gets the rest: 1000 - 300 = 700.
    EXPECT_EQ(view->SplitterPos(), 700);
    EXPECT_EQ(view->PreviewPane().width(), 300 - S());
    view->resize(320, 500);
    // Keeping 300 pixels would put the splitter at 320 - 300 = 20, so here the list's minimum wins
    // over the pane's width.
    EXPECT_EQ(view->SplitterPos(), 55);  // never below 55
}

TEST_F(RightViewFixture, SwitchingViewsKeepsTheSelectedRow) {
    FillRows(40);
    view->ReportList().SelectRow(27);
    ASSERT_EQ(view->ReportList().SelectedIndex(), 27);
    view->ShowReportView(false);
    EXPECT_FALSE(view->IsReportShown());
    EXPECT_TRUE(view->IconView().isVisible());
    EXPECT_TRUE(view->SelectAllBar().isVisible());
    EXPECT_FALSE(view->ReportList().isVisible());
    // The list data has to name the visible view as its list window after a switch; the way back
    // is checked below.
    EXPECT_EQ(CFileListData::GetCurrent().GetListCtrl(), static_cast<IFileListWindow*>(&view->IconView()));
    EXPECT_EQ(view->IconView().SelectedIndex(), 27);
    view->ShowReportView(false);  // the same view again changes nothing
    EXPECT_EQ(view->IconView().SelectedIndex(), 27);
    // A different row than before, so that a report list still holding its old selection of 27
    // would fail below.
    view->IconView().SelectRow(31);
    view->ShowReportView(true);
    EXPECT_TRUE(view->ReportList().isVisible());
    EXPECT_FALSE(view->IconView().isVisible());
    EXPECT_EQ(CFileListData::GetCurrent().GetListCtrl(), static_cast<IFileListWindow*>(&view->ReportList()));
    EXPECT_EQ(view->ReportList().SelectedIndex(), 31);
    // The selected row is the one the pane shows.
    EXPECT_EQ(view->PreviewPane().ShownRow(), CFileListData::GetCurrent().GetRow(31).get());
}

TEST_F(RightViewFixture, CommandStripGivesTheViewModes) {
    CWndRightCommand& strip = view->CommandStrip();
    // Reads both flags afresh at each call, so one comparison covers the whole mode.
    auto mode = [&] { return std::make_pair(view->IsReportShown(), view->IsPreviewShown()); };
    using Mode = std::pair<bool, bool>;  // (report list, preview pane)
    EXPECT_EQ(mode(), Mode(true, false));  // "Details" at the start
    EXPECT_TRUE(strip.Button(CWndRightCommand::kReportView).IsSelected());

    strip.SendMessage(ui::WM_COMMAND, CWndRightCommand::kIconView);
    EXPECT_EQ(mode(), Mode(false, false));
    // Sent from the icon view, so the command has to bring the report list back as well as show
    // the pane.
    strip.SendMessage(ui::WM_COMMAND, CWndRightCommand::kPreviewView);
    EXPECT_EQ(mode(), Mode(true, true));
    strip.SendMessage(ui::WM_COMMAND, CWndRightCommand::kReportView);
    EXPECT_EQ(mode(), Mode(true, false));

    // Enabling always ends in the report list with the pane; disabling in
    // the report list alone with "Details" selected, whatever came before.
    strip.SendMessage(ui::WM_COMMAND, CWndRightCommand::kIconView);
    view->EnableViews(true);
    EXPECT_EQ(mode(), Mode(true, true));
    EXPECT_TRUE(view->PreviewPane().IsEnabled());
    EXPECT_TRUE(strip.Button(CWndRightCommand::kPreviewView).IsSelected());
    // Leaves the report list first, so that disabling has a view to change.
    strip.SendMessage(ui::WM_COMMAND, CWndRightCommand::kIconView);
    EXPECT_EQ(mode(), Mode(false, false));
    view->EnableViews(false);
    EXPECT_EQ(mode(), Mode(true, false));
    EXPECT_TRUE(strip.Button(CWndRightCommand::kReportView).IsSelected());
    EXPECT_FALSE(strip.Button(CWndRightCommand::kIconView).IsSelected());
    EXPECT_FALSE(view->PreviewPane().IsEnabled());
    EXPECT_EQ(view->PreviewPane().EmptyText(), "Loading,Please wait...");

    int searches = 0;
    view->SetSearchRunner([&] { ++searches; });
    // The views were disabled above; enabling them also sets the mode that the last check expects
    // to find untouched.
    view->EnableViews(true);
    strip.SendMessage(ui::WM_COMMAND, CWndRightCommand::kSearch);
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(mode(), Mode(true, true));  // the search changes no view
}

TEST_F(RightViewFixture, RecoveryRequestOfThePreviewReachesTheHost) {
    CFileNode* node = tree.File(tree.Root(), "keep.jpg");
    std::vector<CFileNode*> asked;
    view->SetRecoverHandler([&](CFileNode* n) {
        asked.push_back(n);
        return 0;
    });
    // The node travels as a pointer in the LParam. The result 0 is what the handler returns; the
    // list of asked nodes shows that it was called.
    EXPECT_EQ(view->SendMessage(CWndRightView::kMsgRecoverPreviewedFile, 0, reinterpret_cast<ui::LParam>(node)), 0);
    view->SendMessage(CWndRightView::kMsgRecoverPreviewedFile, 0, 0);  // no node: ignored
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], node);
}

// When a file's marks change (a check of its bytes settled its guessed
// place, from the preview or a background check), the right view's entry
// point says its state anew in the preview pane when the pane shows it, and
// leaves the pane alone for another file.
TEST_F(RightViewFixture, AFilesChangedMarksAreShownAnewInThePane) {
    // The state texts are compared word for word below, so the language must be English.
    ResourceManager::GetInstance()->SetLanguage(0, "English.dat");
    // A null picture in place of a decoded one: the records here have no data runs to load a
    // picture from.
    PreviewLoader::SetPictureSource([](CFileNode*, const std::atomic<bool>&) { return QImage(); });
    view->ShowPreviewPane(true);
    CFileNode* shown = tree.File(tree.Root(), "shown.jpg");
    CFileNode* other = tree.File(tree.Root(), "other.jpg");
    ClusterDoubt guessed;
    guessed.guessed = true;
    shown->GetProperties()->SetClusterDoubt(guessed);
    IconTypeEntry type{0, "JPEG image"};
    // Adopt takes over the reference that new created, so the row is freed with its last Ref. The
    // item gets the address of the local type, which therefore has to outlive it.
    const auto row = Ref<FileList_Item>::Adopt(new FileList_Item(shown, &type));
    view->ShowPreviewRow(row.get());
    EXPECT_EQ(view->PreviewPane().StateFact(), "Not checked: its place is guessed");
    ClusterDoubt checked = guessed;
    checked.contentRan = true;
    // The format name given here is the one that ends the expected text, "as a whole JPEG".
    checked.content = {ContentVerdict::kWhole, "JPEG", -1};
    shown->GetProperties()->SetClusterDoubt(checked);
    // The record of the shown file has already changed, but the pane keeps its old text until it
    // is told about that very file.
    view->FileMarksChanged(other);
    EXPECT_EQ(view->PreviewPane().StateFact(), "Not checked: its place is guessed") << "another file's marks";
    view->FileMarksChanged(shown);
    EXPECT_EQ(view->PreviewPane().StateFact(), "Whole: its content checks as a whole JPEG");
    EXPECT_NE(view->PreviewPane().ValueText().find("Whole: its content checks"), std::string::npos);
    // The row and its type are locals and end with this body, while the view lives until TearDown,
    // so the pane is cleared first.
    view->ResetPreview();
    PreviewLoader::SetPictureSource({});
}

TEST_F(RightViewFixture, LanguageChangeRenamesTheColumnsFromTheNewSkin) {
    const RightViewSkin saved = GetRightViewSkin();
    ASSERT_EQ(view->ReportList().Header().ItemCount(), 4);
    EXPECT_EQ(view->ReportList().Header().Item(0)->caption, "Name");
    TiXmlDocument doc;
    doc.Parse(
        "<Root><FileListCtrl><Column1 Name=\"Nom\" Width=\"240\"/><Column2 Name=\"Date\" Width=\"160\"/>"
        "<Column3 Name=\"Type\" Width=\"140\"/><Column4 Name=\"Taille\" Width=\"100\"/></FileListCtrl></Root>");
    // Reading changes the shared skin; RefreshTexts then carries the captions into the header that
    // already exists.
    view->ReadSkin(doc.RootElement());
    view->RefreshTexts();
    EXPECT_EQ(view->ReportList().Header().Item(0)->caption, "Nom");
    EXPECT_EQ(view->ReportList().Header().Item(3)->caption, "Taille");
    GetRightViewSkin() = saved;
}

TEST(RightViewSkinTest, ColumnsTagsAndAColumnWithoutWidth) {
    const RightViewSkin saved = GetRightViewSkin();
    // The level tags are kept outside RightViewSkin, so the saved copy does not cover them and
    // they are put back one by one at the end.
    const QString savedTags[4] = {LevelTagText(0), LevelTagText(1), LevelTagText(2), LevelTagText(3)};
    TiXmlDocument doc;
    doc.Parse(
        "<Root><FileListCtrl FontNumber=\"12\">"
        "<Column1 Name=\"Dateiname\" Width=\"300\"/><Column2 Name=\"Datum\"/><Column3 Name=\"Typ\" Width=\"90\"/>"
        "<Tag Bad=\"schlecht\" Low=\"gering\" Half=\"mittel\" High=\"gut\"/>"
        "</FileListCtrl></Root>");
    ReadRightViewSkin(doc.RootElement());
    EXPECT_EQ(GetRightViewSkin().fontPoints, 12);
    EXPECT_EQ(ListColumnCount(), 1);  // Column2 without Width ends the table
    EXPECT_EQ(ListColumnCaptions(), QStringList{"Dateiname"});
    EXPECT_EQ(GetRightViewSkin().columns[2].caption, "Type");  // not read after the end
    EXPECT_EQ(LevelTagText(0), "schlecht");
    EXPECT_EQ(LevelTagText(3), "gut");

    // Written and read back, the values survive.
    TiXmlDocument out;
    out.Parse("<Root/>");
    WriteRightViewSkin(out.RootElement());
    // Puts the old values back before reading, so that 300 and 12 below can come only from the
    // written XML.
    GetRightViewSkin() = saved;
    ReadRightViewSkin(out.RootElement());
    EXPECT_EQ(GetRightViewSkin().columns[0].width, 300);
    EXPECT_EQ(GetRightViewSkin().fontPoints, 12);

    GetRightViewSkin() = saved;
    for (int i = 0; i < 4; ++i) SetLevelTagText(i, savedTags[i]);
}

// Every shipped skin names the report list's four columns in its language.
TEST(RightViewSkinTest, ShippedSkinsNameTheColumnsInTheirLanguage) {
    const RightViewSkin saved = GetRightViewSkin();
    struct Case {
        const char* folder;
        QStringList captions;
    };
    // The captions are compared as a whole list. A column without a width ends the table, so a
    // skin lacking one gives a shorter list and fails too. QString decodes these literals as
    // UTF-8, so this source must stay in that encoding.
    const Case cases[] = {
        {"Eng", {"Name", "Date", "Type", "Size"}},        {"Ger", {"Name", "Datum", "Typ", "Größe"}},
        {"Fra", {"Nom", "Date", "Type", "Taille"}},       {"Spa", {"Nombre", "Fecha", "Tipo", "Tamaño"}},
        {"Por(Br)", {"Nome", "Data", "Tipo", "Tamanho"}}, {"Jpn", {"名前", "日付", "種類", "サイズ"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        // Start from other captions: a skin without the columns keeps them.
        GetRightViewSkin() = saved;
        for (ColumnTableRow& column : GetRightViewSkin().columns) column.caption = "?";
        TiXmlDocument doc;
        ASSERT_TRUE(doc.LoadFile((std::string(QV_SOURCE_DIR) + "/Res/" + c.folder + "/FileSelCtrl.xml").c_str()));
        ReadRightViewSkin(doc.RootElement());
        EXPECT_EQ(ListColumnCaptions(), c.captions);
    }
    GetRightViewSkin() = saved;
}

// The skins shipped for every language give the lists their stripe, focus and
// header colours: inside a present element an absent colour reads as black,
// which would paint black rows under black text.
TEST(RightViewSkinTest, ShippedSkinsColourTheListsRows) {
    const RightViewSkin saved = GetRightViewSkin();
    const ListLook savedLook = Look();
    for (const char* folder : {"Eng", "Jpn", "Ger", "Fra", "Spa", "Por(Br)"}) {
        SCOPED_TRACE(folder);
        const std::string file = std::string(QV_SOURCE_DIR) + "/Res/" + folder + "/FileSelCtrl.xml";
        TiXmlDocument doc;
        ASSERT_TRUE(doc.LoadFile(file.c_str()));
        // Starts from a fresh look, so colours read from the previous folder can't stand in for
        // ones this skin lacks.
        Look() = ListLook{};
        ReadRightViewSkin(doc.RootElement());
        const ListLook& look = Look();
        for (platform::ui::ColorRef background : {look.background1, look.background2, look.selected,
                                                  look.header.normal, look.header.hover}) {
            EXPECT_NE(background, look.charColor);
            // Compared as one number of 24 bits: the limit is 0x808080, so black (0) fails and
            // white (0xFFFFFF) passes.
            EXPECT_GT(background, platform::ui::Rgb(128, 128, 128) & 0xFFFFFFu) << "a light background";
        }
        // An absent border colour would read as 0, so any other value shows that the skin gives
        // one.
        EXPECT_NE(look.header.itemBorder, 0u);
        EXPECT_NE(look.header.clickBorder, 0u);
    }
    GetRightViewSkin() = saved;
    // ReadRightViewSkin fills the look as well as the skin, so both are restored.
    Look() = savedLook;
}
