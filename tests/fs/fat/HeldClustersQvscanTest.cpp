// Files whose clusters other files now hold or claim too, through qvscan quick
// and deep --recover on volumes made by the real tools and filled the way
// people fill them: files deleted, then new files written over their
// clusters, with times that say nothing of the order (old times kept by
// copies, a camera clock set back), files moved, cross-linked, an NTFS
// allocation map that does not read. Every file listed is either written
// byte for byte as it was, or listed damaged with what applies on its
// "# damaged" line, or not written at all; never other bytes counted whole.
#include "ExFatTestWriter.h"
#include "FatTestSupport.h"
#include "NtfsMountedVolume.h"
#include "QuickScanHarness.h"

#include "fs/fat/CExFatQuickSearch.h"
#include "fs/fat/CFATQuickSearch.h"

#include "platform/os/ByteReader.h"
#include "tests/support/ContentSamples.h"
#include "tests/support/ImageMaker.h"
#include "tests/support/QvscanOutput.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace fat_test;
using Bytes = std::vector<std::uint8_t>;

#ifdef QVSCAN_PATH

Bytes Pattern(std::size_t size, unsigned seed) {
    Bytes out(size);
    std::uint32_t x = seed * 2654435761u + 7;
    for (auto& b : out) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    return out;
}

// A file of a format: its header, then bytes of `seed`.
Bytes Headed(const std::string& header, std::size_t size, unsigned seed) {
    Bytes out = Pattern(size, seed);
    std::copy(header.begin(), header.end(), out.begin());
    return out;
}

const std::string kJpegHeader("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11);
const std::string kPdfHeader = "%PDF-1.4\n";

// A made image with the contents of its deleted files by name (leaf names
// are unique in each volume); empty path and a reason when it could not be made.
struct HeldImage {
    fs::path path;
    std::map<std::string, Bytes> deleted;
    std::string skipReason;
};

bool WriteHostFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// NTFS, 4 KiB clusters, through an ntfs-3g mount: 120 small files in 4
// folders, 90 of them deleted, then 6 files of 100-400 KB written.
HeldImage NtfsOverwritten() {
    HeldImage made;
    const char* folders[] = {"alpha", "bravo", "charlie", "delta"};
    auto smallFile = [&](unsigned i) {
        return std::pair{std::string(folders[i % 4]) + "/small" + std::to_string(i) + ".dat",
                         Pattern(2000 + (i * 1531) % 14000, i)};
    };
    const qvtest::MadeImage& image = NtfsMountedVolume(
        "ntfs 4k: 120 small files, 90 deleted, 6 large written after", 64u << 20, [&](const fs::path& mnt) {
            bool ok = true;
            for (const char* f : folders) ok = ok && fs::create_directory(mnt / f);
            for (unsigned i = 0; ok && i < 120; ++i) {
                const auto [name, bytes] = smallFile(i);
                ok = WriteHostFile(mnt / name, bytes);
            }
            std::error_code ec;
            for (unsigned i = 0; ok && i < 120; ++i)
                if (i % 4 != 3) ok = fs::remove(mnt / smallFile(i).first, ec);
            for (unsigned i = 0; ok && i < 6; ++i)
                ok = WriteHostFile(mnt / folders[i % 4] / ("large" + std::to_string(i) + ".bin"),
                                   Pattern(100000 + i * 60000, 500 + i));
            return ok;
        });
    if (!image.Ok()) {
        made.skipReason = image.skipReason;
        return made;
    }
    made.path = image.path;
    for (unsigned i = 0; i < 120; ++i)
        if (i % 4 != 3) {
            auto [name, bytes] = smallFile(i);
            made.deleted[name.substr(name.find('/') + 1)] = std::move(bytes);
        }
    return made;
}

// The exFAT images below are written byte by byte into what mkfs.exfat made
// (4 KiB clusters), into a file of the test.
HeldImage ExFatImage(ExFatTestWriter& w, const fs::path& file, std::map<std::string, Bytes> deleted) {
    HeldImage made;
    if (!qvtest::WriteFileBytes(file, w.Image())) {
        made.skipReason = "cannot write the image";
        return made;
    }
    made.path = file;
    made.deleted = std::move(deleted);
    return made;
}

std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// A camera card: 30 photos, 20 deleted, then two videos written into the
// clusters the card calls free.
HeldImage ExFatCameraCard(const fs::path& file) {
    ExFatTestWriter w(32);
    if (!w.Ok()) return {{}, {}, "mkfs.exfat is not available"};
    const std::uint32_t dcim = w.AddFolder(w.Root(), u"DCIM", 2);
    std::map<std::string, Bytes> deleted;
    std::vector<std::pair<std::u16string, Bytes>> photos;
    for (unsigned i = 0; i < 30; ++i) {
        std::u16string name = u"IMG_" + std::u16string(1, static_cast<char16_t>(u'A' + i)) + u".JPG";
        photos.emplace_back(name, Pattern(20000 + (i * 7919) % 40000, 100 + i));
        w.AddFile(dcim, photos.back().first, photos.back().second);
    }
    for (unsigned i = 0; i < 30; ++i)
        if (i % 3 != 2) {
            if (!w.Delete(dcim, photos[i].first)) return {{}, {}, "delete failed"};
            deleted[Narrow(photos[i].first)] = photos[i].second;
        }
    w.AddFileInFreeClusters(dcim, u"MOV_1.MP4", Pattern(300000, 900));
    w.AddFileInFreeClusters(dcim, u"MOV_2.MP4", Pattern(200000, 901));
    return ExFatImage(w, file, std::move(deleted));
}

// A deleted file whose FAT chain was left (as exFAT drivers leave it) and a
// larger live file written later from the same first cluster on: the deleted
// file's start now begins the live file's chain, which runs on past its size.
HeldImage ExFatChainIntoLiveChain(const fs::path& file) {
    ExFatTestWriter w(8);
    if (!w.Ok()) return {{}, {}, "mkfs.exfat is not available"};
    const Bytes old = Pattern(55648, 11), kept = Pattern(30000, 12);
    w.AddFile(w.Root(), u"old.bin", old, false);
    w.AddFile(w.Root(), u"kept.bin", kept, false);
    if (!w.Delete(w.Root(), u"old.bin", false)) return {{}, {}, "delete failed"};
    w.AddFileInFreeClusters(w.Root(), u"new.bin", Pattern(133472, 13));
    // Deleted after: nothing took its clusters.
    if (!w.Delete(w.Root(), u"kept.bin", false)) return {{}, {}, "delete failed"};
    return ExFatImage(w, file, {{"old.bin", old}, {"kept.bin", kept}});
}

// A file deleted, its clusters taken by a later, larger file deleted as well
// (both chains left in the FAT). The times of each are `olderDate` and
// `newerDate` (exFAT dates: year from 1980 in the top seven bits): the later
// file's times say it is the newer, or a camera whose clock fell back to
// 2000 wrote it with times older than the first file's. With `formats`, the
// first is a photo named older.jpg, the later a PDF named newer.pdf.
HeldImage ExFatOverlappingDeleted(const fs::path& file, std::uint16_t olderDate, std::uint16_t newerDate,
                                  bool formats = false) {
    ExFatTestWriter w(8);
    if (!w.Ok()) return {{}, {}, "mkfs.exfat is not available"};
    const Bytes older = formats ? Headed(kJpegHeader, 30000, 21) : Pattern(30000, 21);
    const Bytes newer = formats ? Headed(kPdfHeader, 50000, 22) : Pattern(50000, 22);
    const std::u16string olderName = formats ? u"older.jpg" : u"older.bin";
    const std::u16string newerName = formats ? u"newer.pdf" : u"newer.bin";
    w.AddFile(w.Root(), olderName, older, false);
    for (std::size_t field : {8, 12, 16})
        w.SetEntryField(w.Root(), olderName, field, std::uint64_t{olderDate} << 16, 4);
    if (!w.Delete(w.Root(), olderName, false)) return {{}, {}, "delete failed"};
    w.AddFileInFreeClusters(w.Root(), newerName, newer);
    for (std::size_t field : {8, 12, 16})
        w.SetEntryField(w.Root(), newerName, field, std::uint64_t{newerDate} << 16, 4);
    if (!w.Delete(w.Root(), newerName, false)) return {{}, {}, "delete failed"};
    return ExFatImage(w, file, {{Narrow(olderName), older}, {Narrow(newerName), newer}});
}

// A date as FAT and exFAT keep it: the year from 1980, the month, the day.
constexpr std::uint16_t DosDate(int year, int month, int day) {
    return static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

// Gives every short directory entry of the image named `name` (11 bytes, as
// the entry holds it; live, or deleted with its first byte 0xE5) `date` in
// all three of its times, as a copy or a restore that keeps old times leaves
// them. False when none was found.
bool SetFatEntryDates(const fs::path& image, const std::string& name, std::uint16_t date) {
    Bytes bytes = qvtest::ReadFileBytes(image);
    bool found = false;
    for (std::size_t at = 0; at + 32 <= bytes.size(); at += 32) {
        const bool named = (bytes[at] == static_cast<std::uint8_t>(name[0]) || bytes[at] == 0xE5) &&
                           std::equal(name.begin() + 1, name.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at + 1));
        if (!named || bytes[at + 11] != 0x20) continue;
        for (std::size_t field : {16, 18, 24}) {
            bytes[at + field] = static_cast<std::uint8_t>(date);
            bytes[at + field + 1] = static_cast<std::uint8_t>(date >> 8);
        }
        found = true;
    }
    return found && qvtest::WriteFileBytes(image, bytes);
}

// Sets the first cluster of the live short entry `name` to that of `to`,
// as a damaged volume cross-links two files. False when either is missing.
bool CrossLinkFatEntry(const fs::path& image, const std::string& name, const std::string& to) {
    Bytes bytes = qvtest::ReadFileBytes(image);
    const auto find = [&](const std::string& n) -> std::optional<std::size_t> {
        for (std::size_t at = 0; at + 32 <= bytes.size(); at += 32)
            if (std::equal(n.begin(), n.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at)) && bytes[at + 11] == 0x20)
                return at;
        return std::nullopt;
    };
    const auto from = find(name), target = find(to);
    if (!from || !target) return false;
    for (std::size_t field : {20, 21, 26, 27}) bytes[*from + field] = bytes[*target + field];
    return qvtest::WriteFileBytes(image, bytes);
}

