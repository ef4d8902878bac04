// The commands of qvscan, the developer tool for tests, benchmarks and
// diagnosis: one row per command; later commands add a row and a file.
#pragma once

#include <span>
#include <string>

namespace qvscan {

using Args = std::span<const std::string>;  // the command's arguments, its name excluded

struct Command {
    const char* name;
    const char* usage;  // arguments, for the help text
    const char* help;
    int (*run)(Args args);
};

std::span<const Command> AllCommands();

// The command's usage line on the error output, as the help gives it: every
// option the command takes.
void PrintUsage(const char* command);

int RunDisks(Args args);
int RunRead(Args args);
int RunPartitions(Args args);
int RunQuick(Args args);
int RunDeep(Args args);

}  // namespace qvscan
