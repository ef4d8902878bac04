// The JPEG check walks the application segments of a photo's header (the
// Exif block, its thumbnail, ICC profiles, XMP packets, JFIF): bytes there
// that break their own structure make the photo damaged from that segment,
// though the scan data still decodes.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>

#include "carving/check/CheckedBytes.h"
#include "carving/check/JpegCheck.h"
#include "tests/carving/ContentCheckCases.h"
#include "tests/carving/PhotoSamples.h"
#include "tests/support/Fixtures.h"
#include "tests/support/HostileContent.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

namespace qvtest {
namespace {

using namespace std::string_view_literals;

// The sv literals keep the embedded NULs, so each size is the full length of the identifier: 6
// bytes here, 29 for kXmp, 12 for kIcc. The code below adds these sizes to payload offsets, and a
// plain C string would stop at the first NUL and shift every one of them.
constexpr std::string_view kExif = "Exif\0\0"sv;
constexpr std::string_view kXmp = "http://ns.adobe.com/xap/1.0/\0"sv;
constexpr std::string_view kIcc = "ICC_PROFILE\0"sv;

// One marker segment of a header: its marker's offset, and its payload's
// offset and size.
struct Segment {
    std::size_t at = 0;
    std::uint8_t marker = 0;
    std::size_t payload = 0;
    // Leaves out the two length bytes, so payload + size is the offset of the next marker.
    std::size_t size = 0;
};

// Walks from just past the two-byte start marker and stops at the start of scan (0xDA), at a byte
// that is not 0xFF, or when fewer than four bytes remain. What comes after the first scan header
// is not listed.
std::vector<Segment> HeaderSegments(const FileBytes& jpeg) {
    std::vector<Segment> segments;
    for (std::size_t p = 2; p + 4 <= jpeg.size() && jpeg[p] == 0xFF && jpeg[p + 1] != 0xDA;) {
        // The length is big-endian and counts its own two bytes but not the marker. A length of 16
        // gives a payload of 14 bytes and a next marker 18 bytes after this one.
        const std::size_t length = (jpeg[p + 2] << 8) | jpeg[p + 3];
        segments.push_back({p, jpeg[p + 1], p + 4, length - 2});
        p += 2 + length;
    }
    return segments;
}

bool Opens(const FileBytes& jpeg, const Segment& s, std::string_view id) {
    // The size test comes first so that a payload shorter than the id is refused before std::equal
    // reads beyond it. The lambda compares as unsigned bytes because plain char may be signed.
    return s.size >= id.size() &&
           std::equal(id.begin(), id.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(s.payload),
                      [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

// Exif and XMP share marker 0xE1, so the marker alone does not tell them apart and the id has to
// match too. The first match in file order wins. The result holds offsets, not pointers, so it
// also fits a changed copy whose bytes up to that segment kept their places.
std::optional<Segment> FindApp(const FileBytes& jpeg, std::uint8_t marker, std::string_view id) {
    for (const Segment& s : HeaderSegments(jpeg))
        if (s.marker == marker && Opens(jpeg, s, id)) return s;
    return std::nullopt;
}

FileBytes AppSegment(std::uint8_t marker, std::string_view id, const FileBytes& body) {
    // The length covers itself, the id and the body, and must fit 16 bits: the casts below keep
    // just the low two bytes. The body can therefore be at most 65,533 bytes less the id.
    const std::size_t length = 2 + id.size() + body.size();
    FileBytes s = {0xFF, marker, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
    s.insert(s.end(), id.begin(), id.end());
    s.insert(s.end(), body.begin(), body.end());
    return s;
}

// Where the photo's leading application segments end.
std::size_t AppsEnd(const FileBytes& jpeg) {
    // With no application segment the answer is 2, right after the start marker.
    std::size_t at = 2;
    for (const Segment& s : HeaderSegments(jpeg)) {
        // The first marker outside 0xE0 to 0xEF ends the run, so an application segment that comes
        // after a table is not counted.
        if (s.marker < 0xE0 || s.marker > 0xEF) break;
        at = s.payload + s.size;
    }
    return at;
}

// The photo with `segments` after its leading application segments.
FileBytes WithSegments(FileBytes jpeg, const std::vector<FileBytes>& segments) {
    // The first added segment starts at exactly this offset, so the tests call AppsEnd on the
    // untouched photo to get the offset where damage should be reported.
    const std::size_t at = AppsEnd(jpeg);
    // Each insertion at the same offset pushes the earlier ones back, so going through the list in
    // reverse leaves the segments in the order given.
    for (auto it = segments.rbegin(); it != segments.rend(); ++it)
        jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(at), it->begin(), it->end());
    return jpeg;
}

// The TIFF block of a photo's Exif segment, its fields read and written in
// the block's byte order.
class ExifTiff {
public:
    // The segment must open with kExif, or the subtraction and the start would be wrong. No
    // reference to the photo is kept: the methods take the bytes as an argument, so one object
    // reads and edits any copy whose Exif block lies at the same place. Offsets passed to them
    // count from the TIFF header, not from the file's start.
    ExifTiff(const FileBytes& jpeg, const Segment& exif)
        : start_(exif.payload + kExif.size()), size_(exif.size - kExif.size()), big_(jpeg[start_] == 'M') {}
    std::size_t Start() const { return start_; }
    std::size_t Size() const { return size_; }
    std::uint32_t U16(const FileBytes& b, std::size_t at) const {
        const std::uint32_t x = b[start_ + at], y = b[start_ + at + 1];
        return big_ ? (x << 8 | y) : (y << 8 | x);
    }
    // Joins two 16-bit halves already read in the block's order. The bytes 00 00 00 08 of a
    // big-endian block give x = 0 and y = 8, so 8; a little-endian block stores 08 00 00 00,
    // giving x = 8 and y = 0, again 8.
    std::uint32_t U32(const FileBytes& b, std::size_t at) const {
        const std::uint32_t x = U16(b, at), y = U16(b, at + 2);
        return big_ ? (x << 16 | y) : (y << 16 | x);
    }
    // Takes the photo by value and returns the edited copy, so the caller's photo stays intact for
    // the next case. For i = 0 the shift is 24 in a big-endian block and 0 in a little-endian one,
    // which puts the high or the low byte first.
    FileBytes With32(FileBytes b, std::size_t at, std::uint32_t v) const {
        for (int i = 0; i < 4; ++i) b[start_ + at + i] = static_cast<std::uint8_t>(v >> (big_ ? 24 - 8 * i : 8 * i));
        return b;
    }
    std::size_t FirstDirectory(const FileBytes& b) const { return U32(b, 4); }
    std::size_t Entries(const FileBytes& b, std::size_t directory) const { return U16(b, directory); }
    // A directory is a two-byte count followed by entries of 12 bytes: entry 1 of a directory at 8
    // starts at 8 + 2 + 12 = 22.
    std::size_t Entry(std::size_t directory, std::size_t i) const { return directory + 2 + 12 * i; }
    // The offset of the next directory follows the last entry, which is where an entry numbered by
    // the count would start.
    std::size_t NextField(const FileBytes& b, std::size_t directory) const {
        return Entry(directory, Entries(b, directory));
    }
    // The first entry of the directory whose values lie outside it; 0 when none.
    std::size_t EntryWithValuesElsewhere(const FileBytes& b, std::size_t directory) const {
        // Bytes per value for these TIFF field types. An entry of a type not listed is passed
        // over, since its size can't be worked out here.
        static const std::map<std::uint32_t, std::uint32_t> kSizes = {{1, 1}, {2, 1}, {3, 2}, {4, 4}, {5, 8}, {7, 1}};
        for (std::size_t i = 0; i < Entries(b, directory); ++i) {
            const auto size = kSizes.find(U16(b, Entry(directory, i) + 2));
            // Up to four bytes of values sit in the entry itself; beyond that its last field, 8
            // bytes in, holds their offset. Two 2-byte values make 4 and stay inside, a text of 6
            // bytes lies elsewhere. An entry's offset is at least 2, which leaves 0 free to mean
            // none.
            if (size != kSizes.end() && size->second * U32(b, Entry(directory, i) + 4) > 4) return Entry(directory, i);
        }
        return 0;
    }

private:
    // Must stay declared before big_: members are initialised in declaration order, and big_ is
    // read from the byte at start_.
    std::size_t start_;
    std::size_t size_;
    bool big_;
};

// Builds one intact case and a set of damaged ones from a photo, or an empty list when it has no
// Exif segment, which the caller uses to count the photos that have one. Each damage overwrites
// bytes in place inside the segment, so the segment's offset and the scan data stay as they were.
std::vector<ContentCase> ExifCases(const std::string& name, const FileBytes& jpeg) {
    const auto segment = FindApp(jpeg, 0xE1, kExif);
    if (!segment) return {};
    const ExifTiff exif(jpeg, *segment);
    const auto at = static_cast<std::int64_t>(segment->at);
    const std::size_t ifd0 = exif.FirstDirectory(jpeg);
    const std::size_t elsewhere = exif.EntryWithValuesElsewhere(jpeg, ifd0);
    // One case below rewrites this entry's offset field, so it needs an entry whose values really
    // lie outside the directory.
    EXPECT_NE(elsewhere, 0u) << name;
    // Zeros for the entries alone. Written after the count, they leave a directory that still
    // claims its entries, all of them empty; the case after that one zeroes the count as well.
    const FileBytes ifd0Entries(12 * exif.Entries(jpeg, ifd0), 0);
    const auto broken = [&](const std::string& what, FileBytes bytes) {
        // The damage offset is given as a range, and using the segment's offset for both ends
        // demands an exact answer.
        return ContentCase{name + ": " + what, std::move(bytes), ContentVerdict::kBroken, at, at};
    };
    // Two cases differ in how an offset leaves the block. Size() + 64 starts outside it. Size() -
    // 1 still starts on the last byte, but the values chosen take at least five bytes, so at least
    // four fall outside: a check of the start alone would miss it.
    return {
        {name + " intact", jpeg, ContentVerdict::kWhole},
        broken("Exif block zeroed", Overwritten(jpeg, exif.Start(), Zeros(exif.Size()))),
        broken("Exif segment zeroed", Overwritten(jpeg, segment->payload, Zeros(segment->size))),
        broken("its directories zeroed", Overwritten(jpeg, exif.Start() + ifd0 + 2, ifd0Entries)),
        broken("its first directory zeroed with its count",
               Overwritten(jpeg, exif.Start() + ifd0, Zeros(ifd0Entries.size() + 2))),
        broken("its directories another file's bytes", Overwritten(jpeg, exif.Start() + ifd0, Noise(400, 7))),
        broken("TIFF header of another byte order mark", Overwritten(jpeg, exif.Start(), {'I', 'M', '*', 0})),
        broken("TIFF header's 42 wrong", Overwritten(jpeg, exif.Start() + 2, {0x2B, 0x2B})),
        broken("first directory past the segment", exif.With32(jpeg, 4, static_cast<std::uint32_t>(exif.Size() + 64))),
        broken("an entry's values past the segment",
               exif.With32(jpeg, elsewhere + 8, static_cast<std::uint32_t>(exif.Size() - 1))),
        broken("first directory naming itself as the next", exif.With32(jpeg, exif.NextField(jpeg, ifd0), ifd0)),
    };
}

// Empty directories as writers leave them: an image editor's Exif block of
// no fields, a GPS directory with no fix.
TEST(ContentCheckJpegSegments, EmptyExifDirectoriesOfWritersAreWhole) {
    const FileBytes photo = MakeJpegSample(320, 240, false);
    // A little-endian header pointing to offset 8, a count of 0, a next offset of 0, and two zero
    // bytes left over.
    const FileBytes noFields = {'I', 'I', 0x2A, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Tag 0x8825 links to the GPS directory, here the second in the list, which is empty. The
    // first directory has real entries, so the empty one is reached through a link and not from
    // the header.
    const TiffDirectory ifd0{{TextEntry(0x010F, "Maker"), LinkEntry(0x8825, 1)}};
    const FileBytes noFix = BuildTiff(true, {ifd0, TiffDirectory{}});
    // The same empty first directory, now followed by bytes that are not zero. That is all that
    // separates it from the whole case above: a count of 0 with data behind it reads as a
    // directory that was wiped.
    FileBytes noFieldsThenData = noFields;
    noFieldsThenData.insert(noFieldsThenData.end(), {'M', 'a', 'k', 'e', 'r', 0});
    const auto with = [&](const FileBytes& tiff) { return WithSegments(photo, {AppSegment(0xE1, kExif, tiff)}); };
    const auto at = static_cast<std::int64_t>(AppsEnd(photo));
    ExpectCases({{"an Exif block of no fields", with(noFields), ContentVerdict::kWhole},
                 {"a GPS directory of no entries", with(noFix), ContentVerdict::kWhole},
                 {"a first directory of no entries before other bytes", with(noFieldsThenData), ContentVerdict::kBroken,
                  at, at}},
                "JPEG");
}

// The camera photos of the shared fixtures.
std::vector<std::filesystem::path> CameraPhotos() {
    // A missing folder gives an empty list, which lets the test skip instead of fail. ExifTool.jpg
    // is left out here and serves below as the source of sample payloads.
    std::vector<std::filesystem::path> photos;
    const std::filesystem::path folder = SharedFixtures() / "exiftool-samples";
    if (!std::filesystem::is_directory(folder)) return photos;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".jpg" && entry.path().filename() != "ExifTool.jpg")
            photos.push_back(entry.path());
    // Directory iteration has no set order; sorting keeps the order of cases the same from run to
    // run.
    std::sort(photos.begin(), photos.end());
    return photos;
}

TEST(ContentCheckJpegSegments, BrokenExifBlocksOfCameraPhotosAreDamagedFromTheirSegment) {
    const auto photos = CameraPhotos();
    if (photos.empty()) GTEST_SKIP() << "the shared fixtures' camera photos are not there";
    int withExif = 0;
    for (const auto& photo : photos) {
        const auto cases = ExifCases(photo.filename().string(), ReadFileBytes(photo));
        withExif += cases.empty() ? 0 : 1;
        ExpectCases(cases, "JPEG");
    }
    // Photos without Exif give no cases and pass without testing anything. This floor fails the
    // test if the segment search stops finding them.
    EXPECT_GE(withExif, 10);
}

TEST(ContentCheckJpegSegments, ExifThumbnailsAreDecoded) {
    // Both byte orders run the same cases, as the offsets and lengths that lead to the thumbnail
    // are read in the block's own order.
    for (const bool big : {false, true}) {
        const CameraJpeg p = MakeCameraJpeg(320, 240, big);
        const std::string order = big ? "big-endian: " : "little-endian: ";
        // Damage inside the thumbnail is expected at the segment that carries it, not at the
        // thumbnail's own bytes.
        const auto at = static_cast<std::int64_t>(p.segment);
        // Rewrites just the length field, in the block's byte order, and leaves the thumbnail's
        // data alone. Saying 40 bytes fewer cuts off its end; saying one byte more is already
        // enough to pass the end of the segment.
        const auto length = [&](std::uint32_t v) {
            FileBytes b = p.jpeg;
            for (int i = 0; i < 4; ++i)
                b[p.lengthField + i] = static_cast<std::uint8_t>(v >> (big ? 24 - 8 * i : 8 * i));
            return b;
        };
        // Damage from the middle leaves the thumbnail's opening markers intact, so a look at its
        // start would not find it: the data has to be decoded.
        const std::size_t middle = p.thumbnail + p.thumbnailSize / 2;
        ExpectCases(
            {
                {order + "intact", p.jpeg, ContentVerdict::kWhole},
                {order + "thumbnail's data another file's bytes", Overwritten(p.jpeg, middle, Noise(300, 3)),
                 ContentVerdict::kBroken, at, at},
                {order + "thumbnail's data zeroed", Overwritten(p.jpeg, middle, Zeros(300)), ContentVerdict::kBroken,
                 at, at},
                {order + "thumbnail's start another file's bytes", Overwritten(p.jpeg, p.thumbnail, Noise(300, 4)),
                 ContentVerdict::kBroken, at, at},
                {order + "thumbnail said shorter than it is", length(static_cast<std::uint32_t>(p.thumbnailSize - 40)),
                 ContentVerdict::kBroken, at, at},
                {order + "thumbnail said to run past the segment",
                 length(static_cast<std::uint32_t>(p.thumbnailSize + 1)), ContentVerdict::kBroken, at, at},
            },
            "JPEG");
    }
}

// A valid thumbnail that costs more work than a file's bound (a progressive
// picture of 64 scans over 262,144 blocks) is not checked, but leaves the
// main picture its own bound: damage there is found; where there is none,
// the photo is not checked, saying why.
TEST(ContentCheckJpegSegments, ACostlyThumbnailLeavesTheMainPictureItsBound) {
    const Bytes costly = MakeZeroProgressiveJpeg(4096, 4096, 63, 0);
    // The thumbnail has to fit one segment, whose 16-bit length allows 65,535 bytes with the rest
    // of the Exif block included.
    ASSERT_LT(costly.size(), 60000u);
    const CameraJpeg p = MakeCameraJpeg(320, 240, false, costly);
    // Zeroing 400 bytes from 600 before the end leaves the last 200, end marker included, as they
    // were. The expected range is wide because a decoder notices broken scan data near the damage,
    // not at its exact first byte.
    const std::size_t tail = p.jpeg.size() - 600;
    ExpectCases({{"the main picture's data zeroed", Overwritten(p.jpeg, tail, Zeros(400)), ContentVerdict::kBroken,
                  static_cast<std::int64_t>(tail) - 1024, static_cast<std::int64_t>(p.jpeg.size())}},
                "JPEG");
    // Nothing is damaged here, yet the verdict must not be whole, since the thumbnail was not
    // decoded to its end.
    const ContentCheckResult intact = CheckBytes(p.jpeg);
    EXPECT_EQ(intact.verdict, ContentVerdict::kNotChecked);
    EXPECT_EQ(ContentNotCheckedText(intact, false), "its Exif thumbnail takes more work to check than the check may do");
}

// However many Exif segments carry a costly thumbnail (a few hundred bytes of
// arithmetic-coded scans over a million blocks each), their checks spend the
// file's one work bound, counted on it once: at most half of it, the rest
// left to the main picture, and the photo not checked, saying why.
TEST(ContentCheckJpegSegments, CostlyThumbnailsShareTheFilesOneBound) {
    const Bytes costly = MakeFlatArithmeticJpeg(8192, 8192, 20);
    ASSERT_LT(costly.size(), 1000u);
    // The same limits hold for one thumbnail and for three, so the cost must not grow with their
    // number.
    for (const int count : {1, 3}) {
        SCOPED_TRACE(count);
        const Bytes photo = MakeJpegWithThumbnails(count, costly);
        // Runs the check on its own CheckedBytes because the work counter has to be read
        // afterwards.
        MemoryContentSource source(photo);
        CheckedBytes bytes(source, nullptr);
        const ContentCheckResult result = CheckJpeg(bytes);
        EXPECT_EQ(result.verdict, ContentVerdict::kNotChecked);
        EXPECT_EQ(ContentNotCheckedText(result, false), "its Exif thumbnail takes more work to check than the check may do");
        // The thumbnails may use half the bound, and the extra quarter leaves room for the main
        // picture. If each of three thumbnails got a half of its own, the sum would be one and a
        // half bounds and fail the upper limit.
        EXPECT_GE(bytes.Spent(), bytes.WorkBound() / 2);
        EXPECT_LE(bytes.Spent(), bytes.WorkBound() / 2 + bytes.WorkBound() / 4);
    }
}

// The payload of the fixtures' program-written JPEG's segment of `marker`
// and `id`, from `skip` bytes past the id on.
std::optional<FileBytes> FixturePayload(std::uint8_t marker, std::string_view id, std::size_t skip) {
    // Gives nothing when the file or the segment is absent, so each caller decides whether to skip
    // its test or go on without the sample.
    const std::filesystem::path file = SharedFixtures() / "exiftool-samples" / "ExifTool.jpg";
    if (!std::filesystem::exists(file)) return std::nullopt;
    const FileBytes jpeg = ReadFileBytes(file);
    const auto s = FindApp(jpeg, marker, id);
    if (!s) return std::nullopt;
    return FileBytes(jpeg.begin() + static_cast<std::ptrdiff_t>(s->payload + id.size() + skip),
                     jpeg.begin() + static_cast<std::ptrdiff_t>(s->payload + s->size));
}

// Its ICC profile (one chunk), past the chunk's number and count.
std::optional<FileBytes> FixtureIccProfile() { return FixturePayload(0xE2, kIcc, 2); }

FileBytes IccChunk(std::uint8_t number, std::uint8_t count, const FileBytes& data) {
    // Chunks are numbered from 1, and the number comes before the count; both precede the data in
    // each segment.
    FileBytes body = {number, count};
    body.insert(body.end(), data.begin(), data.end());
    return AppSegment(0xE2, kIcc, body);
}

TEST(ContentCheckJpegSegments, IccProfilesAreWalked) {
    const auto profile = FixtureIccProfile();
    if (!profile) GTEST_SKIP() << "the shared fixtures' ExifTool.jpg is not there";
    const FileBytes photo = MakeJpegSample(320, 240, false);
    const auto b = static_cast<std::int64_t>(AppsEnd(photo));
    // The cut at 300 lies past the 128-byte header, so neither part is a complete profile and the
    // check has to join them in order.
    const FileBytes head(profile->begin(), profile->begin() + 300);
    const FileBytes tail(profile->begin() + 300, profile->end());
    const auto one = [&](const FileBytes& data) { return WithSegments(photo, {IccChunk(1, 1, data)}); };
    // The tag table follows the 128-byte header: a four-byte count, then for each tag a signature,
    // an offset and a size of four bytes each. The first offset is thus at 128 + 4 + 4 = 136, and
    // 0x7F in its high byte moves the tag some two gigabytes away.
    const std::size_t tagTable = 128;
    FileBytes tagOutside = *profile;
    tagOutside[tagTable + 4 + 4] = 0x7F;  // the first tag's offset
    // In the size case the bytes 0, 0, 0x7F, 0 declare 32,512 bytes. A missing chunk is reported
    // at the first segment, while for a repeated one either of the two segments is accepted.
    ExpectCases(
        {
            {"in one chunk", one(*profile), ContentVerdict::kWhole},
            {"in two chunks", WithSegments(photo, {IccChunk(1, 2, head), IccChunk(2, 2, tail)}),
             ContentVerdict::kWhole},
            {"header zeroed", one(Overwritten(*profile, 0, Zeros(128))), ContentVerdict::kBroken, b, b},
            {"signature another file's", one(Overwritten(*profile, 36, {'x', 'y', 'z', 'w'})), ContentVerdict::kBroken,
             b, b},
            {"size past its chunk", one(Overwritten(*profile, 0, {0, 0, 0x7F, 0})), ContentVerdict::kBroken, b, b},
            {"a tag outside the profile", one(tagOutside), ContentVerdict::kBroken, b, b},
            {"numbered 2 of 1", WithSegments(photo, {IccChunk(2, 1, *profile)}), ContentVerdict::kBroken, b, b},
            {"second of two chunks missing", WithSegments(photo, {IccChunk(1, 2, head)}), ContentVerdict::kBroken, b,
             b},
            {"one chunk twice", WithSegments(photo, {IccChunk(1, 2, head), IccChunk(1, 2, tail)}),
             ContentVerdict::kBroken, b, b + static_cast<std::int64_t>(IccChunk(1, 2, head).size())},
        },
        "JPEG");
}

// An XMP packet as programs write it: UTF-8, padding, its trailer.
FileBytes Utf8Packet() {
    // Holds what a strict text check might wrongly refuse: a byte order mark inside the header, a
    // letter outside ASCII, and 2,000 spaces of padding before the trailer.
    const std::string packet =
        "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:CreatorTool='Caméra'/>"
        "</rdf:RDF></x:xmpmeta>\n" +
        std::string(2000, ' ') + "\n<?xpacket end='w'?>";
    return FileBytes(packet.begin(), packet.end());
}

// Its XMP packet, in UTF-16.
std::optional<FileBytes> FixtureUtf16Packet() { return FixturePayload(0xE1, kXmp, 0); }

TEST(ContentCheckJpegSegments, XmpPacketsAreTextToTheirClosingTag) {
    const FileBytes photo = MakeJpegSample(320, 240, false);
    std::vector<std::pair<std::string, FileBytes>> packets = {{"UTF-8", Utf8Packet()}};
    // The UTF-16 sample comes from the fixtures; without them the UTF-8 cases still run.
    if (const auto utf16 = FixtureUtf16Packet()) packets.emplace_back("UTF-16", *utf16);
    for (const auto& [kind, packet] : packets) {
        const auto with = [&](const FileBytes& p) { return WithSegments(photo, {AppSegment(0xE1, kXmp, p)}); };
        // Edits to the packet don't move the start of its segment, so this one offset serves all
        // the damaged cases.
        const auto at = static_cast<std::int64_t>(FindApp(with(packet), 0xE1, kXmp)->at);
        // Cutting 30 bytes from the UTF-8 packet removes its 19-byte trailer, the line break
        // before it and ten spaces of padding. What is left is still good text, so the missing
        // trailer is the only sign of damage.
        ExpectCases(
            {
                {kind + " intact", with(packet), ContentVerdict::kWhole},
                {kind + " with zeros after its trailer", with(Followed(packet, Zeros(40))), ContentVerdict::kWhole},
                {kind + " with its text another file's bytes", with(Overwritten(packet, 100, Noise(600, 9))),
                 ContentVerdict::kBroken, at, at},
                {kind + " cut before its trailer", with(Cut(packet, packet.size() - 30)), ContentVerdict::kBroken, at,
                 at},
                {kind + " with another file's bytes after its trailer", with(Followed(packet, Noise(40, 2))),
                 ContentVerdict::kBroken, at, at},
            },
            "JPEG");
    }
}

// A portion of an extended XMP packet: its packet's GUID, the packet's
// length and the portion's offset in it, then the portion's text.
FileBytes XmpPortion(std::uint32_t full, std::uint32_t offset, const std::string& text) {
    const std::string guid = "0123456789ABCDEF0123456789ABCDEF";
    FileBytes body(guid.begin(), guid.end());
    // Both numbers are four bytes, high byte first, the full length before the offset: 5000 is
    // written 00 00 13 88.
    for (const std::uint32_t v : {full, offset})
        for (int i = 3; i >= 0; --i) body.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    body.insert(body.end(), text.begin(), text.end());
    return AppSegment(0xE1, "http://ns.adobe.com/xmp/extension/\0"sv, body);
}

TEST(ContentCheckJpegSegments, ExtendedXmpPortionsAreTextInsideTheirPacket) {
    const FileBytes photo = MakeJpegSample(320, 240, false);
    // The text is 941 bytes long, so a portion at offset 1000 ends at 1941: inside a packet of
    // 5000, past the end of one of 1500.
    const std::string text = "<rdf:Description xmlns:a='urn:a' a:b='" + std::string(900, 'c') + "'/>";
    const auto at = static_cast<std::int64_t>(AppsEnd(photo));
    const auto with = [&](const FileBytes& portion) { return WithSegments(photo, {portion}); };
    FileBytes noisy = XmpPortion(5000, 1000, text);
    // The text starts 79 bytes into the segment (4 of marker and length, 35 of id, 40 of GUID and
    // numbers), so the noise from byte 200 to 500 hits text alone.
    noisy = Overwritten(noisy, 200, Noise(300, 6));
    FileBytes guid = XmpPortion(5000, 1000, text);
    // Skips the marker and length (4) and the id (35) to reach the fourth character of the GUID;
    // 0x01 is not a hexadecimal digit.
    guid[4 + 35 + 3] = 0x01;
    ExpectCases(
        {
            {"a portion inside its packet", with(XmpPortion(5000, 1000, text)), ContentVerdict::kWhole},
            {"a portion past its packet's end", with(XmpPortion(1500, 1000, text)), ContentVerdict::kBroken, at, at},
            {"a portion's text another file's bytes", with(noisy), ContentVerdict::kBroken, at, at},
            {"a GUID of other bytes", with(guid), ContentVerdict::kBroken, at, at},
        },
        "JPEG");
}

// Photoshop's image resources: an IPTC record and a resource of an odd
// size (padded to even), as editors write them.
FileBytes PhotoshopResources() {
    FileBytes body;
    // Writes a 12-byte header: the signature, the id, an empty name padded to two bytes, and the
    // size, high byte first. The padding byte after odd data is not counted in that size.
    const auto resource = [&](std::uint16_t id, const FileBytes& data) {
        body.insert(body.end(),
                    {'8', 'B', 'I', 'M', static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id), 0, 0});
        for (int i = 3; i >= 0; --i) body.push_back(static_cast<std::uint8_t>(data.size() >> (8 * i)));
        body.insert(body.end(), data.begin(), data.end());
        if (data.size() % 2) body.push_back(0);
    };
    // Seven bytes of data, so this resource takes 12 + 7 + 1 = 20 bytes and the next starts at 20.
    // With 12 + 16 bytes for the second, the whole is 48. The offsets in the tests below rest on
    // these numbers.
    resource(0x0404, {0x1C, 0x02, 0x19, 0x00, 0x02, 'k', 'w'});
    resource(0x0425, FileBytes(16, 0x5A));
    return body;
}

TEST(ContentCheckJpegSegments, PhotoshopResourcesFollowOneAnother) {
    const FileBytes photo = MakeJpegSample(320, 240, false);
    const auto with = [&](const FileBytes& body) {
        return WithSegments(photo, {AppSegment(0xED, "Photoshop 3.0\0"sv, body)});
    };
    const auto at = static_cast<std::int64_t>(AppsEnd(photo));
    const FileBytes resources = PhotoshopResources();
    // Offset 11 is the low byte of the first size. Saying 9 instead of 7 pads to 10, so the next
    // header is looked for at 22, in the middle of the signature at 20. The noise from 16 to 28
    // covers the end of the first resource and the second's signature, id and name.
    ExpectCases({{"intact", with(resources), ContentVerdict::kWhole},
                 {"with zeros after the last", with(Followed(resources, Zeros(3))), ContentVerdict::kWhole},
                 {"a resource running past the last segment", with(Cut(resources, resources.size() - 4)),
                  ContentVerdict::kBroken, at, at},
                 {"the second resource's header another file's bytes", with(Overwritten(resources, 16, Noise(12, 8))),
                  ContentVerdict::kBroken, at, at},
                 {"the first resource's size wrong", with(Overwritten(resources, 11, {0x09})), ContentVerdict::kBroken,
                  at, at}},
                "JPEG");
}

// Resources too large for one segment go on in the next Photoshop segment,
// which opens with the rest of the one cut (no signature of its own).
TEST(ContentCheckJpegSegments, PhotoshopResourcesGoOnInTheNextSegment) {
    const FileBytes photo = MakeJpegSample(320, 240, false);
    const FileBytes resources = PhotoshopResources();
    // Cuts the resources at one byte and puts the halves in two segments, each with the Photoshop
    // id; bytes given as `after` follow the second half.
    const auto split = [&](std::size_t cut, const FileBytes& after, const FileBytes& those = PhotoshopResources()) {
        const FileBytes head(those.begin(), those.begin() + static_cast<std::ptrdiff_t>(cut));
        FileBytes rest(those.begin() + static_cast<std::ptrdiff_t>(cut), those.end());
        rest.insert(rest.end(), after.begin(), after.end());
        return WithSegments(photo, {AppSegment(0xED, "Photoshop 3.0\0"sv, head),
                                    AppSegment(0xED, "Photoshop 3.0\0"sv, rest)});
    };
    // Byte 38 of 48: the second resource's data starts at 32, so six of its 16 bytes stay in the
    // first segment.
    const std::size_t inData = resources.size() - 10;
    const auto first = static_cast<std::int64_t>(AppsEnd(photo));
    // The second segment starts after the first one's marker and length (4), its id (14) and the
    // bytes kept before the cut.
    const auto second = static_cast<std::int64_t>(AppsEnd(photo) + 4 + 14 + inData);
    // A writer cuts its segments at a fixed length, in a resource's header
    // too: at any byte of the second resource's 12.
    std::vector<ContentCase> cuts;
    // These cuts fall before the header, in its signature, in its id, at the start and in the last
    // byte of its size, and one byte into the data after it.
    for (std::size_t into : {0, 2, 5, 8, 11, 13})
        cuts.push_back({"cut " + std::to_string(into) + " bytes into a header", split(20 + into, {}),
                        ContentVerdict::kWhole});
    ExpectCases(cuts, "JPEG");
    // When a resource carried over ends properly and noise follows, the damage belongs to the
    // second segment. When the resource itself never completes, it belongs to the first, where its
    // header is.
    ExpectCases({{"cut in a resource's data", split(inData, {}), ContentVerdict::kWhole},
                 {"cut in a resource's data, more resources after it", split(inData, resources), ContentVerdict::kWhole},
                 {"cut between two resources", split(20, {}), ContentVerdict::kWhole},
                 {"another file's bytes after the rest", split(inData, Noise(40, 3)), ContentVerdict::kBroken, second,
                  second},
                 // The second resource (16 bytes of data, from byte 20) said
                 // to hold 18: it runs past the last segment, damaged from
                 // the segment it starts in.
                 {"the last resource said larger than the segments hold",
                  split(inData, {}, Overwritten(resources, 20 + 11, {18})), ContentVerdict::kBroken, first, first}},
                "JPEG");
}

TEST(ContentCheckJpegSegments, JfifFieldsAndZeroedSegmentsAreDamage) {
    const FileBytes photo = MakeJpegSample(320, 240, false);
    const auto jfif = FindApp(photo, 0xE0, "JFIF\0"sv);
    ASSERT_TRUE(jfif);
    const auto at = static_cast<std::int64_t>(jfif->at);
    // Noise as the body shows that an unknown segment is not judged by its content.
    const auto unknown = WithSegments(photo, {AppSegment(0xE9, "Some writer\0"sv, Noise(200, 5))});
    const auto unknownAt = static_cast<std::int64_t>(FindApp(unknown, 0xE9, "Some")->at);
    // The JFIF payload has its major version at 5, its density units at 7 (0 to 2 are defined) and
    // its thumbnail's width and height at 12 and 13. A thumbnail of 4 x 4 would need 48 bytes of
    // pixels. The zeros over the unknown segment cover its whole payload, 12 bytes of id and 200
    // of body.
    ExpectCases(
        {
            {"JFIF version 3", Overwritten(photo, jfif->payload + 5, {3}), ContentVerdict::kBroken, at, at},
            {"JFIF density units 7", Overwritten(photo, jfif->payload + 7, {7}), ContentVerdict::kBroken, at, at},
            {"JFIF thumbnail of pixels it does not hold", Overwritten(photo, jfif->payload + 12, {4, 4}),
             ContentVerdict::kBroken, at, at},
            {"JFIF segment zeroed", Overwritten(photo, jfif->payload, Zeros(jfif->size)), ContentVerdict::kBroken, at,
             at},
            // A writer's segment nothing here knows keeps its length alone.
            {"a segment of an unknown writer", unknown, ContentVerdict::kWhole},
            {"a segment of an unknown writer zeroed", Overwritten(unknown, unknownAt + 4, Zeros(212)),
             ContentVerdict::kBroken, unknownAt, unknownAt},
        },
        "JPEG");
}

// A photo a metadata program filled as people fill theirs: Exif with GPS
// and interoperability directories and a thumbnail, IPTC in Photoshop's
// resources, XMP and an ICC profile. Whole; a cluster of another file over
// any of its segments makes it damaged from that segment.
TEST(ContentCheckJpegSegments, PhotosAMetadataProgramFilledAreWholeUntilASegmentBreaks) {
    // Needs the exiftool program as well as the fixtures' profile, and skips when either is
    // absent.
    if (const std::string missing = MissingTools({"exiftool"}); !missing.empty()) GTEST_SKIP() << missing;
    const auto profile = FixtureIccProfile();
    if (!profile) GTEST_SKIP() << "the shared fixtures' ExifTool.jpg is not there";
    TempDir dir;
    const std::filesystem::path photo = dir.path() / "photo.jpg", thumbnail = dir.path() / "thumb.jpg",
                                icc = dir.path() / "profile.icc";
    ASSERT_TRUE(WriteFileBytes(photo, MakeJpegSample(640, 480, false)) &&
                WriteFileBytes(thumbnail, MakeJpegSample(160, 120, false)) && WriteFileBytes(icc, *profile));
    // The `<=` form fills a tag from a file's content, here the thumbnail and the profile written
    // just above.
    const ToolRun run = RunTool({"exiftool", "-q", "-overwrite_original", "-Make=Camera", "-Model=One",
                                 "-DateTimeOriginal=2024:05:01 10:00:00", "-GPSLatitude=48.5", "-GPSLatitudeRef=N",
                                 "-GPSLongitude=2.25", "-GPSLongitudeRef=E", "-InteropIndex=R98", "-Artist=Someone",
                                 "-XMP:Title=Été", "-IPTC:Keywords=holiday", "-ThumbnailImage<=" + thumbnail.string(),
                                 "-ICC_Profile<=" + icc.string(), photo.string()});
    ASSERT_TRUE(run.Ok()) << run.Describe();
    const FileBytes jpeg = ReadFileBytes(photo);
    std::vector<ContentCase> cases = {{"as the program wrote it", jpeg, ContentVerdict::kWhole}};
    const std::tuple<const char*, std::uint8_t, std::string_view> kinds[] = {
        {"Exif", 0xE1, kExif}, {"Photoshop", 0xED, "Photoshop 3.0\0"sv}, {"XMP", 0xE1, kXmp}, {"ICC", 0xE2, kIcc}};
    for (const auto& [kind, marker, id] : kinds) {
        const auto s = FindApp(jpeg, marker, id);
        ASSERT_TRUE(s) << kind;
        const auto at = static_cast<std::int64_t>(s->at);
        const std::size_t middle = s->payload + s->size / 2;
        // The noise starts up to 200 bytes before the middle, but not before the end of the id, so
        // the segment is still recognised and its content has to give it away. It is at most half
        // the segment long and ends inside it: for 1,000 bytes it covers 300 to 700.
        cases.push_back({std::string(kind) + " segment's middle another file's bytes",
                         Overwritten(jpeg, middle - std::min<std::size_t>(s->size / 2 - id.size(), 200),
                                     Noise(std::min<std::size_t>(s->size / 2, 400), 12)),
                         ContentVerdict::kBroken, at, at});
    }
    ExpectCases(cases, "JPEG");
}

// The JPEGs of the shared fixtures and of the JPEG test data Debian ships:
// every one whole (one with bytes after its end: not checked from there).
TEST(ContentCheckJpegSegments, RealJpegsStayWhole) {
    std::vector<std::filesystem::path> files;
    for (const auto& folder :
         {SharedFixtures() / "exiftool-samples", std::filesystem::path("/usr/share/libjxl-testdata")}) {
        // Either folder may be absent; the test skips when neither yields a JPEG.
        if (!std::filesystem::is_directory(folder)) continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            const auto ext = entry.path().extension();
            if (entry.is_regular_file() && (ext == ".jpg" || ext == ".jpeg")) files.push_back(entry.path());
        }
    }
    if (files.empty()) GTEST_SKIP() << "no fixture JPEGs";
    std::map<ContentVerdict, int> counts;
    for (const auto& file : files) {
        const ContentCheckResult result = CheckBytes(ReadFileBytes(file));
        ++counts[result.verdict];
        // This one file has bytes after its end, so its verdict is structure only instead of
        // whole.
        const bool trailer = file.filename() == "ExifTool.jpg";
        EXPECT_EQ(result.verdict, trailer ? ContentVerdict::kStructureOnly : ContentVerdict::kWhole) << file;
    }
    std::cout << files.size() << " JPEGs: " << counts[ContentVerdict::kWhole] << " whole, "
              << counts[ContentVerdict::kStructureOnly] << " structure only, " << counts[ContentVerdict::kBroken]
              << " damaged, " << counts[ContentVerdict::kNotChecked] << " not checked\n";
}

}  // namespace
}  // namespace qvtest
