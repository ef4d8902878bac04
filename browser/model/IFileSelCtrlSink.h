// What the result browser asks of the page that hosts it: it reports check
// changes and the closing of its search tab, borrows the scanned device for
// previews, holds its scan still while a preview is open and hands over
// single files to recover. The results page is one.
#pragma once

class CFileNode;
class IStorageDevice;

class IFileSelCtrlSink {
public:
    // The check states changed; anyChecked when at least one file is checked.
    virtual void OnSelectionChanged(bool anyChecked) = 0;
    virtual void OnSearchClosed() = 0;
    // The device of the scan's first target, also stored in `device`; null without one.
    virtual IStorageDevice* GetScanDevice(IStorageDevice*& device) = 0;
    // Recovers that one file record; 0 on success.
    virtual int RecoverFile(CFileNode* node) = 0;
    // A preview holds a running scan paused while it is open (pause true)
    // and lets it go on afterwards; a scan the user paused stays paused.
    virtual void PauseScanForPreview(bool /*pause*/) {}
    // True while a scan is held paused for a preview.
    virtual bool IsScanPausedForPreview() const { return false; }

protected:
    ~IFileSelCtrlSink() = default;
};
