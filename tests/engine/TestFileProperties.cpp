/*
 * Writes the test properties to a stream and reads them back in the same fixed order, so a change
 * to Save needs the matching change in Load. The kind number isn't written here; whoever saves the
 * object puts it in front.
 */
#include "tests/engine/TestFileProperties.h"

#include "engine/RSStreamIO.h"

int TestFileProperties::liveCount = 0;

int TestFileProperties::Save(IRSData& stream) const {
    WriteStreamLE(stream, static_cast<std::uint16_t>(name.size()));
    if (!name.empty()) stream.Write(name.data(), static_cast<std::uint32_t>(name.size()));
    WriteStreamLE(stream, size);
    WriteStreamLE(stream, attributes);
    for (std::uint64_t t : times) WriteStreamLE(stream, t);
    WriteStreamLE(stream, state);
    // A flag tells Load whether a packed run list follows, since an object may have none.
    WriteStreamInt32(runs ? 1 : 0, stream);
    if (runs) runs->Save(stream);
    return 1;
}

int TestFileProperties::Load(IRSData& stream) {
    const auto n = ReadStreamLE<std::uint16_t>(stream);
    const auto bytes = ReadStreamBytes(stream, n, 0xFFFF);
    name.assign(bytes.begin(), bytes.end());
    size = ReadStreamLE<std::int64_t>(stream);
    attributes = ReadStreamLE<std::uint16_t>(stream);
    for (std::uint64_t& t : times) t = ReadStreamLE<std::uint64_t>(stream);
    state = ReadStreamLE<std::uint8_t>(stream);
    // Drops an earlier list first, so an object loaded from a record without runs ends up without
    // them.
    runs.reset();
    if (ReadStreamInt32(stream)) runs = PackedDataRuns::Load(stream);
    mark = 0;
    return 1;
}

ScopedTestKinds::ScopedTestKinds(std::initializer_list<int> kinds)
    : kinds_(
          kinds, [](int kind) -> FilePropertiesRef { return platform::MakeRef<TestFileProperties>(kind); },
          [](IFileProperties& p, const char* name) {
              auto& t = static_cast<TestFileProperties&>(p);
              t.name = name ? name : "";
              t.attributes = kAttrFolder;
          }) {}