// The FAT32 FSInfo's next-free hint set to `cluster`, so that the next file
// written starts there (drivers take the hint).
bool NextFreeAt(const fs::path& image, std::uint32_t cluster) {
    Bytes bytes = qvtest::ReadFileBytes(image);
    if (bytes.size() < 1024) return false;
    for (std::size_t k = 0; k < 4; ++k) bytes[512 + 0x1EC + k] = static_cast<std::uint8_t>(cluster >> (8 * k));
    return qvtest::WriteFileBytes(image, bytes);
}

// The FAT32 FSInfo's next-free hint set to "not known", so that the next
// file written goes into the lowest free clusters (as drivers that scan
// from the start do) instead of after the last one given out.
bool ForgetNextFree(const fs::path& image) { return NextFreeAt(image, 0xFFFFFFFFu); }


// A FAT volume filled through mtools by `steps`, each a list of mtools
// command lines with "IMG" for the image and "SRC<n>" for the n-th content
// of `contents`; a step starting with "dates NAME YYYY" gives NAME's entry
// that year's date, "crosslink A B" points A at B's clusters and "forget"
// drops the FAT32 next-free hint, "nextfree N" sets it to cluster N.
HeldImage MtoolsVolume(std::vector<std::string> format, std::uint64_t bytes, const std::string& fillName,
                       const std::vector<Bytes>& contents, const std::vector<std::vector<std::string>>& steps,
                       std::map<std::string, Bytes> expected) {
    HeldImage made;
    qvtest::VolumeRecipe recipe{bytes, std::move(format)};
    recipe.fillName = fillName;
    recipe.fill = [&](const fs::path& image, const fs::path& work) -> std::string {
        if (std::string missing = qvtest::MissingTools({"mcopy", "mdel", "mmd", "mmove"}); !missing.empty())
            return missing;
        for (std::size_t i = 0; i < contents.size(); ++i)
            if (!qvtest::WriteFileBytes(work / ("src" + std::to_string(i)), contents[i])) return "cannot write a source";
        for (const std::vector<std::string>& step : steps) {
            if (step.front() == "dates") {
                if (!SetFatEntryDates(image, step[1], DosDate(std::stoi(step[2]), 6, 1))) return "no entry " + step[1];
                continue;
            }
            if (step.front() == "crosslink") {
                if (!CrossLinkFatEntry(image, step[1], step[2])) return "cannot cross-link " + step[1];
                continue;
            }
            if (step.front() == "forget") {
                if (!ForgetNextFree(image)) return "no FSInfo";
                continue;
            }
            if (step.front() == "nextfree") {
                if (!NextFreeAt(image, static_cast<std::uint32_t>(std::stoul(step[1])))) return "no FSInfo";
                continue;
            }
            std::vector<std::string> args;
            for (const std::string& a : step) {
                if (a == "IMG") args.push_back(image.string());
                else if (a.starts_with("SRC")) args.push_back((work / ("src" + a.substr(3))).string());
                else args.push_back(a);
            }
            if (!qvtest::RunTool(args).Ok()) return step.front() + " failed";
        }
        return {};
    };
    const qvtest::MadeImage& image = qvtest::Volume(recipe);
    if (!image.Ok()) {
        made.skipReason = image.skipReason;
        return made;
    }
    made.path = image.path;
    made.deleted = std::move(expected);
    return made;
}

