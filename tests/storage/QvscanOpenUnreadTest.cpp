// `qvscan quick` on a disk whose start does not read: what it could not read
// at its open is said so, never taken for a disk without partitions or
// without a file system; a Ctrl-C while the opening waits on the disk says
// only that it was stopped. `qvscan deep` on a disk none of whose reads
// answer says that it did not answer from its first read on.
#include "tests/support/FailingReads.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tool.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

#if defined(QVSCAN_PATH) && defined(QV_FAILING_READS_LIB)

namespace fs = std::filesystem;

TEST(QvscanOpenUnread, ATargetWhoseStartDidNotReadIsSaidNotReadAtItsOpen) {
    struct Case {
        const char* name;
        std::vector<std::string> args;  // after "COMMAND IMAGE"
        std::vector<std::string> env;   // the drive's failure
        int status;
        std::vector<std::string> said;     // on the error output
        std::vector<std::string> notSaid;  // nor this
        const char* command = "quick";
    };
    const std::string allFail = "QV_FAILING_SECTORS=0-131071";
    const Case cases[] = {
        {"a partition, its table's sector bad",
         {"--partition", "0"},
         {"QV_FAILING_SECTORS=0"},
         1,
         {"could not be read at its open", "partition table, did not read"},
         {"has no partition", "its partition table names"}},
        {"the whole disk, its first sector bad",
         {},
         {"QV_FAILING_SECTORS=0"},
         1,
         {"could not be read at its open", "(qvscan deep "},
         {"no file system a quick scan reads"}},
        {"a partition, every read failing",
         {"--partition", "0"},
         {allFail},
         1,
         {"could not be read at its open", "stopped answering"},
         {"has no partition"}},
        {"a partition, Ctrl-C in a pause of the table's read",
         {"--partition", "0"},
         {"QV_FAILING_SECTORS=0", "QV_FAILING_DIES=1", "QV_FAILING_INTERRUPT_IN_PAUSE=1",
          "QUARVELTON_ASK_AGAIN_MS=60000,60000"},
         130,
         {"stopped while the target was being opened"},
         {"has no partition", "could not be read"}},
        // The deep scan of a disk dead from its first read: nothing had read,
        // so nothing failed "again", and the disk at its path (the same
        // image) is not blamed for what nothing could compare.
        {"deep, every read failing",
         {},
         {allFail},
         1,
         {"did not answer from its first read on", "nothing was read from it"},
         {"where they had read before", "cannot be told to be the one scanned", "not the one scanned"},
         "deep"},
    };
    qvtest::TempDir dir("qvopenunread");
    const fs::path image = dir / "disk.img";
    {
        const int fd = ::open(image.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, 64 << 20), 0);
        ::close(fd);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> argv = {QVSCAN_PATH, c.command, image.string()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        qvtest::ToolInput input;
        input.env = qvtest::FailingReadsEnv(QV_FAILING_READS_LIB, image, "999999999", dir / "failed-reads");
        std::erase_if(input.env, [&](const std::string& entry) {
            const std::string name = entry.substr(0, entry.find('=') + 1);
            for (const std::string& e : c.env)
                if (e.starts_with(name)) return true;
            return false;
        });
        input.env.insert(input.env.end(), c.env.begin(), c.env.end());
        const qvtest::ToolRun run = qvtest::RunTool(argv, input);
        // The deep scan says it in its listing's note too.
        const std::string said = run.err + run.out;
        EXPECT_EQ(run.exitCode, c.status) << said;
        for (const std::string& words : c.said) EXPECT_NE(said.find(words), std::string::npos) << said;
        for (const std::string& words : c.notSaid) EXPECT_EQ(said.find(words), std::string::npos) << said;
    }
}

#endif

}  // namespace
