// The single-instance guard: an flock on a lock file named after the
// instance name, in $XDG_RUNTIME_DIR (else the state folder), held for the
// life of the guard, plus a local socket of the same name in the same folder
// through which a later instance asks the running one to come to the front.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>


class QLocalServer;

inline constexpr const char* kSingleInstanceName = "Quarvelton_Mutex_410000_KELMARSTO";

class SingleInstanceGuard : public QObject {
public:
    // `onActivate` runs on this object's thread when a later instance asks
    // this one to come to the front.
    explicit SingleInstanceGuard(std::string name = kSingleInstanceName, std::function<void()> onActivate = {});
    ~SingleInstanceGuard() override;
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    // 1 when no other instance holds the lock (this guard now holds it and
    // listens), also when the lock file cannot be made at all (the program
    // then runs unprotected); 0 when another instance holds it.
    int Acquire();
    // Asks the instance holding the lock to come to the front. False when it
    // does not answer.
    bool ActivateRunningInstance() const;
    bool Holds() const { return lockFd_ >= 0; }
    // Lets go of the lock and the socket (as the guard's end does).
    void Release();
    // The file in which an instance closed while a disk holds its read
    // notes which disk and since when (see WaitingInstance.h).
    std::string WaitingNotePath() const;
    // The folder of the lock file and the socket.
    static std::string LockFolder();

private:
    void OnNewConnection();
    std::string SocketPath() const;

    std::string name_;
    std::function<void()> onActivate_;
    int lockFd_ = -1;  // open and locked while this guard is the instance
    std::unique_ptr<QLocalServer> server_;
};

// The process-wide guard of start-up: 1 when this process is the only
// instance (also on every later call once it is); 0 after the text of
// "AlreadyRun" was shown and the running instance asked to come to the front.
int CheckSingleInstance(std::function<void()> onActivate);
// Lets go of the process-wide guard (tests start instances one after another).
void ResetSingleInstanceForTests();
// After the main dialog: when a disk still holds a read of this process (it
// cannot end before the disk answers), notes which disk and since when and
// lets go of the process-wide guard, so the next start runs. Whether one did.
bool LetGoWhileDiskHoldsRead();