// FAT12 through mtools: a file deleted, a later file written over its
// clusters and deleted too. The two entries lie in different folders, so
// the later one does not take the earlier one's directory slot.
HeldImage Fat12OverlappingDeleted() {
    const Bytes older = Pattern(9000, 31), newer = Pattern(5000, 32);
    return MtoolsVolume({"mkfs.fat", "-F", "12", "-s", "4"}, 4u << 20,
                        "fat12: DOCS/OLDER.BIN deleted, NEWER.BIN written over it and deleted", {older, newer},
                        {{"mmd", "-i", "IMG", "::/DOCS"},
                         {"mcopy", "-i", "IMG", "SRC0", "::/DOCS/OLDER.BIN"},
                         {"mdel", "-i", "IMG", "::/DOCS/OLDER.BIN"},
                         {"mcopy", "-i", "IMG", "SRC1", "::/NEWER.BIN"},
                         {"mdel", "-i", "IMG", "::/NEWER.BIN"}},
                        {{"#LDER.BIN", older}, {"#EWER.BIN", newer}});
}

// FAT32: three generations of six files, each in a folder of its own; each
// generation deleted and the next written into the clusters it freed, the
// later two copied with their 2015 times.
HeldImage Fat32Generations() {
    std::vector<Bytes> contents;
    std::vector<std::vector<std::string>> steps{{"mmd", "-i", "IMG", "::/G1", "::/G2", "::/G3"}};
    std::map<std::string, Bytes> expected;
    for (int g = 1; g <= 3; ++g) {
        std::vector<std::string> names;
        for (int i = 0; i < 6; ++i) {
            const std::string name = "G" + std::to_string(g) + "F" + std::to_string(i);
            names.push_back(name);
            contents.push_back(Pattern(3000 + static_cast<std::size_t>((g * 7 + i) * 2311 % 9000), g * 100 + i));
            expected["#" + name.substr(1) + ".BIN"] = contents.back();
            steps.push_back({"mcopy", "-i", "IMG", "SRC" + std::to_string(contents.size() - 1),
                             "::/G" + std::to_string(g) + "/" + name + ".BIN"});
        }
        if (g > 1)
            for (const std::string& name : names) steps.push_back({"dates", name + std::string(8 - name.size(), ' ') + "BIN", "2015"});
        for (const std::string& name : names)
            steps.push_back({"mdel", "-i", "IMG", "::/G" + std::to_string(g) + "/" + name + ".BIN"});
        steps.push_back({"forget"});
    }
    return MtoolsVolume({"mkfs.fat", "-F", "32", "-s", "1"}, 40u << 20,
                        "fat32: three generations of 6 files, each deleted and written over, the later with 2015 times",
                        contents, steps, expected);
}

// FAT16: A (today's times) deleted, B with 2001 times written into its
// clusters and deleted; in two folders, so B does not take A's entry.
HeldImage Fat16OldTimesOverNew() {
    const Bytes a = Pattern(12000, 41), b = Pattern(7000, 42);
    return MtoolsVolume({"mkfs.fat", "-F", "16"}, 16u << 20, "fat16: A deleted, B with 2001 times written over it",
                        {a, b},
                        {{"mmd", "-i", "IMG", "::/OLD"},
                         {"mcopy", "-i", "IMG", "SRC0", "::/OLD/AOLD.BIN"},
                         {"mdel", "-i", "IMG", "::/OLD/AOLD.BIN"},
                         {"mcopy", "-i", "IMG", "SRC1", "::/BNEW.BIN"},
                         {"dates", "BNEW    BIN", "2001"},
                         {"mdel", "-i", "IMG", "::/BNEW.BIN"}},
                        {{"#OLD.BIN", a}, {"#NEW.BIN", b}});
}

// FAT16 or FAT32: the photo AOLD.JPG deleted, then BNEW written into its
// clusters and deleted, in two folders as above; BNEW a PDF (its bytes now
// open what the photo's entry names), or a photo too.
HeldImage FatFormatOverFormat(int bits, bool pdf) {
    const Bytes a = Headed(kJpegHeader, 12000, 81), b = Headed(pdf ? kPdfHeader : kJpegHeader, 7000, 82);
    const std::string bName = pdf ? "BNEW.PDF" : "BNEW.JPG";
    std::vector<std::vector<std::string>> steps{{"mmd", "-i", "IMG", "::/OLD"},
                                                {"mcopy", "-i", "IMG", "SRC0", "::/OLD/AOLD.JPG"},
                                                {"mdel", "-i", "IMG", "::/OLD/AOLD.JPG"}};
    if (bits == 32) steps.push_back({"forget"});
    steps.push_back({"mcopy", "-i", "IMG", "SRC1", "::/" + bName});
    steps.push_back({"mdel", "-i", "IMG", "::/" + bName});
    std::vector<std::string> format{"mkfs.fat", "-F", std::to_string(bits)};
    if (bits == 32) format.insert(format.end(), {"-s", "1"});
    return MtoolsVolume(format, bits == 32 ? 40u << 20 : 16u << 20,
                        "fat" + std::to_string(bits) + ": AOLD.JPG deleted, " + bName + " written over it", {a, b}, steps,
                        {{"#OLD.JPG", a}, {"#" + bName.substr(1), b}});
}

// FAT16: an intact PDF report deleted, then a newer intact PDF saved under a
// photo's name into its clusters and deleted too: the names promise other
// formats than the bytes hold, so only the bytes can say which file the
// shared clusters hold now. Their streams are deflated, so their bytes can
// be verified: a PDF of raw streams checks only as far as its structure,
// which decides no claim.
HeldImage Fat16MisnamedNewerOverOlder() {
    const Bytes old = qvtest::MakePdfSample(40, 0, false, true), newer = qvtest::MakePdfSample(12, 1, false, true);
    return MtoolsVolume({"mkfs.fat", "-F", "16"}, 16u << 20,
                        "fat16: AOLD.PDF deleted, a newer PDF saved as BNEW.JPG over it and deleted", {old, newer},
                        {{"mmd", "-i", "IMG", "::/OLD"},
                         {"mcopy", "-i", "IMG", "SRC0", "::/OLD/AOLD.PDF"},
                         {"mdel", "-i", "IMG", "::/OLD/AOLD.PDF"},
                         {"mcopy", "-i", "IMG", "SRC1", "::/BNEW.JPG"},
                         {"mdel", "-i", "IMG", "::/BNEW.JPG"}},
                        {{"#OLD.PDF", old}, {"#NEW.JPG", newer}});
}

