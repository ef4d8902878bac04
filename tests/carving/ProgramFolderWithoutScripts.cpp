// The carving tests run with a program folder of their own, holding no
// signature scripts, so that the user signatures of the build folder (copied
// beside the program) do not join the registries the tests count. Tests of
// the scripts point the program folder elsewhere and put this one back.
#include <gtest/gtest.h>

#include <memory>

#include "platform/os/Paths.h"
#include "tests/support/TempDir.h"

namespace {

class ProgramFolderWithoutScripts final : public ::testing::Environment {
public:
    void SetUp() override {
        folder_ = std::make_unique<qvtest::TempDir>("qvprogram");
        platform::SetProgramDirForTests(folder_->path());
    }
    void TearDown() override {
        platform::SetProgramDirForTests({});
        folder_.reset();
    }

private:
    std::unique_ptr<qvtest::TempDir> folder_;
};

[[maybe_unused]] ::testing::Environment* const kProgramFolder =
    ::testing::AddGlobalTestEnvironment(new ProgramFolderWithoutScripts);

}  // namespace
