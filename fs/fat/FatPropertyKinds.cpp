/*
 * Ties the two property kinds to their factories and to one shared initialiser that turns fresh
 * properties into a named folder.
 */
#include "fs/fat/FatPropertyKinds.h"

#include "engine/PropertyKinds.h"
#include "fs/fat/CExFatFileProperties.h"
#include "fs/fat/CFATFileProperties.h"

namespace {
// Properties outside the FAT family fail the cast and stay untouched; 0x10 is the FAT directory
// attribute.
void InitFolder(IFileProperties& properties, const char* name) {
    if (auto* p = dynamic_cast<CFatFamilyProperties*>(&properties)) {
        p->SetName(name);
        p->SetAttributes(0x10);
    }
}
}  // namespace

void RegisterFatPropertyKinds() {
    RegisterPropertyKind(
        kPropertyKindFat, [] { return static_cast<IFileProperties*>(CreateFATFileProperties()); }, InitFolder);
    RegisterPropertyKind(
        kPropertyKindExFat, [] { return static_cast<IFileProperties*>(CreateExFatFileProperties()); }, InitFolder);
}