// FAT12: a file moved to another folder, then deleted: two deleted entries
// of one file.
HeldImage Fat12MovedThenDeleted() {
    const Bytes moved = Pattern(9000, 51);
    return MtoolsVolume({"mkfs.fat", "-F", "12"}, 4u << 20, "fat12: FILE.BIN moved from A to B, then deleted", {moved},
                        {{"mmd", "-i", "IMG", "::/A", "::/B"},
                         {"mcopy", "-i", "IMG", "SRC0", "::/A/FILE.BIN"},
                         {"mmove", "-i", "IMG", "::/A/FILE.BIN", "::/B/FILE.BIN"},
                         {"mdel", "-i", "IMG", "::/B/FILE.BIN"}},
                        {{"#ILE.BIN", moved}});
}

// FAT12, 2 KiB clusters: KEEP, GAP and NEXT of two clusters each, GAP
// deleted, then FRAG of six clusters written (two in GAP's place, four
// after NEXT), then FRAG and NEXT deleted: FRAG read from its start without
// its chain runs through NEXT's clusters.
HeldImage Fat12FragmentedAroundDeleted() {
    const Bytes keep = Pattern(4096, 61), gap = Pattern(4096, 62), next = Pattern(4096, 63), frag = Pattern(12000, 64);
    return MtoolsVolume({"mkfs.fat", "-F", "12", "-s", "4"}, 4u << 20,
                        "fat12: FRAG written around NEXT, both deleted", {keep, gap, next, frag},
                        {{"mcopy", "-i", "IMG", "SRC0", "::/KEEP.BIN"},
                         {"mcopy", "-i", "IMG", "SRC1", "::/GAP.BIN"},
                         {"mcopy", "-i", "IMG", "SRC2", "::/NEXT.BIN"},
                         {"mdel", "-i", "IMG", "::/GAP.BIN"},
                         {"mcopy", "-i", "IMG", "SRC3", "::/FRAG.BIN"},
                         {"mdel", "-i", "IMG", "::/FRAG.BIN"},
                         {"mdel", "-i", "IMG", "::/NEXT.BIN"}},
                        {{"#RAG.BIN", frag}, {"#EXT.BIN", next}});
}

// FAT32, 512-byte clusters: D/BIG.BIN (200,000 bytes, from cluster 4 on)
// deleted, then a live 20,000-byte file written 40 clusters into its old
// run. Read from its start around the live file's clusters, BIG.BIN's
// bytes go wrong from the live file's place on; the records cannot tell
// this from a file really fragmented around an older one.
HeldImage Fat32ReadAroundLive() {
    const Bytes big = Pattern(200000, 91), live = Pattern(20000, 92);
    return MtoolsVolume({"mkfs.fat", "-F", "32", "-s", "1"}, 40u << 20,
                        "fat32: D/BIG.BIN deleted, a live file written 40 clusters into its run", {big, live},
                        {{"mmd", "-i", "IMG", "::/D"},
                         {"mcopy", "-i", "IMG", "SRC0", "::/D/BIG.BIN"},
                         {"mdel", "-i", "IMG", "::/D/BIG.BIN"},
                         {"nextfree", "44"},
                         {"mcopy", "-i", "IMG", "SRC1", "::/LIVE.BIN"}},
                        {{"#IG.BIN", big}});
}

// FAT16: two live files, the second's entry pointed at the first's
// clusters (cross-linked).
HeldImage Fat16CrossLinkedLive() {
    const Bytes x = Pattern(8192, 71), y = Pattern(8192, 72);
    return MtoolsVolume({"mkfs.fat", "-F", "16"}, 16u << 20, "fat16: YFILE cross-linked to XFILE's clusters", {x, y},
                        {{"mcopy", "-i", "IMG", "SRC0", "::/XFILE.BIN"},
                         {"mcopy", "-i", "IMG", "SRC1", "::/YFILE.BIN"},
                         {"crosslink", "YFILE   BIN", "XFILE   BIN"}},
                        {{"XFILE.BIN", x}, {"YFILE.BIN", y}});
}

// The NTFS image above with its $Bitmap record zeroed, or with the
// bitmap's first run moved just past the volume's end.
HeldImage NtfsBitmapBroken(const fs::path& file, bool zeroed) {
    HeldImage made = NtfsOverwritten();
    if (made.path.empty()) return made;
    Bytes bytes = qvtest::ReadFileBytes(made.path);
    platform::ByteReader boot(platform::Bytes(bytes.data(), std::min<std::size_t>(bytes.size(), 512)));
    const std::int64_t clusterBytes = std::int64_t{boot.U16Or(0x0B)} * boot.U8Or(0x0D);
    const std::int64_t volumeBytes = boot.I64(0x28).value_or(0) * boot.U16Or(0x0B);
    const std::int64_t mftLcn = boot.I64(0x30).value_or(-1);
    const auto perRecord = static_cast<std::int8_t>(boot.U8Or(0x40));
    const std::int64_t recordBytes = perRecord < 0 ? std::int64_t{1} << -perRecord : perRecord * clusterBytes;
    const std::int64_t at = mftLcn * clusterBytes + 6 * recordBytes;
    if (clusterBytes <= 0 || mftLcn < 0 || at < 0 || at + recordBytes > static_cast<std::int64_t>(bytes.size()))
        return {{}, {}, "no $MFT where the boot sector says"};
    const auto record = bytes.begin() + at;
    if (zeroed) {
        std::fill(record, record + recordBytes, 0);
    } else {
        // The $DATA attribute's mapping pairs: the first run's start, as wide
        // as it was written, set to the volume's cluster count.
        const std::int64_t clusters = volumeBytes / clusterBytes;
        bool moved = false;
        platform::ByteReader r(platform::Bytes(&*record, static_cast<std::size_t>(recordBytes)));
        for (std::size_t a = r.U16Or(0x14); a + 0x22 < static_cast<std::size_t>(recordBytes);) {
            const std::uint32_t type = r.U32Or(a), length = r.U32Or(a + 4);
            if (type == 0xFFFFFFFF || length == 0) break;
            if (type == 0x80 && r.U8Or(a + 8) == 1) {
                const std::size_t pairs = a + r.U16Or(a + 0x20);
                const int lengthBytes = r.U8Or(pairs) & 0xF, startBytes = r.U8Or(pairs) >> 4;
                if (startBytes >= 3 || (startBytes == 2 && clusters < 0x7FFF)) {
                    for (int k = 0; k < startBytes; ++k)
                        record[static_cast<std::ptrdiff_t>(pairs + 1 + static_cast<std::size_t>(lengthBytes + k))] =
                            static_cast<std::uint8_t>(clusters >> (8 * k));
                    moved = true;
                }
                break;
            }
            a += length;
        }
        if (!moved) return {{}, {}, "the $Bitmap's run start is too narrow to move"};
    }
    if (!qvtest::WriteFileBytes(file, bytes)) return {{}, {}, "cannot write the image"};
    made.path = file;
    return made;
}

