// Makes compressed disk-image sets in a test folder from image bytes: the
// header with its chunk end table, the part files and the part list.
#pragma once

#include "storage/compress/CompressorFactory.h"
#include "tests/storage/StampedImage.h"
#include "tests/support/TempDir.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace imageset_test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

inline void PutI32(Bytes& b, std::size_t off, std::int32_t v) {
    for (int i = 0; i < 4; ++i) b[off + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
}

inline Bytes ReadBytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Compresses one chunk with the system's compressor of the type.
inline Bytes CompressChunk(int type, const std::uint8_t* data, std::size_t n) {
    CompressorPtr c(CompressorFactory(type));
    if (!c || c->Init(type == kCompressionBzip2 ? 9 : 5, 0) != 0) return {};
    Bytes out(n + n / 2 + 1024);
    c->SetInput(data, static_cast<std::uint32_t>(n));
    c->SetOutput(out.data(), static_cast<std::uint32_t>(out.size()));
    while (c->GetAvailIn() != 0)
        if (c->Run(false) < 0) return {};
    if (c->Run(true) < 0) return {};
    out.resize(out.size() - c->GetAvailOut());
    c->End();
    return out;
}

struct ImageSet {
    fs::path header;
    fs::path list;
    std::vector<fs::path> parts;
    std::vector<Bytes> storedChunks;  // as written, for tests that damage them
};

struct SetLayout {
    int type = kCompressionZlib;     // 1 bzip2, 2 zlib, 3 LZMA, anything else stored
    std::uint32_t sectorSize = 512;  // bytes per sector of the image
    std::int32_t headerSectorField = -1;  // -1: the sector size
    std::vector<std::int32_t> chunksPerPart;
    std::set<std::size_t> storeRaw;  // chunks written uncompressed whatever the type
    std::string name = "disk.img";
};

// Writes the set for `image` (a whole number of 256-sector chunks) into `folder`.
inline ImageSet MakeImageSet(const fs::path& folder, const Bytes& image, const SetLayout& layout) {
    ImageSet set;
    const std::size_t k = 256 * layout.sectorSize;
    const std::size_t total = image.size() / k;
    set.header = folder / layout.name;
    Bytes header(512 + 4 * total, 0);
    const char text[] = "test image set";
    std::copy(text, text + sizeof text, header.begin());
    PutI32(header, 256, layout.headerSectorField >= 0 ? layout.headerSectorField : static_cast<std::int32_t>(layout.sectorSize));
    PutI32(header, 260, layout.type);
    PutI32(header, 268, static_cast<std::int32_t>(layout.chunksPerPart.size()));
    PutI32(header, 272, static_cast<std::int32_t>(total));
    for (std::size_t p = 0; p < layout.chunksPerPart.size(); ++p) PutI32(header, 276 + 4 * p, layout.chunksPerPart[p]);

    std::string base = layout.name.substr(0, layout.name.rfind('.') + 1);
    std::string listText;
    std::size_t chunk = 0;
    for (std::size_t p = 0; p < layout.chunksPerPart.size(); ++p) {
        fs::path part = folder / (base + "part" + std::to_string(p) + ".qzi");
        Bytes bytes(512, 0xAB);  // the leading 512 bytes the reader skips
        for (std::int32_t i = 0; i < layout.chunksPerPart[p] && chunk < total; ++i, ++chunk) {
            const std::uint8_t* data = image.data() + chunk * k;
            bool compress = layout.type >= 1 && layout.type <= 3 && !layout.storeRaw.count(chunk);
            Bytes stored = compress ? CompressChunk(layout.type, data, k) : Bytes(data, data + k);
            bytes.insert(bytes.end(), stored.begin(), stored.end());
            PutI32(header, 512 + 4 * chunk, static_cast<std::int32_t>(bytes.size() - 512));
            set.storedChunks.push_back(std::move(stored));
        }
        qvtest::WriteFileBytes(part, bytes);
        set.parts.push_back(part);
        // Lists name parts by full paths, ending lines with CR LF.
        listText += "C:\\Images\\" + part.filename().string() + "\r\n";
    }
    qvtest::WriteFileBytes(set.header, header);
    set.list = folder / (base + "qzl");
    qvtest::WriteFileBytes(set.list, Bytes(listText.begin(), listText.end()));
    return set;
}

}  // namespace imageset_test
