/*
 * Keeps a second instance from running beside the first, using a non-blocking flock, and passes
 * later starts on to the running one through a local socket. CheckSingleInstance makes the
 * process-wide guard and calls Acquire: the winner listens on the socket, the loser sends a
 * request line that OnNewConnection answers with onActivate_. After the main dialog,
 * LetGoWhileDiskHoldsRead may leave a note and release the guard early; the next start reads that
 * note once it has the lock.
 */
#include "app/startup/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/ResourceManager.h"
#include "app/skin/QMTMessageBox.h"
#include "app/startup/WaitingInstance.h"
#include "platform/os/Log.h"
#include "platform/os/Paths.h"
#include "storage/DiskReader.h"

namespace {

constexpr const char* kActivateRequest = "activate\n";
constexpr int kConnectWaitMs = 2000;

}  // namespace

SingleInstanceGuard::SingleInstanceGuard(std::string name, std::function<void()> onActivate)
    : name_(std::move(name)), onActivate_(std::move(onActivate)) {}

SingleInstanceGuard::~SingleInstanceGuard() { Release(); }

void SingleInstanceGuard::Release() {
    // The server closes while the lock is still held, so closing it cannot remove the socket file
    // of a next instance.
    if (server_) server_->close();
    server_.reset();
    if (lockFd_ >= 0) ::close(lockFd_);  // closing drops the lock
    lockFd_ = -1;
}

std::string SingleInstanceGuard::WaitingNotePath() const { return LockFolder() + "/" + name_ + ".waiting"; }

std::string SingleInstanceGuard::LockFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Instances exclude each other only if they arrive at the same folder here.
    if (runtime && *runtime && std::filesystem::is_directory(runtime)) return runtime;
    return platform::StateDir().string();
}

int SingleInstanceGuard::Acquire() {
    // An flock belongs to the open file, so opening and locking again would collide with this
    // guard's own lock.
    if (lockFd_ >= 0) return 1;
    const std::string folder = LockFolder();
    platform::EnsureDirectory(folder);
    const std::string lockPath = folder + "/" + name_ + ".lock";
    const std::string socketPath = SocketPath();

    // O_CLOEXEC keeps started programs from inheriting the descriptor, and with it the lock,
    // beyond this process's end. The file may stay behind: the lock counts, not the file's
    // existence.
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        WriteLog("single instance: cannot open %s (errno %d), running unguarded\r\n", lockPath.c_str(), errno);
        return 1;
    }
    int rc;
    do rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // close may change errno, so it is saved first. Only EWOULDBLOCK means that another
        // instance holds the lock.
        const int err = errno;
        ::close(fd);
        if (err != EWOULDBLOCK) {
            WriteLog("single instance: cannot lock %s (errno %d), running unguarded\r\n", lockPath.c_str(), err);
            return 1;
        }
        return 0;
    }
    lockFd_ = fd;

    // Holding the lock, any socket file left by an instance that crashed is stale.
    QLocalServer::removeServer(QString::fromStdString(socketPath));
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(server_.get(), &QLocalServer::newConnection, this, [this] { OnNewConnection(); });
    // A failed listen keeps the lock: later starts are still turned away but cannot bring this
    // instance to the front.
    if (!server_->listen(QString::fromStdString(socketPath)))
        WriteLog("single instance: cannot listen on %s\r\n", socketPath.c_str());
    return 1;
}

std::string SingleInstanceGuard::SocketPath() const { return LockFolder() + "/" + name_; }

bool SingleInstanceGuard::ActivateRunningInstance() const {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(SocketPath()));
    if (!socket.waitForConnected(kConnectWaitMs)) {
        WriteLog("single instance: the running instance does not answer\r\n");
        return false;
    }
    socket.write(kActivateRequest);
    // True means only that the request was written; no reply is read. Connecting and writing may
    // each wait 2 seconds.
    const bool written = socket.waitForBytesWritten(kConnectWaitMs);
    socket.disconnectFromServer();
    return written;
}

void SingleInstanceGuard::OnNewConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        auto readRequests = [this, socket] {
            // Only a whole request line counts; anything else is dropped.
            while (socket->canReadLine()) {
                const QByteArray line = socket->readLine(64);
                if (line != kActivateRequest) continue;
                WriteLog("another instance was started: coming to the front\r\n");
                if (onActivate_) onActivate_();
            }
            // More than 64 bytes without a line end are no request, so the connection is dropped
            // before they pile up.
            if (socket->bytesAvailable() > 64) socket->abort();
        };
        // deleteLater waits for the event loop, so readRequests may still use the socket after
        // abort.
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QLocalSocket::readyRead, this, readRequests);
        // Bytes that came before readyRead was connected raise no new signal, so they are read at
        // once.
        readRequests();
    }
}

namespace {
// The process-wide guard; lives until the process ends, so the lock does.
SingleInstanceGuard* g_processGuard = nullptr;
}  // namespace

int CheckSingleInstance(std::function<void()> onActivate) {
    SingleInstanceGuard*& guard = g_processGuard;
    if (guard && guard->Holds()) return 1;
    // The callback is stored only when the guard is made; later calls reuse the guard and ignore
    // theirs.
    if (!guard) guard = new SingleInstanceGuard(kSingleInstanceName, std::move(onActivate));
    if (guard->Acquire() == 1) {
        // An instance closed earlier may still wait for a disk: said, and
        // this one runs.
        const std::string notePath = guard->WaitingNotePath();
        if (const auto note = ReadWaitingNote(notePath); note && NotedProcessRuns(*note)) {
            WriteLog("an instance closed earlier still waits for %s\r\n", note->disk.c_str());
            ShowMessageBox(nullptr, WaitingNoteText(*note).c_str(), nullptr, 0x40);
        } else if (note) {
            // The process that left the note has ended, so the note is out of date.
            std::remove(notePath.c_str());
        }
        return 1;
    }
    WriteLog("another instance runs\r\n");
    ShowMessageBox(nullptr, LoadLangString("AlreadyRun").c_str(), nullptr, 0x40);
    guard->ActivateRunningInstance();
    return 0;
}

bool LetGoWhileDiskHoldsRead() {
    if (!DiskReader::AnyReadInKernel()) return false;
    const std::vector<DiskReader::HeldDisk> held = DiskReader::DisksHoldingReads();
    // The read posted first is the one waited for longest.
    std::string disk = "?";
    // Starting from now, each older read replaces the last: with reads posted 5 and 30 seconds
    // ago, the second wins. An empty list leaves "?".
    auto since = std::chrono::steady_clock::now();
    for (const DiskReader::HeldDisk& h : held)
        if (h.since <= since) {
            disk = h.path;
            since = h.since;
        }
    // A steady clock carries no date, so the read's age is subtracted from the system time.
    const auto sinceOnClock =
        std::chrono::system_clock::now() -
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::steady_clock::now() - since);
    WriteLog("closed while %s holds a read: the single-instance lock is let go\r\n", disk.c_str());
    if (g_processGuard == nullptr || !g_processGuard->Holds()) return true;
    // The note is written before the lock goes, so the next instance finds it when it gets the
    // lock.
    WriteWaitingNote(g_processGuard->WaitingNotePath(), NoteOfThisProcess(disk, sinceOnClock));
    g_processGuard->Release();
    return true;
}

void ResetSingleInstanceForTests() {
    // Deleting the guard releases its lock, and the null pointer lets the next check make a new
    // one.
    delete g_processGuard;
    g_processGuard = nullptr;
}