// The times `text` occurs in `in`.
std::size_t Occurrences(const std::string& in, const std::string& text) {
    std::size_t n = 0;
    for (std::size_t at = in.find(text); at != std::string::npos; at = in.find(text, at + text.size())) ++n;
    return n;
}

// The files a listing calls damaged: what the recovery's total of damaged
// files must count.
std::size_t ListedDamaged(const std::string& out) {
    std::size_t n = 0;
    for (const qvtest::ListingRow& row : qvtest::ListingRows(out))
        n += !row.path.ends_with("/") && row.state.find(",damaged") != std::string::npos;
    return n;
}

std::string Leaf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

TEST(HeldClustersQvscan, EveryFileIsItsOwnBytesOrMarkedDamaged) {
    qvtest::TempDir dir;
    constexpr std::uint16_t k2023 = DosDate(2023, 9, 1), k2024 = DosDate(2024, 9, 2), k2000 = DosDate(2000, 1, 1);
    const std::string notChecked = "not checked against the allocation map";
    struct Case {
        const char* what;
        HeldImage image;
        std::size_t atLeastHeld;  // files whose clusters the shape gives to others
        std::vector<std::string> whole;  // files nothing else took: every name written whole
        // A file's "# damaged" line and what it says.
        std::vector<std::pair<std::string, std::string>> says = {};
        std::string note = {};       // a line the listing holds, once, before the files
        bool liveOnly = false;       // the files are live: only the deep scan lists them
        // Files whose place is guessed and whose bytes have no check: every
        // name of them gets a "# not checked" line and no "# damaged" one.
        std::vector<std::string> notChecked = {};
    };
    const Case cases[] = {
        {"NTFS: small files deleted, large files written over them", NtfsOverwritten(), 1, {}},
        {"exFAT camera card: photos deleted, videos written", ExFatCameraCard(dir.path() / "card.img"), 1, {}},
        // kept.bin's chain is its own, but only its bytes could say they are
        // still there, and they are of no format with a check.
        {"exFAT: a deleted file's chain runs into a live file's", ExFatChainIntoLiveChain(dir.path() / "chain.img"), 1,
         {}, {}, {}, false, {"kept.bin"}},
        {"exFAT: two deleted files claim the same clusters, the later one with later times",
         ExFatOverlappingDeleted(dir.path() / "overlap.img", k2023, k2024), 1, {},
         {{"older.bin", "shares"}, {"newer.bin", "shares"}}},
        {"exFAT: the camera's clock fell back to 2000 before the later file",
         ExFatOverlappingDeleted(dir.path() / "clock.img", k2023, k2000), 1, {},
         {{"older.bin", "shares"}, {"newer.bin", "shares"}}},
        {"exFAT: a file opening as a PDF written over one opening as a photo, neither checking as a whole",
         ExFatOverlappingDeleted(dir.path() / "formats.img", k2023, k2000, true), 1, {},
         {{"older.jpg", "shares"}, {"newer.pdf", "shares"}}},
        {"FAT12: two deleted files claim the same clusters", Fat12OverlappingDeleted(), 1, {}},
        {"FAT32: three generations written over each other, the later with 2015 times", Fat32Generations(), 1, {}},
        {"FAT16: B with 2001 times written over A", Fat16OldTimesOverNew(), 1, {},
         {{"#OLD.BIN", "shares"}, {"#NEW.BIN", "shares"}}},
        {"FAT16: a file opening as a PDF written over one opening as a photo", FatFormatOverFormat(16, true), 1, {},
         {{"#OLD.JPG", "shares"}, {"#NEW.PDF", "shares"}}},
        {"FAT32: a file opening as a PDF written over one opening as a photo", FatFormatOverFormat(32, true), 1, {},
         {{"#OLD.JPG", "shares"}, {"#NEW.PDF", "shares"}}},
        {"FAT16: a photo written over a deleted photo", FatFormatOverFormat(16, false), 1, {},
         {{"#OLD.JPG", "shares"}, {"#NEW.JPG", "shares"}}},
        {"FAT12: a file moved, then deleted: two names of one file", Fat12MovedThenDeleted(), 0, {}, {}, {}, false,
         {"#ILE.BIN"}},
        {"FAT12: a fragmented deleted file around a deleted file", Fat12FragmentedAroundDeleted(), 1, {},
         {{"#RAG.BIN", "shares"}, {"#EXT.BIN", "shares"}}},
        {"FAT16: a newer PDF saved as a photo over an older PDF", Fat16MisnamedNewerOverOlder(), 1, {"#NEW.JPG"},
         {{"#OLD.PDF", "clusters now hold other files' data"}}},
        {"FAT32: a deleted file read around a live file written into its run", Fat32ReadAroundLive(), 1, {}, {}, {},
         false, {"#IG.BIN"}},
        {"FAT16: two live files cross-linked", Fat16CrossLinkedLive(), 1, {},
         {{"XFILE.BIN", "shares"}, {"YFILE.BIN", "with another live file"}}, {}, true},
        {"NTFS: the $Bitmap record zeroed", NtfsBitmapBroken(dir.path() / "nobitmap.img", true), 1, {},
         {}, "# Deleted files not checked against the allocation map: "},
        {"NTFS: the $Bitmap's run past the volume's end", NtfsBitmapBroken(dir.path() / "farbitmap.img", false), 1,
         {}, {}, "# Deleted files not checked against the allocation map: "},
    };
    for (const Case& c : cases)
        for (const char* command : {"quick", "deep"}) {
            SCOPED_TRACE(std::string(c.what) + ", " + command);
            if (c.image.path.empty()) {
                std::printf("[ SKIPPED  ] %s: %s\n", c.what, c.image.skipReason.c_str());
                continue;
            }
            if (c.liveOnly && std::string(command) == "quick") continue;
            const fs::path out = dir.path() / "out" / (std::to_string(&c - cases) + command);
            const qvtest::ToolRun run =
                qvtest::RunTool({QVSCAN_PATH, command, c.image.path.string(), "--recover", out.string()});
            ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.Describe();
            if (!c.note.empty()) {
                const std::string listing = "\n" + run.out;
                const std::size_t note = listing.find("\n" + c.note);
                EXPECT_NE(note, std::string::npos) << run.out;
                EXPECT_EQ(listing.find("\n" + c.note, note + 1), std::string::npos) << "said more than once\n" << run.out;
                EXPECT_LT(note, listing.find("\n# path\t")) << "said after the files\n" << run.out;
                EXPECT_EQ(run.exitCode, 1);
                // The files may hold others' data even when none is written.
                const qvtest::ToolRun listed = qvtest::RunTool({QVSCAN_PATH, command, c.image.path.string()});
                EXPECT_EQ(listed.exitCode, 1) << listed.Describe();
            }

            // leaf -> its "# damaged" lines, and its "# not checked" lines
            std::map<std::string, std::vector<std::string>> damagedLines, notCheckedLines;
            std::istringstream lines(run.out);
            for (std::string line; std::getline(lines, line);)
                for (auto [head, into] : {std::pair{std::string("# damaged\t"), &damagedLines},
                                          std::pair{std::string("# not checked\t"), &notCheckedLines}})
                    if (line.starts_with(head)) {
                        const std::string path = line.substr(head.size(), line.find('\t', head.size()) - head.size());
                        (*into)[Leaf(path)].push_back(line);
                    }
            const auto lineSays = [&](const std::string& leaf, const std::string& text) {
                const auto found = damagedLines.find(leaf);
                return found != damagedLines.end() && !found->second.empty() &&
                       std::all_of(found->second.begin(), found->second.end(),
                                   [&](const std::string& l) { return l.find(text) != std::string::npos; });
            };
            std::size_t listed = 0, whole = 0, held = 0;
            std::map<std::string, std::size_t> wholeNames;  // leaf -> names of it listed whole
            for (const qvtest::ListingRow& row : qvtest::ListingRows(run.out)) {
                const auto expected = c.image.deleted.find(Leaf(row.path));
                if (expected == c.image.deleted.end() || row.path.ends_with('/')) continue;
                ++listed;
                const fs::path written = out / row.path;
                const bool right = fs::exists(written) && qvtest::ReadFileBytes(written) == expected->second;
                // Not whole: damaged, or its place guessed and its bytes not checked.
                const bool damaged = row.state.find("damaged") != std::string::npos ||
                                     row.state.find("not checked") != std::string::npos;
                whole += right && !damaged;
                if (right && !damaged) ++wholeNames[Leaf(row.path)];
                if (!fs::exists(written)) continue;  // not written: reported as failed, never counted
                if (!right) {
                    EXPECT_TRUE(damaged) << row.path << " holds other bytes but is listed " << row.state;
                    EXPECT_TRUE(damagedLines.contains(Leaf(row.path)) || notCheckedLines.contains(Leaf(row.path)))
                        << row.path << " has no damaged or not checked line\n" << run.out;
                }
                // A line says what applies: the records are not blamed for
                // what the clusters' owners did.
                if (const auto own = damagedLines.find(Leaf(row.path)); own != damagedLines.end())
                    for (const std::string& l : own->second) {
                        if (l.find("clusters") != std::string::npos || l.find(notChecked) != std::string::npos) {
                            EXPECT_EQ(l.find("records show it incomplete"), std::string::npos) << l;
                        }
                    }
                if (!c.note.empty() && row.state.starts_with("deleted")) {
                    EXPECT_TRUE(damaged && lineSays(Leaf(row.path), notChecked)) << row.path << "\n" << run.out;
                }
                if (lineSays(Leaf(row.path), "clusters now hold other files' data") ||
                    lineSays(Leaf(row.path), "shares"))
                    ++held;
            }
            EXPECT_GT(listed, 0u) << run.out;
            // The totals count every file written, whatever its mark.
            std::size_t writtenFiles = 0;
            std::error_code ec;
            for (auto it = fs::recursive_directory_iterator(out, ec); !ec && it != fs::recursive_directory_iterator();
                 it.increment(ec))
                writtenFiles += it->is_regular_file();
            EXPECT_NE(run.out.find("\n# recovered " + std::to_string(writtenFiles) + " files, "), std::string::npos)
                << run.out;
            for (const std::string& name : c.whole) {
                EXPECT_GT(wholeNames[name], 0u) << name << "\n" << run.out;
                EXPECT_FALSE(damagedLines.contains(name)) << name << "\n" << run.out;
            }
            for (const std::string& name : c.notChecked) {
                EXPECT_TRUE(notCheckedLines.contains(name)) << name << "\n" << run.out;
                EXPECT_FALSE(damagedLines.contains(name)) << name << "\n" << run.out;
            }
            for (const auto& [name, text] : c.says)
                EXPECT_TRUE(lineSays(name, text)) << name << " should say " << text << "\n" << run.out;
            EXPECT_GE(held + (listed - whole), c.atLeastHeld) << "the shape did not overwrite anything\n" << run.out;
            std::printf("[   INFO   ] %s, %s: %zu files listed, %zu whole, %zu with clusters others hold or share\n",
                        c.what, command, listed, whole, held);
        }
}

