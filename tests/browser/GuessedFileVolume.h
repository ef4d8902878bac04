// Found files whose bytes a preview reads: a small PNG as Qt writes it, and
// a volume of one deleted file whose place its records guess or state.
#pragma once

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/engine/writer/WriterTestSupport.h"

namespace browsertest {

inline std::vector<std::uint8_t> MadePng(int width, int height, QColor fill) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(fill);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {bytes.begin(), bytes.end()};
}

// One deleted file in clusters of one 512-byte sector from the disk's
// start, its bytes from sector 10 on.
struct GuessedFileVolume {
    template <class Bytes>
    GuessedFileVolume(const std::string& name, const Bytes& bytes, bool guessed) : disk(64 * 512) {
        std::copy(bytes.begin(), bytes.end(), disk.begin() + 10 * 512);
        auto made = writer_test::FakeFile::Make(name, static_cast<std::int64_t>(bytes.size()));
        made->runs = {{10, static_cast<std::int64_t>((bytes.size() + 511) / 512)}};
        made->state = kStateDeleted;
        ClusterDoubt doubt;
        doubt.guessed = guessed;
        made->SetClusterDoubt(doubt);
        file = made.get();
        volume.Add(volume.root(), made, kChecked, &record);
    }

    std::vector<std::uint8_t> disk;
    writer_test::TreeMaker volume{"Volume", 0, 1};
    writer_test::FakeFile* file = nullptr;
    CFileNode* record = nullptr;
};

}  // namespace browsertest
