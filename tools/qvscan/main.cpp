// qvscan: reads disks the way the program does, for tests and diagnosis.
// Not part of the product. Honours QUARVELTON_DISK_IMAGES, and
// QUARVELTON_ASK_AGAIN_MS: the pauses in milliseconds ("1000,2000") after
// which a disk that stopped answering is asked again ("" : given up at once).
#include "storage/CDiskDevice.h"
#include "tools/qvscan/Commands.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void TakeAskAgainPauses() {
    const char* list = std::getenv("QUARVELTON_ASK_AGAIN_MS");
    if (!list) return;
    CDiskDevice::Pauses pauses;
    for (const char* p = list; *p;) {
        char* end = nullptr;
        const long long ms = std::strtoll(p, &end, 10);
        if (end == p || ms < 0) break;
        pauses.emplace_back(ms);
        p = *end == ',' ? end + 1 : end;
    }
    CDiskDevice::SetAskAgainPausesForNewDisks(std::move(pauses));
}

int Usage() {
    std::fprintf(stderr, "usage: qvscan COMMAND [ARGS]\n");
    for (const auto& c : qvscan::AllCommands()) std::fprintf(stderr, "  %s %s\n      %s\n", c.name, c.usage, c.help);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    TakeAskAgainPauses();
    const std::string name = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    for (const auto& c : qvscan::AllCommands())
        if (name == c.name) return c.run(args);
    std::fprintf(stderr, "qvscan: unknown command '%s'\n", name.c_str());
    return Usage();
}
