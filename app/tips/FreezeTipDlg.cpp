/*
 * Runs a waiting tip from one timer, which both turns the animation and polls the caller's flag.
 * The caller sets the public fields before the dialog is initialised, because OnInitDialog reads
 * the text fields once to fix text, size and rectangles. Each tick then either ends the dialog
 * with IDOK or moves to the next frame, which paintEvent draws.
 */
#include "app/tips/FreezeTipDlg.h"

#include <QPainter>
#include <algorithm>

#include "app/ResourceManager.h"
#include "platform/os/CheckedFormat.h"
#include "platform/os/Log.h"
#include "platform/ui/Canvas.h"

using namespace platform::ui;

namespace {
constexpr int kTimerId = 1;
constexpr int kFontHeight = 17;
constexpr int kFontWeight = 500;
}  // namespace

FreezeTipDlg::FreezeTipDlg(QWidget* parent) : Dialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool FreezeTipDlg::OnInitDialog() {
    resize(450, 110);
    WriteLog("FreezeTipDlg::OnInitDialog %s\r\n", formatKey.c_str());
    SetTimer(kTimerId, kTimerMs);
    // The default value 0 counts as an argument too, so a caller without a number has to set -1.
    if (formatValue != -1) {
        textRect_ = {73, 25, 440, 100};
        animationRect_ = {8, 15, 73, 80};
        // The format text comes from a language file: checked against its argument.
        text_ = platform::FormatChecked(LoadLangString(formatKey.c_str()), formatValue);
    } else {
        textRect_ = {75, 25, 440, 50};
        animationRect_ = {8, 2, 73, 67};
        text_ = !customText.empty() ? customText : LoadLangString("Wait4Search");
        const QFont font = ResourceManager::GetInstance()->GetFont(kFontHeight, kFontWeight, 0);
        const Rect measured = Canvas::MeasureText(font, text_, textRect_, DT_SINGLELINE | DT_CALCRECT);
        // The window grows with a long text but keeps a least width: a text ending at 400 gives
        // 430, one ending at 200 gives 330.
        resize(std::max(measured.right, 300) + 30, 70);
    }
    return true;
}

void FreezeTipDlg::OnTimer(int id) {
    if (id != kTimerId) return;
    // The flag must outlive the dialog, since it is read through the pointer at each tick.
    if (busyFlag && busyFlag->load() == 0) {
        WriteLog("FreezeTipDlg: no longer busy\r\n");
        // Stopped before the end, so that no later tick ends the dialog a second time.
        KillTimer(kTimerId);
        EndDialog(IDOK);
        return;
    }
    // Frames run from 0 to 35, so the pictures used are 441 to 476.
    frame_ = frame_ + 1 >= kFrameCount ? 0 : frame_ + 1;
    update();
}

void FreezeTipDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Canvas dc(painter);
    const Rect client{0, 0, width(), height()};
    dc.FillRect(client, Rgb(255, 255, 255));
    dc.FrameRect(client, Rgb(0, 0, 0));
    dc.SelectFont(ResourceManager::GetInstance()->GetFont(kFontHeight, kFontWeight, 0));
    dc.SetTextColor(Rgb(0, 0, 0));
    Rect text = textRect_;
    dc.DrawText(text_, text, DT_WORDBREAK);
    ResourceManager::DrawImage(&dc,
                               ResourceManager::GetInstance()->LoadResourceImage(kFirstFrameBitmap + frame_, kResourceBitmap),
                               animationRect_.left, animationRect_.top, animationRect_.right, animationRect_.bottom, 0);
}

void FreezeTipDlg::keyPressEvent(QKeyEvent* event) {
    // Only the end of the work closes this tip.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Accepted and kept from Dialog, so these keys do nothing here.
        event->accept();
        return;
    }
    Dialog::keyPressEvent(event);
}
