// Properties kinds made for the tree section tests: registered under the
// NTFS, FAT and exFAT kind numbers, each with a record of its own shape, and
// counted so a test can tell that no object outlived a failed load.
#pragma once

#include "engine/IFileProperties.h"
#include "engine/PropertyKinds.h"
#include "engine/RSStreamIO.h"
#include "tests/engine/ScopedPropertyKinds.h"

#include <atomic>
#include <string>

namespace rsf_test {

// Being inline, this is one counter for all the test sources that include the header. The
// constructor adds one and the destructor takes one away, so a test can compare the value before
// and after a load.
inline std::atomic<int> g_liveProperties{0};

class TestProperties : public IFileProperties {
public:
    explicit TestProperties(int kind) : kind_(kind) { ++g_liveProperties; }
    ~TestProperties() override { --g_liveProperties; }

    int GetNameLength() const override { return static_cast<int>(name_.size()); }
    void SetName(const char* name) override { name_ = name ? name : ""; }
    const char* GetName() const override { return name_.c_str(); }
    std::int64_t GetFileSize() const override { return size_; }
    std::uint16_t GetAttributes() const override { return attributes_; }
    std::string GetExtraName() const override { return ""; }
    std::uint64_t GetTime1() const override { return times_[0]; }
    std::uint64_t GetTime2() const override { return times_[1]; }
    std::uint64_t GetTime3() const override { return times_[2]; }
    std::uint16_t GetState() const override { return state_; }
    void SetState(std::uint16_t s) override { state_ = s; }
    std::unique_ptr<IDataRunList> CreateDataRunList() const override { return nullptr; }
    int GetValidFieldMask() const override { return 0xFF; }
    std::uint8_t GetMark() const override { return 0; }
    int SetMark(std::uint8_t) override { return 1; }
    int GetFileSystemKind() const override { return kind_; }

    // Kind 0 adds a record number, kind 4 a second size: the loader must take
    // each record by its own kind to stay in step.
    int Save(IRSData& s) const override {
        // The name is stored as its length and then its bytes, with no terminator. The kind itself
        // is not written here, so Load depends on an object already made with the right one.
        WriteStreamInt32(static_cast<std::int32_t>(name_.size()), s);
        s.Write(name_.data(), static_cast<std::uint32_t>(name_.size()));
        WriteStreamLE(s, attributes_);
        WriteStreamLE(s, size_);
        for (auto t : times_) WriteStreamLE(s, t);
        WriteStreamLE(s, state_);
        if (kind_ == kPropertyKindNtfs) WriteStreamLE(s, recordNumber_);
        if (kind_ == kPropertyKindExFat) WriteStreamLE(s, validSize_);
        return 1;
    }
    int Load(IRSData& s) override {
        // Reads must follow the order and widths of Save exactly, or each later field and record
        // is taken from the wrong place. Both calls get 255 as the limit while Save checks no
        // length, so test names should stay within 255 bytes.
        auto n = CheckStoredLength(ReadStreamInt32(s), 255);
        auto bytes = ReadStreamBytes(s, n, 255);
        name_.assign(bytes.begin(), bytes.end());
        attributes_ = ReadStreamLE<std::uint16_t>(s);
        size_ = ReadStreamLE<std::int64_t>(s);
        for (auto& t : times_) t = ReadStreamLE<std::uint64_t>(s);
        state_ = ReadStreamLE<std::uint16_t>(s);
        if (kind_ == kPropertyKindNtfs) recordNumber_ = ReadStreamLE<std::int64_t>(s);
        if (kind_ == kPropertyKindExFat) validSize_ = ReadStreamLE<std::int64_t>(s);
        return 1;
    }

    // Derives the remaining fields from three values, so that a mixed-up field shows. Set(0x20,
    // 1000, 77) gives times 77, 78 and 79, record number 231 and valid size 500.
    void Set(std::uint16_t attributes, std::int64_t size, std::uint64_t time) {
        attributes_ = attributes;
        size_ = size;
        times_[0] = time;
        times_[1] = time + 1;
        times_[2] = time + 2;
        recordNumber_ = time * 3;
        validSize_ = size / 2;
    }
    // Gives the fields as one text for comparing objects. Set fills the record number and valid
    // size for each kind, but Save writes them for one kind each, so they are printed only where
    // they are stored. Otherwise a FAT object would differ after a round trip, its loaded copy
    // holding zeros there.
    std::string Describe() const {
        return std::to_string(kind_) + ":" + name_ + ":" + std::to_string(attributes_) + ":" + std::to_string(size_) +
               ":" + std::to_string(times_[0]) + "/" + std::to_string(times_[1]) + "/" + std::to_string(times_[2]) +
               ":" + std::to_string(state_) +
               (kind_ == kPropertyKindNtfs ? ":#" + std::to_string(recordNumber_) : "") +
               (kind_ == kPropertyKindExFat ? ":v" + std::to_string(validSize_) : "");
    }

private:
    // Fixed at construction, it decides which last field Save writes and Load expects.
    int kind_;
    std::string name_;
    std::uint16_t attributes_ = 0;
    std::int64_t size_ = 0;
    std::uint64_t times_[3] = {};
    std::uint16_t state_ = 0;
    std::int64_t recordNumber_ = 0;
    std::int64_t validSize_ = 0;
};

// Registers the test kinds for the life of the object.
class TestKindsRegistered {
    // One maker serves the three kinds by passing the number on to the constructor. That choice
    // settles the shape of the record Load will read: the NTFS and exFAT kinds end with a field of
    // their own, the FAT kind with the state. Keep the object alive for as long as trees are being
    // loaded.
    ScopedPropertyKinds kinds_{{kPropertyKindNtfs, kPropertyKindFat, kPropertyKindExFat},
                               [](int kind) -> FilePropertiesRef { return platform::MakeRef<TestProperties>(kind); },
                               [](IFileProperties& p, const char* name) { p.SetName(name); }};
};

}  // namespace rsf_test