// A deleted file whose first cluster a live file written later holds: BIG
// (200,000 bytes; 60,000 on exFAT) and ONE (300 bytes, a single cluster)
// deleted, then a live file written into the lowest free clusters, over
// ONE's cluster and BIG's first ones. The rest of BIG's clusters stay free.
struct FirstHeldImage {
    HeldImage image;
    std::string big, one;  // their leaf names as listed
    std::size_t ownFrom = 0;  // BIG's bytes from here on are its own
};

FirstHeldImage FatFirstHeld(int bits) {
    const Bytes one = Pattern(300, 95), big = Pattern(200000, 93), live = Pattern(20000, 94);
    std::vector<std::vector<std::string>> steps{{"mmd", "-i", "IMG", "::/D"},
                                                {"mcopy", "-i", "IMG", "SRC0", "::/D/ONE.BIN"},
                                                {"mcopy", "-i", "IMG", "SRC1", "::/D/BIG.BIN"},
                                                {"mdel", "-i", "IMG", "::/D/ONE.BIN", "::/D/BIG.BIN"}};
    if (bits == 32) steps.push_back({"forget"});
    steps.push_back({"mcopy", "-i", "IMG", "SRC2", "::/LIVE.BIN"});
    // 512-byte clusters: the live file's 40 clusters cover at most BIG's first 40.
    return {MtoolsVolume({"mkfs.fat", "-F", std::to_string(bits), "-s", "1"}, bits == 32 ? 40u << 20 : 16u << 20,
                         "fat" + std::to_string(bits) + ": ONE and BIG deleted, a live file written over their starts",
                         {one, big, live}, steps, {{"#NE.BIN", one}, {"#IG.BIN", big}}),
            "#IG.BIN", "#NE.BIN", 40 * 512};
}

