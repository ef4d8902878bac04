// A small properties kind for engine tests, which run without the file-system
// libraries: it keeps every fact in plain fields and saves them all.
#pragma once

#include "tests/engine/ScopedPropertyKinds.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/IFileProperties.h"
#include "engine/PackedDataRuns.h"
#include "engine/PropertyKinds.h"

class TestFileProperties : public IFileProperties {
public:
    // A kind the descriptor table knows and the engine treats like any other.
    static constexpr int kKind = kPropertyKindFat;

    static platform::RefPtr<TestFileProperties> Make(std::string name, std::int64_t size, std::uint16_t attributes) {
        auto p = platform::MakeRef<TestFileProperties>(kKind);
        p->name = std::move(name);
        p->size = size;
        p->attributes = attributes;
        return p;
    }

    explicit TestFileProperties(int kind) : kind_(kind) {}

    int GetNameLength() const override { return static_cast<int>(name.size()); }
    void SetName(const char* n) override { if (n) name = n; }
    const char* GetName() const override { return name.c_str(); }
    std::int64_t GetFileSize() const override { return size; }
    std::uint16_t GetAttributes() const override { return attributes; }
    std::string GetExtraName() const override { return {}; }
    std::uint64_t GetTime1() const override { return times[0]; }
    std::uint64_t GetTime2() const override { return times[1]; }
    std::uint64_t GetTime3() const override { return times[2]; }
    std::uint16_t GetState() const override { return state; }
    std::int64_t GetChangeOrder() const override { return changeOrder; }
    std::int64_t GetRecordKey() const override { return recordKey; }
    void SetState(std::uint16_t s) override { state = static_cast<std::uint8_t>(s); }
    std::unique_ptr<IDataRunList> CreateDataRunList() const override { return runs ? runs->Unpack() : nullptr; }
    int GetValidFieldMask() const override { return 0x7F; }
    std::uint8_t GetMark() const override { return mark; }
    int SetMark(std::uint8_t m) override { std::uint8_t old = mark; mark = m; return old; }
    int Save(IRSData& stream) const override;
    int GetFileSystemKind() const override { return kind_; }
    int Load(IRSData& stream) override;

    std::string name;
    std::int64_t size = 0;
    std::uint16_t attributes = 0;
    std::uint64_t times[3] = {};
    std::uint8_t state = 0;
    std::uint8_t mark = 0;
    std::int64_t changeOrder = 0;
    std::int64_t recordKey = -1;
    std::unique_ptr<PackedDataRuns> runs;

    static int liveCount;  // objects alive, to see that releases delete exactly once

private:
    ~TestFileProperties() override { --liveCount; }
    struct Counted { Counted() { ++liveCount; } } counted_;
    int kind_;
};

// Registers the test kind (and, when asked, stands it in for real kinds) for
// the life of the object.
class ScopedTestKinds {
public:
    explicit ScopedTestKinds(std::initializer_list<int> kinds = {TestFileProperties::kKind});

private:
    ScopedPropertyKinds kinds_;
};
