#include "storage/IStorageDevice.h"

#include "storage/CSimulateStorageDevice.h"

IStorageDevice::~IStorageDevice() = default;

IStorageDevice* IStorageDevice::Get512ByteSectorView() {
    if (GetSectorSize() == 512) return this;
    // Several threads (scan, writer, previews) may ask at once; make one view.
    std::call_once(m_viewOnce, [this] { m_view512 = std::make_unique<CSimulateStorageDevice>(this); });
    return m_view512.get();
}
