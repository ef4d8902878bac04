// The note the results page keeps under its progress strip while it shows
// the results of a scan that met unreadable areas of the disk or whose
// folders did not read: the same words as the box at the scan's end, wrapped
// to the page's width, on a warning tint. Hidden while there is nothing to
// tell.
#pragma once

#include <QLabel>

#include "engine/search/UnreadFolders.h"
#include "storage/IStorageDevice.h"

namespace UiCtrl {

class DamageNoteBar : public QLabel {
public:
    explicit DamageNoteBar(QWidget* parent);

    // Shows the note for what the scan met; no damage and no folder that
    // did not read hide it.
    void SetDamage(const ReadDamage& damage, const UnreadFolders& folders = {});
    // The words again in the language now in use.
    void Retranslate();
    // The height the note needs at that width; 0 while hidden.
    int HeightFor(int width) const;
    const ReadDamage& Damage() const { return damage_; }

private:
    ReadDamage damage_;
    UnreadFolders folders_;
};

}  // namespace UiCtrl
