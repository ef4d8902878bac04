/*
 * Creates a uniquely named folder, deletes its whole tree on destruction, and reads or writes
 * whole files in binary mode, reporting failure through empty results or false.
 */
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

namespace qvtest {

namespace fs = std::filesystem;

TempDir::TempDir(std::string_view tag) {
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / (std::string(tag) + "-XXXXXX")).string();
    // mkdtemp overwrites the six X's inside `pattern` itself, so path_ is taken from it only after
    // the call succeeds.
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!path_.empty()) fs::remove_all(path_, ec);
}

fs::path TempDir::Write(std::string_view name, std::string_view text) const {
    // `name` must be relative: joining an absolute path would discard path_.
    const fs::path file = path_ / name;
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    WriteFileText(file, text);
    return file;
}

std::vector<std::uint8_t> ReadFileBytes(const fs::path& file) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    std::ifstream in(file, std::ios::binary);
    if (ec || !in) return {};
    std::vector<std::uint8_t> bytes(size);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    // Cuts the buffer to what was really read, should the file have shrunk since its size was
    // taken.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// Reads to the end without asking the size, so it also works on /proc files, which report size 0.
std::string ReadFileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFileBytes(const fs::path& file, std::span<const std::uint8_t> bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool WriteFileText(const fs::path& file, std::string_view text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return static_cast<bool>(out);
}

}  // namespace qvtest
