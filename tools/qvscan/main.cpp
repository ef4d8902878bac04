// qvscan: reads disks the way the program does, for tests and diagnosis.
// Not part of the product. Honours QUARVELTON_DISK_IMAGES.
#include "tools/qvscan/Commands.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: qvscan COMMAND [ARGS]\n");
    for (const auto& c : qvscan::AllCommands()) std::fprintf(stderr, "  %s %s\n      %s\n", c.name, c.usage, c.help);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string name = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    for (const auto& c : qvscan::AllCommands())
        if (name == c.name) return c.run(args);
    std::fprintf(stderr, "qvscan: unknown command '%s'\n", name.c_str());
    return Usage();
}
