// The analyser classes whose formats are not read yet: each is registered
// under its type id and recognises nothing (Match answers 0) until its
// format's header checks and size walk are written; it then moves to a file
// of its own, named after its format.
#pragma once

#include "carving/analysers/IRawFileAnalyser.h"

// The id goes to the base class, where GetTypeId and, by default, Family return it: the entry with
// 31 answers 31 to both. Match is the only pure virtual method, so it must be defined here for the
// class to be created at all; Analyse stays the base's, which answers 1 and leaves the record
// alone. The macro ends in its own semicolon, so the entries below carry none.
#define QV_PENDING_ANALYSER(Name, id)                                   \
    class Name final : public IRawFileAnalyser {                       \
    public:                                                            \
        Name() : IRawFileAnalyser(id) {}                               \
        int Match(SectorView, CRawFileInfo*) override { return 0; }    \
    };

// The ids are neither in order nor unique: FileHTMAnalyser and FileUnicodeHTMAnalyser both have
// 33, so they count as one family and the id alone can't tell them apart. CFileAPEAnalyser has -1,
// which means no family. A class may be defined only once in a translation unit, so an entry has
// to leave this list when a header included beside it defines the same name.
QV_PENDING_ANALYSER(File3DSAnalyser, 1)
QV_PENDING_ANALYSER(File3GPAnalyser, 2)
QV_PENDING_ANALYSER(FileASFAnalyser, 6)
QV_PENDING_ANALYSER(FileAUAnalyser, 9)
QV_PENDING_ANALYSER(FileBMPAnalyser, 11)
QV_PENDING_ANALYSER(FileCABAnalyser, 12)
QV_PENDING_ANALYSER(FileCHMAnalyser, 14)
QV_PENDING_ANALYSER(FileCPTAnalyser, 17)
QV_PENDING_ANALYSER(FileCRWAnalyser, 18)
QV_PENDING_ANALYSER(FileDBXAnalyser, 21)
QV_PENDING_ANALYSER(FileDWGAnalyser, 24)
QV_PENDING_ANALYSER(FileDXFAnalyser, 25)
QV_PENDING_ANALYSER(FileEMFAnalyser, 26)
QV_PENDING_ANALYSER(FileEPSAnalyser, 27)
QV_PENDING_ANALYSER(FileFH11Analyser, 29)
QV_PENDING_ANALYSER(FileGIFAnalyser, 30)
QV_PENDING_ANALYSER(FileGZAnalyser, 31)
QV_PENDING_ANALYSER(FileHLPAnalyser, 32)
QV_PENDING_ANALYSER(FileHTMAnalyser, 33)
QV_PENDING_ANALYSER(FileICOAnalyser, 34)
QV_PENDING_ANALYSER(FileJPGAnalyser, 35)
QV_PENDING_ANALYSER(FileLowDocAnalyser, 23)
QV_PENDING_ANALYSER(FileLZHAnalyser, 36)
QV_PENDING_ANALYSER(FileMDBAnalyser, 39)
QV_PENDING_ANALYSER(FileMIDAnalyser, 38)
QV_PENDING_ANALYSER(FileMNYAnalyser, 40)
QV_PENDING_ANALYSER(FileMOVAnalyser, 42)
QV_PENDING_ANALYSER(FileMP3Analyser, 43)
QV_PENDING_ANALYSER(FileMP4Analyser, 44)
QV_PENDING_ANALYSER(FileOLEAnalyser, 48)
QV_PENDING_ANALYSER(FileONEAnalyser, 49)
QV_PENDING_ANALYSER(FilePDFAnalyser, 50)
QV_PENDING_ANALYSER(FilePNGAnalyser, 51)
QV_PENDING_ANALYSER(FilePSDAnalyser, 54)
QV_PENDING_ANALYSER(FilePSPAnalyser, 55)
QV_PENDING_ANALYSER(FilePSTAnalyser, 56)
QV_PENDING_ANALYSER(FileRARAnalyser, 58)
QV_PENDING_ANALYSER(FileRIFFAnalyser, 59)
QV_PENDING_ANALYSER(FileRTFAnalyser, 60)
QV_PENDING_ANALYSER(FileSWFAnalyser, 62)
QV_PENDING_ANALYSER(FileTARAnalyser, 63)
QV_PENDING_ANALYSER(FileTIFAnalyser, 64)
QV_PENDING_ANALYSER(FileTTFAnalyser, 65)
QV_PENDING_ANALYSER(FileUnicodeHTMAnalyser, 33)
QV_PENDING_ANALYSER(FileWMFAnalyser, 70)
QV_PENDING_ANALYSER(FileWPDAnalyser, 68)
QV_PENDING_ANALYSER(FileZIPAnalyser, 72)
QV_PENDING_ANALYSER(CFileAIFAnalyzer, 80)
QV_PENDING_ANALYSER(CFileAPEAnalyser, -1)
QV_PENDING_ANALYSER(CFileOggAnalyser, 82)
QV_PENDING_ANALYSER(FileFLVAnalyser, 90)
QV_PENDING_ANALYSER(FileSVGAnalyser, 91)
QV_PENDING_ANALYSER(FileSITAnalyser, 92)
QV_PENDING_ANALYSER(FileRM_RMVBAnalyser, 94)
QV_PENDING_ANALYSER(FileMKVAnalyser, 96)
QV_PENDING_ANALYSER(FileX3FAnalyser, 108)
QV_PENDING_ANALYSER(FileFCPEVENTAnalyser, 115)
QV_PENDING_ANALYSER(FileMPGAnalyser, 109)
QV_PENDING_ANALYSER(FileDMGAnalyser, 113)
QV_PENDING_ANALYSER(FileMRWAnalyser, 102)

// User signatures: no type id of its own, and no size walk (Analyse answers 0).
class CustomFileAnalyser final : public IRawFileAnalyser {
public:
    // With -1 the family is negative too, so SizeByWalk falls back to the kOwn rule: it neither
    // looks for a next candidate nor remembers the last file.
    CustomFileAnalyser() : IRawFileAnalyser(-1) {}
    int Match(SectorView, CRawFileInfo*) override { return 0; }
    // SizeByWalk takes 0 as "not sized", where the base's 1 would count as sized. A record still
    // at size 0 can then be given the room up to a damaged area its walk met: from sector 100 to a
    // damage end of 108, at 512 bytes a sector, that is 4096 bytes.
    int Analyse(CRawFileInfo*, IStorageDevice*) override { return 0; }
};

#undef QV_PENDING_ANALYSER
