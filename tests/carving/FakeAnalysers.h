// Analysers with simple formats for the tests of the carving machinery: a
// keyed "JPEG" without a length in its header (sized by Analyse), a keyed
// "ZIP" whose header gives its length and that rejects sectors whose fifth
// byte is 0xEE (both of formats whose check may find a file whole), and a
// slow-path analyser taking sectors that start with "BM" (no such check).
#pragma once

#include <cstdint>
#include <string>

#include "carving/analysers/IRawFileAnalyser.h"
#include "carving/registry/AnalyserTables.h"
#include "engine/search/CRawFileInfo.h"

struct FakeCounts {
    static inline int analyses = 0;
    static inline std::int64_t analyseSize = 3000;
};

class FakeJpeg final : public IRawFileAnalyser {
public:
    FakeJpeg() : IRawFileAnalyser(35) {}
    bool ChecksWhole() const override { return true; }
    int Match(SectorView s, CRawFileInfo* r) override {
        if (s.size() < 4 || s[0] != 0xFF || s[1] != 0xD8) return 0;
        r->SetTypeId(35);
        return 1;
    }
    int Analyse(CRawFileInfo* r, IStorageDevice*) override {
        ++FakeCounts::analyses;
        r->SetSize(FakeCounts::analyseSize);
        text1_ = "Cam:" + std::to_string(r->GetStartSector());
        return 1;
    }
    std::string GetText1() override { return text1_; }

private:
    std::string text1_;
};

class FakeZip final : public IRawFileAnalyser {
public:
    FakeZip() : IRawFileAnalyser(72) {}
    bool ChecksWhole() const override { return true; }
    int Match(SectorView s, CRawFileInfo* r) override {
        if (s.size() < 5 || s[4] == 0xEE) return 0;
        r->SetTypeId(73);  // a sub-type: the record's type, not the analyser's
        r->SetSize(1000);
        return 1;
    }
};

class FakeBitmap final : public IRawFileAnalyser {
public:
    FakeBitmap() : IRawFileAnalyser(11) {}
    int Match(SectorView s, CRawFileInfo* r) override {
        if (s.size() < 2 || s[0] != 'B' || s[1] != 'M') return 0;
        r->SetTypeId(11);
        r->SetSize(600);
        return 1;
    }
};

template <class T>
std::unique_ptr<IRawFileAnalyser> MakeFake() {
    return std::make_unique<T>();
}

inline const MagicRow kFakeMagic[] = {
    {MagicKey(0xFF, 0xD8, 0xFF, 0xE0), &MakeFake<FakeJpeg>, &typeid(FakeJpeg)},
    {MagicKey('P', 'K', 3, 4), &MakeFake<FakeZip>, &typeid(FakeZip)},
};
inline const SlowPathRow kFakeSlowPath[] = {{11, &MakeFake<FakeBitmap>}};
inline const AnalyserMaker kFakeAll[] = {&MakeFake<FakeBitmap>, &MakeFake<FakeJpeg>, &MakeFake<FakeZip>};