// How the exFAT files' chains were left when they were deleted.
enum class ExFatStored { kChainLeft, kChainCleared };

FirstHeldImage ExFatFirstHeld(const fs::path& file, ExFatStored stored) {
    ExFatTestWriter w(8);
    if (!w.Ok()) return {{{}, {}, "mkfs.exfat is not available"}, {}, {}, 0};
    const Bytes one = Pattern(300, 96), big = Pattern(60000, 97);
    const bool clearChain = stored == ExFatStored::kChainCleared;
    w.AddFile(w.Root(), u"one.bin", one, false);
    w.AddFile(w.Root(), u"big.bin", big, false);
    if (!w.Delete(w.Root(), u"one.bin", clearChain) || !w.Delete(w.Root(), u"big.bin", clearChain))
        return {{{}, {}, "delete failed"}, {}, {}, 0};
    // 4 KiB clusters: 5 clusters, over one.bin's and big.bin's first 4.
    w.AddFileInFreeClusters(w.Root(), u"live.bin", Pattern(20000, 98));
    return {ExFatImage(w, file, {{"one.bin", one}, {"big.bin", big}}), "big.bin", "one.bin", 4 * 4096};
}

TEST(HeldClustersQvscan, ADeletedFileWhoseFirstClusterALiveFileHoldsIsWrittenDamaged) {
    qvtest::TempDir dir;
    const std::string firstHeld = "its first cluster now holds another file's data";
    const struct {
        const char* what;
        FirstHeldImage made;
    } cases[] = {
        {"FAT16", FatFirstHeld(16)},
        // Below cluster 65,536 of a larger volume: the start-cluster repair
        // asks the neighbours, which agree with the entry.
        {"FAT32", FatFirstHeld(32)},
        {"exFAT, the chain left in the FAT", ExFatFirstHeld(dir.path() / "kept.img", ExFatStored::kChainLeft)},
        {"exFAT, the chain cleared", ExFatFirstHeld(dir.path() / "cleared.img", ExFatStored::kChainCleared)},
    };
    // One case and scan; an assertion ends only its own.
    const auto check = [&](const FirstHeldImage& c, const char* command, const fs::path& out) {
        const qvtest::ToolRun run =
            qvtest::RunTool({QVSCAN_PATH, command, c.image.path.string(), "--recover", out.string()});
        EXPECT_EQ(run.exitCode, 1) << run.Describe();
        std::map<std::string, std::string> paths;  // leaf -> listed path
        for (const qvtest::ListingRow& row : qvtest::ListingRows(run.out))
            if (Leaf(row.path) == c.big || Leaf(row.path) == c.one) {
                EXPECT_EQ(row.state, "deleted,damaged") << run.out;
                paths[Leaf(row.path)] = row.path;
            }
        ASSERT_EQ(paths.size(), 2u) << run.out;

        // BIG: written from the cluster its entry names, damaged, with the
        // reason on its line; past the live file its bytes are its own.
        const std::string& big = paths[c.big];
        const Bytes& bigBytes = c.image.deleted.at(c.big);
        const Bytes written = qvtest::ReadFileBytes(out / big);
        EXPECT_EQ(written.size(), bigBytes.size()) << run.Describe();
        EXPECT_NE(written, bigBytes);
        EXPECT_TRUE(written.size() == bigBytes.size() &&
                    std::equal(written.begin() + static_cast<std::ptrdiff_t>(c.ownFrom), written.end(),
                               bigBytes.begin() + static_cast<std::ptrdiff_t>(c.ownFrom)));
        const std::size_t line = run.out.find("# damaged\t" + big + "\t");
        EXPECT_NE(line, std::string::npos) << run.out;
        if (line != std::string::npos) {
            EXPECT_NE(run.out.substr(line, run.out.find('\n', line) - line).find(firstHeld), std::string::npos)
                << run.out;
        }

        // ONE: every cluster of it is the live file's: nothing of it is
        // written, and the failure says why.
        const std::string& one = paths[c.one];
        EXPECT_FALSE(fs::exists(out / one));
        EXPECT_NE(run.err.find("recovery failed: " + (out / one).string() + ": " + firstHeld +
                               " and nothing else of it can be located"),
                  std::string::npos)
            << run.err;

        // The totals count every file written, whatever its mark.
        std::size_t writtenFiles = 0;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(out, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            writtenFiles += it->is_regular_file();
        EXPECT_NE(run.out.find("\n# recovered " + std::to_string(writtenFiles) + " files, 1 failed\n"),
                  std::string::npos)
            << run.out;
        // ONE is listed damaged though nothing of it is written: its line
        // says so, and the damaged total counts it with the other files the
        // listing calls damaged.
        EXPECT_NE(run.out.find("# damaged\t" + one + "\tnot written: " + firstHeld), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("\n# damaged " + std::to_string(ListedDamaged(run.out)) + " files, "), std::string::npos)
            << run.out;
    };
    for (const auto& c : cases)
        for (const char* command : {"quick", "deep"}) {
            SCOPED_TRACE(std::string(c.what) + ", " + command);
            if (c.made.image.path.empty()) {
                std::printf("[ SKIPPED  ] %s: %s\n", c.what, c.made.image.skipReason.c_str());
                continue;
            }
            check(c.made, command, dir.path() / "out" / (std::to_string(&c - cases) + command));
        }
}

// The listing's word for files whose place is guessed: "not checked" unless
// --check asks for their bytes to be checked first; then an intact PNG is
// whole, a ZIP read around a live file written into its run is damaged with
// the words of its check, bytes of no checked format stay not checked, and
// so does a WAV, whose chunks walk but whose samples nothing verifies.
TEST(HeldClustersQvscan, CheckTellsWhatTheBytesOfGuessedFilesSay) {
    const Bytes zip = qvtest::MakeZipSample({{"a.txt", qvtest::SampleText(30000, 5), false}, {"b.txt", qvtest::SampleText(20000, 6)}});
    const Bytes png = qvtest::MakePngSample(96, 64, 2048), data = Pattern(9000, 93), live = Pattern(5000, 94);
    const Bytes wav = qvtest::MakeWavSample(12000);
    const HeldImage image = MtoolsVolume({"mkfs.fat", "-F", "32", "-s", "1"}, 40u << 20,
                                         "fat32: a ZIP read around a live file, an intact PNG and WAV, bytes of no format",
                                         {zip, live, png, data, wav},
                                         {{"mmd", "-i", "IMG", "::/D"},
                                          {"mmd", "-i", "IMG", "::/E"},
                                          {"mcopy", "-i", "IMG", "SRC0", "::/E/ARCH.ZIP"},
                                          {"mdel", "-i", "IMG", "::/E/ARCH.ZIP"},
                                          {"nextfree", "20"},
                                          {"mcopy", "-i", "IMG", "SRC1", "::/LIVE.BIN"},
                                          {"nextfree", "400"},
                                          {"mcopy", "-i", "IMG", "SRC2", "::/D/PIC.PNG"},
                                          {"mcopy", "-i", "IMG", "SRC3", "::/D/DATA.BIN"},
                                          {"mcopy", "-i", "IMG", "SRC4", "::/D/SOUND.WAV"},
                                          {"mdel", "-i", "IMG", "::/D/PIC.PNG"},
                                          {"mdel", "-i", "IMG", "::/D/DATA.BIN"},
                                          {"mdel", "-i", "IMG", "::/D/SOUND.WAV"}},
                                         {});
    if (image.path.empty()) GTEST_SKIP() << image.skipReason;
    struct Case {
        const char* what;
        const char* command;
        bool check;
        bool recover;
        std::map<std::string, std::string> states;  // leaf -> its state
    } cases[] = {
        {"listed", "quick", false, false,
         {{"#RCH.ZIP", "deleted,not checked"}, {"#IC.PNG", "deleted,not checked"}, {"#ATA.BIN", "deleted,not checked"}, {"#OUND.WAV", "deleted,not checked"}}},
        {"checked", "quick", true, false,
         {{"#RCH.ZIP", "deleted,damaged"}, {"#IC.PNG", "deleted"}, {"#ATA.BIN", "deleted,not checked"}, {"#OUND.WAV", "deleted,not checked"}}},
        // The recovery checks the bytes it writes: the listing says what it found.
        {"recovered", "quick", false, true,
         {{"#RCH.ZIP", "deleted,damaged"}, {"#IC.PNG", "deleted"}, {"#ATA.BIN", "deleted,not checked"}, {"#OUND.WAV", "deleted,not checked"}}},
        {"checked and recovered", "quick", true, true,
         {{"#RCH.ZIP", "deleted,damaged"}, {"#IC.PNG", "deleted"}, {"#ATA.BIN", "deleted,not checked"}, {"#OUND.WAV", "deleted,not checked"}}},
        {"deep, checked and recovered", "deep", true, true,
         {{"#RCH.ZIP", "deleted,damaged"}, {"#IC.PNG", "deleted"}, {"#ATA.BIN", "deleted,not checked"}, {"#OUND.WAV", "deleted,not checked"}}},
    };
    qvtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args{QVSCAN_PATH, c.command, image.path.string()};
        if (c.check) args.push_back("--check");
        if (c.recover) {
            args.push_back("--recover");
            args.push_back((dir.path() / (std::to_string(&c - cases))).string());
        }
        const qvtest::ToolRun run = qvtest::RunTool(args);
        // A damaged file written makes the recovery's status 1.
        ASSERT_EQ(run.exitCode, c.recover ? 1 : 0) << run.Describe();
        std::map<std::string, std::string> states;
        for (const qvtest::ListingRow& row : qvtest::ListingRows(run.out))
            if (c.states.contains(Leaf(row.path))) states[Leaf(row.path)] = row.state;
        EXPECT_EQ(states, c.states) << run.out;
        if (!c.check && !c.recover) {
            EXPECT_EQ(run.out.find("# damaged\t"), std::string::npos) << run.out;
            continue;
        }
        // Each file's verdict is said once, by the check or by the recovery.
        EXPECT_EQ(Occurrences(run.out, "# damaged\tE/#RCH.ZIP\t"), 1u) << run.out;
        EXPECT_NE(run.out.find("its content does not check as a whole ZIP"), std::string::npos) << run.out;
        EXPECT_EQ(Occurrences(run.out, "# not checked\tD/#ATA.BIN\tits place is guessed\n"), 1u) << run.out;
        EXPECT_EQ(Occurrences(run.out, "# not checked\tD/#OUND.WAV\tonly its structure checks as RIFF\n"), 1u)
            << run.out;
        EXPECT_EQ(Occurrences(run.out, "\tD/#IC.PNG\t"), 0u) << run.out;
        if (c.check) {
            EXPECT_NE(run.out.find("# checked the files whose bytes decide whether they are whole: 1 whole, 1 damaged, "
                                   "2 not checked\n"),
                      std::string::npos)
                << run.out;
        }
        if (c.recover) {
            EXPECT_NE(run.out.find("\n# damaged " + std::to_string(ListedDamaged(run.out)) + " files, "),
                      std::string::npos)
                << run.out;
        }
    }
}

