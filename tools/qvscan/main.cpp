// qvscan: reads disks the way the program does, for tests and diagnosis.
// Not part of the product. Honours QUARVELTON_DISK_IMAGES, and
// QUARVELTON_ASK_AGAIN_MS: the pauses in milliseconds ("1000,2000") after
// which a disk that stopped answering is asked again ("" : given up at once),
// and QUARVELTON_SLOW_READ_MS: how long a failing read takes before its
// sector counts as slow (read at most twice in all); it never ends a wait.
#include "storage/CDiskDevice.h"
#include "storage/DiskReader.h"
#include "tools/qvscan/Commands.h"
#include "tools/qvscan/HeldReadNotice.h"
#include "tools/qvscan/InterruptStop.h"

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

void TakeSlowRead() {
    const char* text = std::getenv("QUARVELTON_SLOW_READ_MS");
    if (!text) return;
    char* end = nullptr;
    const long long ms = std::strtoll(text, &end, 10);
    if (end != text && ms >= 0) CDiskDevice::SetSlowReadForNewDisks(std::chrono::milliseconds(ms));
}

// A read the kernel still holds (a drive that neither answers nor fails
// it) may never come back: the tool ends without waiting for it, as a
// check at exit (a sanitizer's leak check stops every thread) would.
int End(int status) {
    if (DiskReader::AnyReadInKernel()) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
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
    TakeSlowRead();
    const std::string name = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    for (const auto& c : qvscan::AllCommands()) {
        if (name != c.name) continue;
        // A read the disk holds long is said on the error output while the
        // command waits for it.
        int status = 0;
        {
            const qvscan::HeldReadNotice notice(name, stderr);
            status = c.run(args);
        }
        return End(qvscan::StoppedStatus(status));
    }
    std::fprintf(stderr, "qvscan: unknown command '%s'\n", name.c_str());
    return Usage();
}
