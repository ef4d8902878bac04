// Fuzzes the scan-result reader: header, section search, block decoding and
// the found-file tree loader with the real properties kinds. The harness puts
// a valid header check (and the 8000 tag) into every input, so mutations get
// past the header into the sections.
#include "engine/CFileNode.h"
#include "engine/rsf/CRSDataEx.h"
#include "engine/rsf/FileNodeTreeSection.h"
#include "fs/fat/FatFileSystems.h"
#include "fs/ntfs/NtfsFileProperties.h"
#include "fs/ntfs/NtfsFileSystem.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The file every input is written to, in a private folder removed at exit.
class InputFile {
public:
    InputFile() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qv-fuzz-rsf-XXXXXX").string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (!::mkdtemp(name.data())) std::abort();
        m_dir = name.data();
        m_path = (m_dir / "input.rsf").string();
    }
    ~InputFile() {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    const std::string& Path() const { return m_path; }

private:
    std::filesystem::path m_dir;
    std::string m_path;
};

const std::string& InputPath() {
    static InputFile file;
    return file.Path();
}

void DrainSection(CRSDataEx& reader, const RSSectionId& id) {
    try {
        reader.BeginSection(id);
        std::uint8_t buf[1000];
        reader.GetSectionLength();
        for (int i = 0; i < 4096; ++i) reader.Read(buf, 1 + (i * 37) % sizeof buf);
    } catch (const IRSException&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    RegisterNtfsFileSystem();
    RegisterFatFileSystems();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    if (bytes.size() >= kRsfHeaderSize) {
        std::span<const std::uint8_t, kRsfHeaderSize> head(bytes.data(), kRsfHeaderSize);
        RsfFileHeader h = RsfFileHeader::Decode(head);
        h.tag = kRsfHeaderTag;
        h.check = RsfHeaderCheck(h);
        auto fixed = h.Encode();
        std::copy(fixed.begin(), fixed.end(), bytes.begin());
    }
    {
        std::ofstream f(InputPath(), std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    CRSDataEx reader(CRSData::kRead);
    if (!reader.Open(InputPath().c_str(), 0)) return 0;
    reader.IsValidFile();
    RsfFileHeader header;
    reader.ReadHeader(header);
    try {
        reader.GetVersion();
        char name[64];
        reader.GetName(name, sizeof name);
    } catch (const IRSException&) {
    }

    std::vector<CFileNode*> roots;
    try {
        LoadFileNodeTrees(reader, nullptr, roots);
    } catch (const IRSException&) {
        if (!roots.empty()) std::abort();  // a failed load must hand back no roots
    }
    for (CFileNode* root : roots) DeleteFileNodeTree(root);

    DrainSection(reader, kRsfFolderPathSection);
    DrainSection(reader, kRsfPartitionSection);
    reader.Close();
    return 0;
}
