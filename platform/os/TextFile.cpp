/*
 * Loads a whole file as UTF-8 and stores UTF-8 text in a chosen encoding. Passing the encoding
 * that ReadTextFile returned on to WriteTextFile keeps a file's form across an edit. Writing
 * prepares all bytes in memory first, and the target changes only at the final rename.
 */
#include "platform/os/TextFile.h"

#include "platform/os/Paths.h"
#include "platform/os/Text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace platform {
namespace fs = std::filesystem;

namespace {

// RAII for a descriptor opened here.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() { if (fd >= 0) ::close(fd); }
    // A copy would close the same descriptor twice.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// write may accept fewer bytes than asked, so this goes on from where it stopped and retries when
// a signal interrupts it.
bool WriteAll(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

}  // namespace

std::optional<TextFileContent> ReadTextFile(const fs::path& file) {
    Fd f(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (f.fd < 0) return std::nullopt;
    struct stat st{};
    // Checks the opened descriptor rather than the path, so the test and the reads concern the
    // same file. A folder can be opened read-only and has to be turned away here.
    if (fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::string raw;
    char buf[65536];
    for (;;) {
        ssize_t r = ::read(f.fd, buf, sizeof buf);
        if (r < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (r == 0) break;
        raw.append(buf, static_cast<std::size_t>(r));
    }
    TextFileContent out;
    if (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xFF && static_cast<unsigned char>(raw[1]) == 0xFE) {
        out.encoding = TextEncoding::Utf16LeBom;
        out.text = Utf16ToUtf8(Utf16LeBytesToText(raw.data() + 2, raw.size() - 2));
    } else if (raw.size() >= 3 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        out.encoding = TextEncoding::Utf8Bom;
        out.text = raw.substr(3);
    } else {
        // Without a BOM the bytes are passed on as UTF-8 unchecked, and the encoding keeps its
        // default.
        out.text = std::move(raw);
    }
    return out;
}

bool WriteTextFile(const fs::path& file, std::string_view text, TextEncoding encoding) {
    fs::path target = file;
    std::error_code ec;
    // Write through a symbolic link to the file it names, not over the link.
    if (fs::symlink_status(target, ec).type() == fs::file_type::symlink) {
        target = fs::weakly_canonical(target, ec);
        if (ec) return false;
    }
    fs::path dir = target.parent_path();
    if (!dir.empty() && !EnsureDirectory(dir)) return false;

    std::string bytes;
    switch (encoding) {
    case TextEncoding::Utf8: bytes.assign(text); break;
    case TextEncoding::Utf8Bom: bytes = "\xEF\xBB\xBF"; bytes.append(text); break;
    case TextEncoding::Utf16LeBom: {
        std::u16string wide = Utf8ToUtf16(text);
        bytes.reserve(2 + wide.size() * 2);
        bytes += "\xFF\xFE";
        for (char16_t c : wide) {
            // Low byte first, matching the BOM: U+20AC is stored as AC 20.
            bytes.push_back(static_cast<char>(c & 0xFF));
            bytes.push_back(static_cast<char>(c >> 8));
        }
        break;
    }
    }

    mode_t mode = 0644;
    struct stat st{};
    // The mask drops the file type bits and keeps the permissions with the set-id and sticky bits.
    if (stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;

    // The temporary file sits beside the target because rename cannot cross file systems. For
    // "conf/a.ini" the template is "conf/.a.ini.XXXXXX".
    std::string tmpl = (dir.empty() ? fs::path(".") : dir).string() + "/." + target.filename().string() + ".XXXXXX";
    // mkostemp writes the chosen name over the X's, so it needs a writable, zero-terminated
    // buffer.
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int raw = mkostemp(name.data(), O_CLOEXEC);
    if (raw < 0) return false;
    bool ok;
    {
        // The inner scope closes the descriptor before the rename. The mode is set explicitly
        // because mkostemp creates files private to their owner.
        Fd tmp(raw);
        ok = fchmod(tmp.fd, mode) == 0 && WriteAll(tmp.fd, bytes.data(), bytes.size());
    }
    if (ok) ok = ::rename(name.data(), target.c_str()) == 0;
    if (!ok) ::unlink(name.data());
    return ok;
}

}  // namespace platform
