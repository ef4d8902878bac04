/*
 * Creates a uniquely named temporary directory and deletes it with its contents on destruction;
 * where creation fails the path stays empty and nothing is removed.
 */
#include "tests/browser/ModelTestSupport.h"

#include <cstdlib>
#include <vector>

namespace browsertest {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qvbrowser-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) != nullptr) path = buffer.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
}

}  // namespace browsertest
