/*
 * Asks modal questions with stock Qt dialogs and decides which Prompts object answers them.
 * Callers go through GetPrompts, which reads two atomic pointers and falls back to a built-in
 * object when both are null. The pointers are borrowed, so an installed object must outlive its
 * installation and every reference callers still hold.
 */
#include "platform/ui/Prompts.h"

#include <QFileDialog>
#include <QPushButton>
#include <QMessageBox>
#include <atomic>

#include "platform/ui/Messages.h"

namespace platform::ui {
namespace {

std::atomic<Prompts*> g_default{nullptr};
std::atomic<Prompts*> g_override{nullptr};

// Qt's file dialogs return an empty string on cancel; turning that into nullopt here means no
// caller receives an empty path as a choice.
std::optional<std::string> Chosen(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

}  // namespace

int QtPrompts::MessageBox(QWidget* owner, const std::string& text, const std::string& caption, int flags) {
    QMessageBox box(owner);
    box.setText(QString::fromStdString(text));
    box.setWindowTitle(QString::fromStdString(caption));
    QAbstractButton* yes = nullptr;
    if (flags & MB_YESNO) {
        yes = box.addButton(QMessageBox::Yes);
        box.addButton(QMessageBox::No);
    } else {
        yes = box.addButton(QMessageBox::Ok);
        if (flags & MB_OKCANCEL) box.addButton(QMessageBox::Cancel);
    }
    box.exec();
    // Yes and OK both give IDOK and any other outcome gives IDCANCEL, so a caller passing MB_YESNO
    // compares with IDOK too.
    return box.clickedButton() == yes ? IDOK : IDCANCEL;
}

std::optional<std::string> QtPrompts::OpenFileName(QWidget* owner, const std::string& title,
                                                   const std::string& filter) {
    return Chosen(QFileDialog::getOpenFileName(owner, QString::fromStdString(title), QString(),
                                               QString::fromStdString(filter)));
}

std::optional<std::string> QtPrompts::SaveFileName(QWidget* owner, const std::string& title,
                                                   const std::string& suggested, const std::string& filter) {
    return Chosen(QFileDialog::getSaveFileName(owner, QString::fromStdString(title),
                                               QString::fromStdString(suggested), QString::fromStdString(filter)));
}

std::optional<std::string> QtPrompts::ChooseFolder(QWidget* owner, const std::string& title,
                                                   const std::string& start) {
    return Chosen(
        QFileDialog::getExistingDirectory(owner, QString::fromStdString(title), QString::fromStdString(start)));
}

Prompts& GetPrompts() {
    // Built on the first call, which the language makes thread-safe, and then shared by all
    // callers.
    static QtPrompts plain;
    if (Prompts* p = g_override.load()) return *p;
    if (Prompts* p = g_default.load()) return *p;
    return plain;
}

void SetDefaultPrompts(Prompts* prompts) { g_default.store(prompts); }
void SetPromptsOverride(Prompts* prompts) { g_override.store(prompts); }

}  // namespace platform::ui
