// Runs the user signature script parser over arbitrary bytes: a script that
// loads keeps its limits (a name of 1 to 16 characters, patterns of at most
// 16 bytes at offsets up to 496, zeros behind each pattern), and matching it
// against a sector made of the same bytes stays inside the sector.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "carving/analysers/scripts/CCustomHeader.h"
#include "carving/analysers/scripts/CScriptProcess.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CCustomHeader header;
    const int loaded = header.LoadText(text);

    CScriptProcess script;
    script.OpenText(text);
    if (script.Validate() == 0 && loaded) std::abort();
    for (std::size_t n = 0; n < script.LineCount(); ++n) {
        std::string line;
        if (!script.GetLine(n, line)) std::abort();
        for (std::string_view name : {"EXTNAME", "OFFSET", "TYPE", "VALUE", "FILESIZE"})
            if (CScriptProcess::GetValue(line, name).size() > line.size()) std::abort();
    }
    if (!loaded) return 0;

    const std::string& name = header.GetName();
    if (name.empty() || name.size() > CScriptProcess::kMaxExtName) std::abort();
    for (const FileSignRecord& r : header.Records()) {
        if (r.offset > CScriptProcess::kMaxOffset || r.length > CScriptProcess::kMaxPattern) std::abort();
        for (std::size_t i = r.length; i < r.bytes.size(); ++i)
            if (r.bytes[i] != 0) std::abort();
    }
    std::vector<std::uint8_t> sector(data, data + std::min<std::size_t>(size, 512));
    sector.resize(512, 0);
    header.Match(SectorView(sector));
    header.Match(SectorView(sector).first(100));
    return 0;
}
