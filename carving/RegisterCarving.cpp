/*
 * Fills the RAW descriptor with the carving's makers and gathers the carving functions a scan
 * calls through its context. The two registrations keep separate once-flags, so neither brings the
 * other about, and repeated calls change nothing. MakeCarvingServices keeps no state and builds a
 * new set on each call.
 */
#include "carving/RegisterCarving.h"

#include <memory>
#include <mutex>

#include "carving/check/CheckContent.h"
#include "carving/registry/StartSignatureCheck.h"
#include "carving/search/CRAWSearchController.h"
#include "carving/tree/CLostFileTree.h"
#include "carving/tree/CRAWFileProperties.h"
#include "carving/types/RawTypeNameMap.h"
#include "engine/search/IFileSystemSearchController.h"
#include "storage/volumes/FileSystemTable.h"

void RegisterCarving() {
    static std::once_flag once;
    // Should the lambda throw, the flag stays unset and the next call tries again.
    std::call_once(once, [] {
        FileSystemTable::Fill(FsType::kRaw, [](FileSystemMakers& s) {
            s.createProperties = []() -> FilePropertiesRef { return CreateRAWFileProperties(); };
            s.initFolder = [](IFileProperties& properties, const char* name) {
                // The cast gives null for properties of another class, which are then left as they
                // are.
                if (auto* raw = dynamic_cast<CRAWFileProperties*>(&properties)) {
                    raw->SetNameText(name ? name : "");
                    raw->SetAttributes(kAttrFolder);
                }
            };
        });
        // The recovery checks the bytes it writes of files whose place is guessed.
        SetRecoveryContentCheck(MakeCarvingServices().contentCheck);
    });
}

CarvingServices MakeCarvingServices() {
    CarvingServices services;
    // The cast names the one overload meant, the one taking a view and an int.
    services.startSignature = static_cast<StartSignature (*)(SectorView, int)>(&StartSignatureOf);
    services.contentCheck = &CheckContent;
    services.makeCarvedFileTree = &AddCarvedFiles;
    services.typeIdFromName = {&RawTypeNameMap::TypeIdFromNameW, &RawTypeNameMap::TypeIdFromNameA};
    return services;
}

void RegisterSignatureSearch() {
    static std::once_flag once;
    std::call_once(once, [] {
        FileSystemTable::Fill(FsType::kRaw, [](FileSystemMakers& s) {
            // Each call makes a new controller, owned by whoever receives the pointer.
            s.deepSearch = [] { return std::unique_ptr<ICompleteFileSystemSearchController>(CreateRAWSearchController()); };
        });
    });
}
