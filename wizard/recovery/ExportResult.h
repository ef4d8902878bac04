// The small modal dialog that closes a recovery: the outcome in its title
// (and, when files could not be written, how many), the folder that received
// the files as a link, and that folder opened in the desktop's file manager as
// soon as a successful recovery's dialog opens. Files written but not whole
// turn the tick into a warning: the dialog says how many came back whole and
// names every damaged file in a scrolling list, the box made taller for it.
// A recovery that ended early (a cancel, a disk that stopped answering) says
// why, how many files it wrote before and names in that list every file it
// did not write; a title too long for its line is wrapped.
// A folder path too long for the link is cut there; its tip shows it whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/skin/HomeBaseDialog.h"
#include "engine/content/ContentCheck.h"

class QListWidget;
class RecoveryGraph;

class ExportResult : public HomeBaseDialog {
public:
    static constexpr int kLabel = 300;
    static constexpr int kLink = 301;
    static constexpr int kPicture = 305;
    static constexpr int kOk = 502;
    static constexpr int kUsageLinkClicked = 8708;
    // Pictures of the outcome: whole, some files not whole, failed.
    static constexpr int kPictureWhole = 294;
    static constexpr int kPictureDamaged = 295;
    static constexpr int kPictureFailed = 293;

    // Null graph: the program's scan driver (its last export folder is the
    // fallback target).
    explicit ExportResult(QWidget* parent = nullptr, RecoveryGraph* graph = nullptr);

    void SetTarget(const std::string& target) { target_ = target; }
    void SetSuccess(int success) { success_ = success; }
    // Files that could not be written, of how many; shown when not successful.
    void SetFailedFiles(std::int64_t failed, std::int64_t total) {
        failedFiles_ = failed;
        totalFiles_ = total;
    }
    // Files written that are not whole: each name with its sectors that did
    // not read (written as zeros) and its bytes not on the disk.
    struct DamagedFile {
        std::string name;
        std::int64_t unreadableSectors = 0;
        std::int64_t missingBytes = 0;
        // Its place is guessed and its bytes do not check: what the check said.
        bool contentBroken = false;
        ContentCheckResult content;
        // Not read: the disk stopped answering (zeros, never found unreadable).
        std::int64_t notReadSectors = 0;
    };
    void SetDamagedFiles(std::vector<DamagedFile> files) { damaged_ = std::move(files); }
    // Files written whose place is guessed and whose bytes no check could
    // settle, by their names: counted apart, never among the whole.
    void SetNotCheckedFiles(std::vector<std::string> names) { notChecked_ = std::move(names); }
    // The files the recovery wrote, whole or not.
    void SetWrittenFiles(std::int64_t written) { writtenFiles_ = written; }
    // The files not written because the recovery ended early, each by its
    // place in its found tree.
    void SetNotWrittenFiles(std::vector<std::string> files) { notWritten_ = std::move(files); }
    // Why it ended early: the user cancelled (the title says how many files
    // were not written), the disk stopped answering (said under the title).
    void SetCancelled(bool cancelled) { cancelled_ = cancelled; }
    void SetDiskStopped(bool stopped) { diskStopped_ = stopped; }
    // Of a disk that stopped answering: it held a read the user gave up
    // (nothing failed).
    void SetHeldReadGivenUp(bool givenUp) { heldReadGivenUp_ = givenUp; }
    // Said with the disk's silence: the disk that answered at its path when
    // it was opened again is another one (`untold`: one that cannot be told
    // from another), and was not read.
    void SetOtherDiskAtPath(bool other, bool untold = false) {
        otherDiskAtPath_ = other;
        untoldDiskAtPath_ = other && untold;
    }

    const std::string& Target() const { return target_; }
    // The title text drawn for the outcome.
    std::string TitleText() const;
    // How many of the written files came back whole and how many not;
    // empty when all are whole.
    std::string WholeText() const;
    // Why the recovery ended early when the title does not say it; else
    // empty.
    std::string ReasonText() const;
    // One line per damaged file: its name and what it lacks; then one per
    // file not written.
    std::vector<std::string> DamageLines() const;
    // The picture shown for the outcome (kPicture...).
    int OutcomePicture() const;
    // Where the title is drawn: wrapped over as many lines as it needs.
    Rect TitleRect() const { return titleRect_; }
    // The list that names the damaged files and those not written; null
    // when there are none.
    QListWidget* DamageList() const { return list_; }
    // The tip at a point of the client area: the whole folder path over its
    // label and link while they are shown; else empty.
    std::string ToolTipAt(int clientX, int clientY) const;

protected:
    bool OnInitDialog() override;
    bool OnCommand(WParam wParam, LParam lParam) override;
    bool event(QEvent* e) override;
    int DrawBackground(Canvas& dc) override;
    int DrawTexts(Canvas& dc) override;

private:
    // Whether the title is laid out with room to wrap and what follows it:
    // a recovery that did not succeed, damaged files, files not written, why
    // the recovery ended, or a title longer than its line.
    bool HasDetails() const;
    // Whether the folder label and link are shown: something was written.
    bool ShowsFolder() const;
    // Places the title, the reason, the whole count and the list of damaged
    // files under it, and moves what follows down by the room they take.
    void LayOutDamage();
    // Moves the folder label and link and the button down to start at `y`,
    // and the box with them.
    void MoveBelow(int y);

    RecoveryGraph* graph_;
    std::string target_;
    int success_ = 1;
    std::int64_t failedFiles_ = 0;
    std::int64_t totalFiles_ = 0;
    std::vector<DamagedFile> damaged_;
    std::vector<std::string> notChecked_;
    std::int64_t writtenFiles_ = 0;
    std::vector<std::string> notWritten_;
    bool cancelled_ = false;
    bool diskStopped_ = false;
    bool otherDiskAtPath_ = false;
    bool untoldDiskAtPath_ = false;
    bool heldReadGivenUp_ = false;
    QListWidget* list_ = nullptr;  // a child of the dialog
    Rect titleRect_{68, 68, 450, 88};
    Rect wholeRect_{};
    Rect reasonRect_{};
};
