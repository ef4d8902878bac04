/*
 * Keeps the last damage and unread folders it was given, so the note can be built again from them
 * when the language changes. New data and a new language both end in the same method, which sets
 * font, words and visibility together.
 */
#include "wizard/results/DamageNoteBar.h"

#include "app/ResourceManager.h"
#include "wizard/results/UnreadableAreaText.h"

namespace UiCtrl {

namespace {

constexpr int kPadding = 6;

}  // namespace

DamageNoteBar::DamageNoteBar(QWidget* parent) : QLabel(parent) {
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setMargin(kPadding);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(0xFF, 0xF1, 0xD6));
    colours.setColor(QPalette::WindowText, QColor(0x7A, 0x3E, 0x00));
    setPalette(colours);
    hide();
}

void DamageNoteBar::SetDamage(const ReadDamage& damage, const UnreadFolders& folders) {
    damage_ = damage;
    folders_ = folders;
    Retranslate();
}

void DamageNoteBar::Retranslate() {
    setFont(ResourceManager::GetInstance()->GetFont(14, 400, 0));
    const std::string text = FormatUnreadableAreas(damage_, folders_);
    setText(QString::fromStdString(text));
    setVisible(!text.empty());
}

int DamageNoteBar::HeightFor(int width) const {
    // Asks for the text, not the visibility: a note on a page not yet shown still gets its height.
    if (text().isEmpty() || width <= 0) return 0;
    return heightForWidth(width);
}

}  // namespace UiCtrl
