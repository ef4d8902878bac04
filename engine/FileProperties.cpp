#include "engine/IFileProperties.h"

#include "engine/CRSException.h"
#include "engine/PropertyKinds.h"
#include "engine/RSStreamIO.h"

int SaveFileProperties(const IFileProperties& properties, IRSData& stream) {
    WriteStreamInt32(properties.GetFileSystemKind(), stream);
    return properties.Save(stream);
}

FilePropertiesRef LoadFileProperties(IRSData& stream) {
    const std::int32_t kind = ReadStreamInt32(stream);
    FilePropertiesRef properties = CreateFileProperties(kind);
    if (!properties) return nullptr;
    properties->Load(stream);  // a CRSException releases the object on its way out
    return properties;
}
