/*
 * Runs the four registrations in a fixed order under one flag; a concurrent caller waits until
 * they are done.
 */
#include "carving/RegisterFileSystems.h"

#include <mutex>

#include "carving/RegisterCarving.h"
#include "fs/fat/FatFileSystems.h"
#include "fs/ntfs/NtfsFileSystem.h"

void RegisterFileSystems() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterNtfsFileSystem();
        RegisterFatFileSystems();
        RegisterCarving();
        RegisterSignatureSearch();
    });
}
