// The picture view and the embedded-JPEG cut-out: where best fit and actual
// size put a picture, the picture window's scroll bars, the paging scroll
// of the text and hex views, and large photos shown (in the pane and as
// thumbnails) from the small picture stored inside them.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <filesystem>

#include "ListTestSupport.h"
#include "browser/cache/CFileListData.h"
#include "browser/cache/CFileListDataCache.h"
#include "browser/cache/CRowThumbnails.h"
#include "browser/cache/EmbeddedJpeg.h"
#include "browser/preview/CImageWindow.h"
#include "browser/preview/PagingScroll.h"
#include "browser/preview/PictureGeometry.h"
#include "browser/preview/PreviewMessages.h"
#include "tests/support/TempDir.h"

using namespace FileSelCtrl;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(PicturePlacement, BestFitShrinksActualSizeScrollsSmallPicturesAreCentred) {
    struct Case {
        const char* what;
        QSize client, picture;
        bool bestFit;
        QPoint offset;
        QRect dest;
        bool scaled;
    };
    const Case cases[] = {
        // 4000 / 800 = 5 and 1000 / 600 = 1.6666666 (single precision):
        // 600 x 1.6666666 / 5 = 199.99999..., cut to 199.
        {"wide picture, best fit", {800, 600}, {4000, 1000}, true, {}, QRect(1, 201, 798, 197), true},
        {"tall picture, best fit", {800, 600}, {1000, 3000}, true, {}, QRect(301, 1, 198, 598), true},
        {"small picture, best fit", {800, 600}, {200, 100}, true, {}, QRect(300, 250, 200, 100), false},
        {"small picture, actual size", {800, 600}, {200, 100}, false, {}, QRect(300, 250, 200, 100), false},
        {"large picture, actual size", {800, 600}, {4000, 1000}, false, {100, 50}, QRect(0, 0, 800, 600), false},
        {"scrolled to the end", {800, 600}, {1000, 700}, false, {200, 100}, QRect(0, 0, 800, 600), false},
        {"scrolled past the end", {800, 600}, {1000, 700}, false, {1000, 0}, QRect(400, 0, 0, 600), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PicturePlacement at = PlacePicture(c.client, c.picture, c.bestFit, c.offset);
        EXPECT_EQ(at.dest, c.dest);
        EXPECT_EQ(at.scaled, c.scaled);
        if (!c.scaled) {
            EXPECT_EQ(at.source, QRect(c.offset, c.dest.size()));
        }
    }
}

TEST(PagingScroll, CodesMoveWithinTheRangeAndAWholePageDoesNothing) {
    const PagingState s{0, 100, 10, 50};
    struct Case {
        int code;
        std::int64_t pos, track, want;
    };
    const Case cases[] = {
        {kLineUp, 50, 0, 49},     {kLineUp, 0, 0, 0},        {kLineDown, 50, 0, 51},
        {kLineDown, 100, 0, 100}, {kPageUp, 5, 0, 0},         {kPageDown, 95, 0, 100},
        {kPageDown, 50, 0, 60},   {kThumbTrack, 50, 77, 77}, {kThumbTrack, 50, 500, 100},
        {kTop, 50, 0, 0},         {kBottom, 50, 0, 100},     {kEndScroll, 50, 0, 50},
    };
    for (const Case& c : cases) {
        PagingState at = s;
        at.pos = c.pos;
        EXPECT_EQ(PagingScroll(at, c.code, c.track), c.want) << "code " << c.code << " at " << c.pos;
    }
    // Thumb positions are not limited to 16 bits.
    EXPECT_EQ(PagingScroll(PagingState{0, 6000000, 40, 0}, kThumbTrack, 5000000), 5000000);
    // A page as long as the range (or longer) never scrolls.
    EXPECT_EQ(PagingScroll(PagingState{0, 30, 30, 0}, kLineDown, 0), std::nullopt);
    EXPECT_EQ(PagingScroll(PagingState{0, 3, 45, 0}, kPageDown, 0), std::nullopt);
}

// A JPEG of the size with enough detail to be longer than 2000 bytes.
Bytes Jpeg(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) image.setPixel(x, y, qRgb((x * 37) % 256, (y * 91) % 256, (x * y) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 95);
    return Bytes(bytes.begin(), bytes.end());
}

// A camera-like file: its own start marker, an application segment holding
// the small picture (which a decoder of the whole file skips), and zeros up
// to `size`.
Bytes CameraFile(const Bytes& embedded, std::size_t size) {
    const std::size_t segment = embedded.size() + 2;
    Bytes file(std::max(size, embedded.size() + 6), 0);
    const std::uint8_t head[] = {0xFF, 0xD8, 0xFF, 0xE1, static_cast<std::uint8_t>(segment >> 8),
                                 static_cast<std::uint8_t>(segment)};
    std::copy(std::begin(head), std::end(head), file.begin());
    std::copy(embedded.begin(), embedded.end(), file.begin() + 6);
    return file;
}

TEST(EmbeddedJpeg, FindsTheFirstStreamAfterTheFilesOwnMarker) {
    const Bytes small = Jpeg({160, 120});
    ASSERT_GT(small.size(), 2100u);
    ASSERT_LT(small.size(), 65000u);
    const Bytes camera = CameraFile(small, 300000);
    const auto found = FindEmbeddedJpeg(camera);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->first, 6u);
    // The end runs two bytes past the end marker FF D9.
    EXPECT_EQ(found->second, 6u + small.size() + 2);
    // A plain JPEG has no second start marker; a short file nothing to search.
    EXPECT_FALSE(FindEmbeddedJpeg(small).has_value());
    EXPECT_FALSE(FindEmbeddedJpeg(Bytes{0xFF, 0xD8, 0xFF, 0xFF, 0xD8, 0xFF, 0xD9}).has_value());
    // A start without an end within the searched bytes is no stream.
    Bytes cut(small.begin(), small.end() - 2);
    EXPECT_FALSE(FindEmbeddedJpeg(CameraFile(cut, 300000)).has_value());
}