// A quick search hands each node over with its marks already set, so a node
// the window shows while the search runs is never marked under it.
TEST(HeldClustersQuickSearch, NodesAreHandedOverWithTheirMarksSet) {
    RegisterFatFileSystems();
    qvtest::TempDir dir;
    struct Case {
        const char* what;
        HeldImage image;
        std::function<std::unique_ptr<IQuickFileSystemSearchController>()> make;
    };
    const Case cases[] = {
        {"FAT12", Fat12OverlappingDeleted(), [] { return std::make_unique<CFATQuickSearch>(); }},
        {"exFAT", ExFatOverlappingDeleted(dir.path() / "overlap.img", DosDate(2023, 9, 1), DosDate(2000, 1, 1)),
         [] { return std::make_unique<CExFatQuickSearch>(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.image.path.empty()) {
            std::printf("[ SKIPPED  ] %s: %s\n", c.what, c.image.skipReason.c_str());
            continue;
        }
        ImageFileDevice device(c.image.path);
        RecordingBuilder builder;
        ScriptedProgress progress;
        const std::unique_ptr<IQuickFileSystemSearchController> search = c.make();
        search->SetTreeBuilder(&builder);
        EXPECT_EQ(search->Search(&device, &progress), 0);
        std::size_t marked = 0;
        for (const Handed& h : builder.nodes) {
            EXPECT_EQ(h.state, h.node->GetProperties()->GetState()) << h.name << " was marked after it was handed over";
            marked += (h.state & kStateDamaged) != 0;
        }
        EXPECT_EQ(marked, 2u) << "both deleted files claim the same clusters";
    }
}

#endif

}  // namespace
