// Gives the descriptors of some property kinds test makers for the life of
// the object, and puts back what they had afterwards.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "storage/volumes/FileSystemTable.h"

class ScopedPropertyKinds {
public:
    ScopedPropertyKinds(std::initializer_list<int> kinds, std::function<platform::RefPtr<IFileProperties>(int kind)> make,
                        FolderPropertiesInit initFolder) {
        for (int kind : kinds) {
            const auto d = FileSystemTable::FindByPropertyKind(kind);
            if (!d) continue;
            const FileSystemTypeCode code = d->types.front().code;
            creators_.push_back(std::make_unique<ScopedFileSystemMaker<PropertyCreator>>(
                code, &FileSystemMakers::createProperties, [make, kind] { return make(kind); }));
            folders_.push_back(std::make_unique<ScopedFileSystemMaker<FolderPropertiesInit>>(
                code, &FileSystemMakers::initFolder, initFolder));
        }
    }

private:
    std::vector<std::unique_ptr<ScopedFileSystemMaker<PropertyCreator>>> creators_;
    std::vector<std::unique_ptr<ScopedFileSystemMaker<FolderPropertiesInit>>> folders_;
};