TEST(EmbeddedJpeg, LargeJpgFilesAreReplacedByTheirPictureAndTheScratchFileGoes) {
    qvtest::TempDir dir("qvjpeg");
    const Bytes small = Jpeg({160, 120});
    struct Case {
        const char* name;
        std::size_t size;
        bool reduced;
    };
    const Case cases[] = {
        {"photo.jpg", 20u << 20, true},
        {"photo.JPG", 20u << 20, false},            // the name test is case-sensitive
        {"photo.jpg", kEmbeddedJpegThreshold, false},  // 18 MiB is not above the limit
        {"photo.png", 20u << 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.size));
        const fs::path copy = dir.path() / "copy.tmp";
        const Bytes file = CameraFile(small, c.size);
        ASSERT_TRUE(qvtest::WriteFileBytes(copy, file));
        EXPECT_EQ(ReduceLargeJpeg(copy.string(), c.name, static_cast<std::int64_t>(c.size)), c.reduced);
        EXPECT_FALSE(fs::exists(copy.string() + "1")) << "the scratch file is left behind";
        if (c.reduced) {
            Bytes expect(small.begin(), small.end());
            expect.resize(small.size() + 2, 0);  // the two bytes after the end marker
            EXPECT_EQ(qvtest::ReadFileBytes(copy), expect);
            EXPECT_EQ(QImageReader(QString::fromStdString(copy.string())).size(), QSize(160, 120));
        } else {
            EXPECT_EQ(fs::file_size(copy), c.size);
        }
    }
    // Without a picture inside, the file stays as it was.
    const fs::path plain = dir.path() / "plain.tmp";
    ASSERT_TRUE(qvtest::WriteFileBytes(plain, small));
    EXPECT_FALSE(ExtractEmbeddedJpeg(plain.string(), plain.string() + "1"));
    EXPECT_EQ(qvtest::ReadFileBytes(plain), small);
    EXPECT_FALSE(fs::exists(plain.string() + "1"));
}

TEST(EmbeddedJpeg, ALargePhotosThumbnailIsMadeFromItsEmbeddedPicture) {
    const Bytes small = Jpeg({120, 90});
    CRowThumbnails::Instance().Clear();
    CFileListData store;
    CFileListDataCache cache(&store);
    cache.SetDevice(std::make_shared<listtest::ZeroDevice>());
    const std::size_t size = 24u << 20;
    cache.SetRecoverer([&](IFileRecoverCallback&, IStorageDevice&, CFileNode*, const std::string& path) {
        return qvtest::WriteFileBytes(path, CameraFile(small, size));
    });
    listtest::RecordPtr photo = listtest::MakeFile("camera.jpg", static_cast<std::int64_t>(size));
    const int end = store.AddFileRow(photo.get());
    FileList_Item* row = store.GetRow(end - 1).get();
    cache.AddItem(row);
    cache.Suspend(false);
    cache.Resume();
    ASSERT_TRUE(listtest::WaitFor([&] { return CRowThumbnails::Instance().Find(row) != nullptr; }));
    // The outer file is no picture a decoder reads: only the cut-out gives one.
    EXPECT_EQ(CRowThumbnails::Instance().Find(row)->size(), QSize(120, 90));
    CRowThumbnails::Instance().Clear();
}

TEST(ImageWindow, ActualSizeShowsScrollBarsThatMoveThePictureBestFitHidesThem) {
    qvtest::TempDir dir("qvpicture");
    QImage picture(1200, 900, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    const std::string path = (dir.path() / "p.png").string();
    ASSERT_TRUE(picture.save(QString::fromStdString(path)));
    CImageWindow view;
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(view.LoadPicture(path));
    EXPECT_EQ(view.PictureSize(), QSize(1200, 900));
    EXPECT_TRUE(view.Placement().scaled);
    EXPECT_FALSE(view.HorzBar().isVisible());
    view.SetBestFit(0);
    EXPECT_TRUE(view.HorzBar().isVisible());
    EXPECT_TRUE(view.VertBar().isVisible());
    // The last position still shows a whole page of picture.
    view.HorzBar().setValue(view.HorzBar().maximum());
    EXPECT_EQ(view.Offset().x(), 1200 - view.ViewSize().width());
    EXPECT_EQ(view.Placement().dest.width(), view.ViewSize().width());
    view.SetBestFit(1);
    EXPECT_FALSE(view.HorzBar().isVisible());
    EXPECT_FALSE(view.VertBar().isVisible());
    // Nothing decodable: no picture, the warning text is painted instead.
    const std::string text = (dir.path() / "t.txt").string();
    ASSERT_TRUE(qvtest::WriteFileBytes(text, Bytes{'h', 'i'}));
    EXPECT_FALSE(view.LoadPicture(text));
    EXPECT_FALSE(view.HasPicture());
    EXPECT_EQ(view.Message(), "Warning! Not support the image format!");
}

}  // namespace
