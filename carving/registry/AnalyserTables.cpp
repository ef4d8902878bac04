/*
 * Holds three constant tables that name analyser classes by factory function, so no analyser
 * exists until a reader of a table calls a maker. The registry turns the first into its magic map,
 * picks from the second by type id for the active list, and runs the third from top to bottom. The
 * magic rows have a second use: the signature checks compare their class with an analyser's own to
 * learn which keys it needs. A class can stand in several tables, and each maker call yields a
 * separate object.
 */
#include "carving/registry/AnalyserTables.h"

#include "carving/analysers/AllAnalysers.h"

namespace {

// Gives each class the same function signature, so that the tables can hold one pointer type. T
// needs a constructor without arguments and a pointer that converts to IRawFileAnalyser's; a class
// lacking either fails to compile at its row. The caller owns the result.
template <class T>
std::unique_ptr<IRawFileAnalyser> Make() {
    return std::make_unique<T>();
}

// Packs the bytes with the first one lowest: 0x50, 0x4B, 0x03, 0x04 becomes the key 0x04034B50.
// One template argument fills both the maker and the class, so the two cannot disagree; the key
// checks find an analyser's rows by that class alone. A type_info lives as long as the program, so
// the row may keep its bare address.
template <class T>
constexpr MagicRow Row(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
    return {MagicKey(b0, b1, b2, b3), &Make<T>, &typeid(T)};
}

// The id written in the row is what a filter is compared with; the analyser's own GetTypeId plays
// no part in that choice. Classes may share an id, and all of them are then made for it.
template <class T>
constexpr SlowPathRow Slow(int typeId) {
    return {typeId, &Make<T>};
}

// A bare maker carries neither key nor id, so a reader has to make the analyser first and ask the
// object, as FindInAll does through GetTypeId.
template <class T>
constexpr AnalyserMaker Maker() {
    return &Make<T>;
}

// Key bytes in sector order.
const MagicRow kMagicRows[] = {
    Row<FileZIPAnalyser>(0x50, 0x4B, 0x03, 0x04),
    Row<FileWPDAnalyser>(0xFF, 0x57, 0x50, 0x43),
    Row<FileWMFAnalyser>(0x01, 0x00, 0x09, 0x00),
    Row<FileWMFAnalyser>(0xD7, 0xCD, 0xC6, 0x9A),
    Row<FileTTFAnalyser>(0x00, 0x01, 0x00, 0x00),
    Row<FileTIFAnalyser>(0x4D, 0x4D, 0x00, 0x2A),
    Row<FileTIFAnalyser>(0x49, 0x49, 0x2A, 0x00),
    Row<FileTIFAnalyser>(0x49, 0x49, 0x55, 0x00),
    Row<FileTIFAnalyser>(0x49, 0x49, 0x52, 0x4F),
    Row<FileTIFAnalyser>(0x49, 0x49, 0x52, 0x53),
    Row<FileTIFAnalyser>(0x46, 0x55, 0x4A, 0x49),
    Row<FileSITAnalyser>(0x53, 0x74, 0x75, 0x66),
    Row<FileRTFAnalyser>(0x7B, 0x5C, 0x72, 0x74),
    Row<FileRIFFAnalyser>(0x52, 0x49, 0x46, 0x46),
    Row<FileRARAnalyser>(0x52, 0x61, 0x72, 0x21),
    Row<FilePSTAnalyser>(0x21, 0x42, 0x44, 0x4E),
    Row<FilePSPAnalyser>(0x50, 0x61, 0x69, 0x6E),
    Row<FilePSDAnalyser>(0x38, 0x42, 0x50, 0x53),
    Row<FilePNGAnalyser>(0x89, 0x50, 0x4E, 0x47),
    Row<FilePDFAnalyser>(0x25, 0x50, 0x44, 0x46),
    Row<FileONEAnalyser>(0xE4, 0x52, 0x5C, 0x7B),
    Row<FileOLEAnalyser>(0xD0, 0xCF, 0x11, 0xE0),
    Row<CFileOggAnalyser>(0x4F, 0x67, 0x67, 0x53),
    Row<FileMIDAnalyser>(0x4D, 0x54, 0x68, 0x64),
    Row<FileLowDocAnalyser>(0xDB, 0xA5, 0x2D, 0x00),
    Row<FileLowDocAnalyser>(0x94, 0xA6, 0x2E, 0x00),
    Row<FileJPGAnalyser>(0xFF, 0xD8, 0xFF, 0xE0),
    Row<FileJPGAnalyser>(0xFF, 0xD8, 0xFF, 0xE1),
    Row<FileJPGAnalyser>(0xFF, 0xD8, 0xFF, 0xDB),
    Row<FileJPGAnalyser>(0xFF, 0xD8, 0xFF, 0xE2),
    Row<FileJPGAnalyser>(0xFF, 0xD8, 0xFF, 0xE3),
    Row<FileJPGAnalyser>(0xFF, 0xD8, 0xFF, 0xE4),
    Row<FileJPGAnalyser>(0xFF, 0xD8, 0xFF, 0xE5),
    Row<FileJPGAnalyser>(0xFF, 0xD8, 0xFF, 0xE6),
    Row<FileJPGAnalyser>(0xFF, 0xD8, 0xFF, 0xE7),
    Row<FileJPGAnalyser>(0xFF, 0xD8, 0xFF, 0xE8),
    Row<FileJPGAnalyser>(0xFF, 0xD8, 0xFF, 0xE9),
    Row<FileJPGAnalyser>(0xFF, 0xD8, 0xFF, 0xEA),
    Row<FileJPGAnalyser>(0xFF, 0xD8, 0xFF, 0xEB),
    Row<FileJPGAnalyser>(0xFF, 0xD8, 0xFF, 0xEC),
    Row<FileJPGAnalyser>(0xFF, 0xD8, 0xFF, 0xED),
    Row<FileJPGAnalyser>(0xFF, 0xD8, 0xFF, 0xEE),
    Row<FileJPGAnalyser>(0xFF, 0xD8, 0xFF, 0xEF),
    Row<FileJPGAnalyser>(0xFF, 0xD8, 0xFF, 0xFE),
    Row<FileJPGAnalyser>(0xFF, 0xD8, 0xFF, 0xC4),
    Row<FileJPGAnalyser>(0xFF, 0xD8, 0xFF, 0xDD),
    Row<FileJPGAnalyser>(0xFF, 0xD8, 0xFF, 0xC0),
    Row<FileJPGAnalyser>(0xFF, 0xD8, 0xFF, 0xC1),
    Row<FileJPGAnalyser>(0xFF, 0xD8, 0xFF, 0xC2),
    Row<FileJPGAnalyser>(0xFF, 0xD8, 0xFF, 0xC3),
    Row<FileJPGAnalyser>(0xFF, 0xD8, 0xFF, 0xC5),
    Row<FileJPGAnalyser>(0xFF, 0xD8, 0xFF, 0xC6),
    Row<FileJPGAnalyser>(0xFF, 0xD8, 0xFF, 0xC7),
    Row<FileJPGAnalyser>(0xFF, 0xD8, 0xFF, 0xC9),
    Row<FileJPGAnalyser>(0xFF, 0xD8, 0xFF, 0xCA),
    Row<FileJPGAnalyser>(0xFF, 0xD8, 0xFF, 0xCB),
    Row<FileJPGAnalyser>(0xFF, 0xD8, 0xFF, 0xCD),
    Row<FileJPGAnalyser>(0xFF, 0xD8, 0xFF, 0xCE),
    Row<FileJPGAnalyser>(0xFF, 0xD8, 0xFF, 0xCF),
    Row<FileICOAnalyser>(0x00, 0x00, 0x01, 0x00),
    Row<FileICOAnalyser>(0x00, 0x00, 0x02, 0x00),
    Row<FileHLPAnalyser>(0x3F, 0x5F, 0x03, 0x00),
    Row<FileGIFAnalyser>(0x47, 0x49, 0x46, 0x38),
    Row<CFileAIFAnalyzer>(0x46, 0x4F, 0x52, 0x4D),
    Row<FileFH11Analyser>(0x1C, 0x01, 0x00, 0x00),
    Row<FileEPSAnalyser>(0xC5, 0xD0, 0xD3, 0xC6),
    Row<FileEPSAnalyser>(0x25, 0x21, 0x50, 0x53),
    Row<FileDXFAnalyser>(0x20, 0x20, 0x30, 0x0D),
    Row<FileDWGAnalyser>(0x41, 0x43, 0x31, 0x30),
    Row<FileDBXAnalyser>(0x4A, 0x4D, 0x46, 0x36),
    Row<FileDBXAnalyser>(0xCF, 0xAD, 0x12, 0xFE),
    Row<FileCRWAnalyser>(0x49, 0x49, 0x1A, 0x00),
    Row<FileCRWAnalyser>(0x4D, 0x4D, 0x1A, 0x00),
    Row<FileCPTAnalyser>(0x43, 0x50, 0x54, 0x37),
    Row<FileCPTAnalyser>(0x43, 0x50, 0x54, 0x38),
    Row<FileCPTAnalyser>(0x43, 0x50, 0x54, 0x39),
    Row<FileCABAnalyser>(0x4D, 0x53, 0x43, 0x46),
    Row<FileCABAnalyser>(0x6D, 0x73, 0x63, 0x66),
    Row<FileAUAnalyser>(0x2E, 0x73, 0x6E, 0x64),
    Row<CFileAPEAnalyser>(0x4D, 0x41, 0x43, 0x20),
    Row<FileASFAnalyser>(0x30, 0x26, 0xB2, 0x75),
    Row<FileSVGAnalyser>(0x3C, 0x3F, 0x78, 0x6D),
    Row<FileMKVAnalyser>(0x1A, 0x45, 0xDF, 0xA3),
    Row<FileCHMAnalyser>(0x49, 0x54, 0x53, 0x46),
    Row<FileMRWAnalyser>(0x00, 0x4D, 0x52, 0x4D),
    Row<FileX3FAnalyser>(0x46, 0x4F, 0x56, 0x62),
    Row<FileFCPEVENTAnalyser>(0x53, 0x51, 0x4C, 0x69),
    Row<FileRM_RMVBAnalyser>(0x2E, 0x52, 0x4D, 0x46),
    Row<FileMPGAnalyser>(0x00, 0x00, 0x01, 0xB3),
    Row<FileMPGAnalyser>(0x00, 0x00, 0x01, 0xBA),
    Row<FileDMGAnalyser>(0x42, 0x5A, 0x68, 0x31),
};

// Between different ids, the order of trying comes from the caller's filter or, without one, from
// a count from 1 to 115 that scans this table for each id. Only rows of one id are ordered by
// their place here: for 33 the list gets FileHTMAnalyser, then FileUnicodeHTMAnalyser. A row with
// an id above 115 would be made only when a filter names it.
const SlowPathRow kSlowPathRows[] = {
    Slow<File3DSAnalyser>(1),  Slow<File3GPAnalyser>(2),  Slow<FileBMPAnalyser>(11),
    Slow<FileEMFAnalyser>(26), Slow<FileGZAnalyser>(31),  Slow<FileHTMAnalyser>(33),
    Slow<FileUnicodeHTMAnalyser>(33), Slow<FileLZHAnalyser>(36), Slow<FileMDBAnalyser>(39),
    Slow<FileMNYAnalyser>(40), Slow<FileMOVAnalyser>(42), Slow<FileMP3Analyser>(43),
    Slow<FileMP4Analyser>(44), Slow<FileSWFAnalyser>(62), Slow<FileTARAnalyser>(63),
    Slow<FileFLVAnalyser>(90),
};

// Order matters where a search stops at the first hit: FindInAll returns the earliest entry whose
// type id fits, so an entry hides later ones with the same id. CustomFileAnalyser has no row in
// the other two tables; the key checks therefore see it as an analyser without keys, and its Match
// is called directly.
const AnalyserMaker kAllAnalysers[] = {
    Maker<File3DSAnalyser>(),
    Maker<File3GPAnalyser>(),
    Maker<FileASFAnalyser>(),
    Maker<FileAUAnalyser>(),
    Maker<FileBMPAnalyser>(),
    Maker<FileCABAnalyser>(),
    Maker<FileCHMAnalyser>(),
    Maker<FileCPTAnalyser>(),
    Maker<FileCRWAnalyser>(),
    Maker<FileDBXAnalyser>(),
    Maker<FileDWGAnalyser>(),
    Maker<FileDXFAnalyser>(),
    Maker<FileEMFAnalyser>(),
    Maker<FileEPSAnalyser>(),
    Maker<FileFH11Analyser>(),
    Maker<FileGIFAnalyser>(),
    Maker<FileGZAnalyser>(),
    Maker<FileHLPAnalyser>(),
    Maker<FileHTMAnalyser>(),
    Maker<FileICOAnalyser>(),
    Maker<FileJPGAnalyser>(),
    Maker<FileLowDocAnalyser>(),
    Maker<FileLZHAnalyser>(),
    Maker<FileMDBAnalyser>(),
    Maker<FileMIDAnalyser>(),
    Maker<FileMNYAnalyser>(),
    Maker<FileMOVAnalyser>(),
    Maker<FileMP3Analyser>(),
    Maker<FileMP4Analyser>(),
    Maker<FileOLEAnalyser>(),
    Maker<FileONEAnalyser>(),
    Maker<FilePDFAnalyser>(),
    Maker<FilePNGAnalyser>(),
    Maker<FilePSDAnalyser>(),
    Maker<FilePSPAnalyser>(),
    Maker<FilePSTAnalyser>(),
    Maker<FileRARAnalyser>(),
    Maker<FileRIFFAnalyser>(),
    Maker<FileRTFAnalyser>(),
    Maker<FileSWFAnalyser>(),
    Maker<FileTARAnalyser>(),
    Maker<FileTIFAnalyser>(),
    Maker<FileTTFAnalyser>(),
    Maker<FileUnicodeHTMAnalyser>(),
    Maker<FileWMFAnalyser>(),
    Maker<FileWPDAnalyser>(),
    Maker<FileZIPAnalyser>(),
    Maker<CustomFileAnalyser>(),
    Maker<CFileAIFAnalyzer>(),
    Maker<CFileAPEAnalyser>(),
    Maker<CFileOggAnalyser>(),
    Maker<FileFLVAnalyser>(),
    Maker<FileSVGAnalyser>(),
    Maker<FileSITAnalyser>(),
    Maker<FileRM_RMVBAnalyser>(),
    Maker<FileMKVAnalyser>(),
    Maker<FileX3FAnalyser>(),
    Maker<FileFCPEVENTAnalyser>(),
    Maker<FileMPGAnalyser>(),
    Maker<FileDMGAnalyser>(),
};

}  // namespace

// The arrays last as long as the program, which lets the registry keep this span and the slow-path
// one for later rebuilds.
std::span<const MagicRow> MagicRows() { return kMagicRows; }
std::span<const SlowPathRow> SlowPathRows() { return kSlowPathRows; }
std::span<const AnalyserMaker> AllAnalyserMakers() { return kAllAnalysers; }
