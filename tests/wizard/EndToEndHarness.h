// The whole program in-process for end-to-end tests: an NTFS disk image with
// deleted files made by the test, the program's own enumeration serving that
// image as the only disk (QUARVELTON_DISK_IMAGES), the real controllers, and
// the main dialog driven by clicks on its items. Also the browser's path tree
// read back as "folder/name" texts.
#pragma once

#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/common/ProgramClosing.h"
#include "app/enum/EnumCollectPartition.h"
#include "app/scan/RecoveryGraph.h"
#include "app/settings/Settings.h"
#include "carving/RegisterFileSystems.h"
#include "browser/model/CFileVirtualNodeManager.h"
#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "engine/ScanSettings.h"
#include "engine/controller/IRecoveryController.h"
#include "engine/search/IFileSystemSearchController.h"
#include "platform/os/Event.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/PumpingWait.h"
#include "tests/fs/ntfs/NtfsTestVolume.h"
#include "tests/wizard/WizardTestSupport.h"
#include "wizard/main/CQMTUIDlg.h"
#include "platform/ui/UiThread.h"

namespace e2e {

namespace fs = std::filesystem;

struct NtfsImage {
    fs::path path;
    std::vector<std::string> kept;     // file names still in use
    std::vector<std::string> deleted;  // file names whose records are marked free
    std::string skipReason;            // set when the image could not be made
};

// A 24 MiB NTFS volume labelled `label` with the files copied in by ntfscp;
// the `deleted` ones then lose the in-use flag of their MFT record, as a
// deletion leaves them. Written to `dir`/ntfs.img.
inline NtfsImage MakeNtfsImage(const fs::path& dir, const std::string& label, const std::vector<std::string>& kept,
                               const std::vector<std::string>& deleted) {
    NtfsImage out;
    out.path = dir / "ntfs.img";
    out.kept = kept;
    out.deleted = deleted;
    std::vector<std::string> all = kept;
    all.insert(all.end(), deleted.begin(), deleted.end());
    qvtest::VolumeRecipe recipe{24u << 20, {"mkntfs", "-F", "-q", "-f", "-s", "512", "-c", "4096", "-L", label}};
    recipe.fillName = "e2e ntfs:";
    for (const std::string& name : all) recipe.fillName += " " + name;
    recipe.fill = [&all](const fs::path& image, const fs::path& work) -> std::string {
        for (std::size_t i = 0; i < all.size(); ++i) {
            const fs::path source = work / ("source-" + all[i]);
            // Non-resident contents of a few clusters, different per file.
            qvtest::WriteFileText(source, std::string(9000 + 1000 * i, static_cast<char>('a' + i % 26)));
            if (!qvtest::RunTool({"ntfscp", image.string(), source.string(), all[i]}).Ok()) return "ntfscp failed";
        }
        return {};
    };
    const qvtest::MadeImage& made = qvtest::Volume(recipe);
    if (!made.Ok()) {
        out.skipReason = made.skipReason;
        return out;
    }
    ntfstest::ByteVec image = qvtest::ReadFileBytes(made.path);
    const ntfstest::Volume volume(image);
    if (!volume.ok) {
        out.skipReason = "the made volume does not load";
        return out;
    }
    for (const std::string& name : deleted) {
        const std::int64_t record = volume.FindRecord(std::u16string(name.begin(), name.end()));
        if (record < 0) {
            out.skipReason = "record of " + name + " not found";
            return out;
        }
        const std::size_t flags = static_cast<std::size_t>(volume.SectorOf(record)) * 512 + 22;
        image[flags] &= static_cast<std::uint8_t>(~1u);
    }
    qvtest::WriteFileBytes(out.path, image);
    return out;
}

// Every file below the browser's path tree as "<folders>/<name>": the tree's
// nodes are the folders (captions joined by "/"), and a folder's files are
// the non-folder children of the found record it stands for (for the root,
// of the scanned volumes' root records). The walk holds the model lock, so it
// runs off the user-interface thread.
inline std::vector<std::string> PathTreeFiles() {
    std::vector<std::string> out;
    FileSelCtrl::CFileVirtualNodeManager& manager = FileSelCtrl::CFileVirtualNodeManager::GetInstance();
    platform::ui::RunOffUiThread([&] {
        std::lock_guard lock(manager.Lock());
        std::function<void(FileSelCtrl::CBindingNode*, const std::string&)> walk =
            [&](FileSelCtrl::CBindingNode* node, const std::string& path) {
                std::vector<CFileNode*> files;
                node->CollectFiles(files);
                // The root stands for the scanned volumes' own root folders.
                std::vector<CFileNode*> folders = node->GetSourceRecords();
                if (CFileNode* record = node->GetRecord()) folders.push_back(record);
                for (CFileNode* folder : folders)
                    for (CFileNode* child = folder->GetFirstChild(); child != nullptr; child = child->GetNextSibling())
                        files.push_back(child);
                for (CFileNode* file : files) {
                    const IFileProperties* props = file != nullptr ? file->GetProperties() : nullptr;
                    const char* name = props != nullptr ? props->GetName() : nullptr;
                    if (name != nullptr && !props->IsFolder()) out.push_back(path + "/" + name);
                }
                for (const auto& child : node->GetChildNodes())
                    walk(child.get(), path.empty() ? child->GetCaption() : path + "/" + child->GetCaption());
            };
        if (manager.PathRoot() != nullptr) walk(manager.PathRoot(), "");
    });
    return out;
}

inline bool AnyEndsWith(const std::vector<std::string>& paths, const std::string& name) {
    for (const auto& p : paths)
        if (p.size() >= name.size() + 1 && p.compare(p.size() - name.size() - 1, std::string::npos, "/" + name) == 0)
            return true;
    return false;
}

// The main dialog over the program's enumeration of `diskImages` and a scan
// driver with the engine's controllers.
class WizardSession {
public:
    explicit WizardSession(const std::string& diskImages) {
        setenv("QUARVELTON_DISK_IMAGES", diskImages.c_str(), 1);
        RegisterFileSystems();
        EnumCollectPartition* enumeration = EnumCollectPartition::GetInstance();
        enumeration->WaitEnumerationDone(30000);
        enumeration->StartEnumThread();  // the images, not what an earlier test saw
        ScanDriverOptions options;
        options.createController = [](int mode) { return CreateRecoveryController(mode, ScanSettings::Instance().rawSearch != 0); };
        options.filterFile = QV_SOURCE_DIR "/FileFilter.xml";
        options.shortScanPauseMs = 0;
        options.reportUsage = [](int, std::int64_t) {};
        options.prepareScan = [this] {
            ScanSettings::Instance().PrepareForScan(settings::ConfigFilePath());
            startGate.Wait(30000);
        };
        graph_ = std::make_unique<RecoveryGraph>(std::move(options));
        dialog_ = std::make_unique<UiCtrl::CQMTUIDlg>(graph_.get());
        dialog_->Initialise();
        dialog_->show();
        wiztest::Deliver();
    }
    ~WizardSession() {
        startGate.Set();
        dialog_.reset();
        graph_->SetClosing(false);
        ProgramClosing() = false;
        unsetenv("QUARVELTON_DISK_IMAGES");
    }

    // Reset it to hold each scan on its thread before it reads anything
    // (a screenshot of the running strip, say); set it to let the scan go.
    platform::Event startGate{true, true};

    UiCtrl::CQMTUIDlg& Dialog() { return *dialog_; }
    RecoveryGraph& Graph() { return *graph_; }

    // Clicks an item of the step bar and waits until the dialog shows `expected`.
    bool ClickStep(UiCtrl::UiItem* item, QWidget* expected) {
        if (item == nullptr) return false;
        dialog_->StepBar().repaint();  // the bar shows its step's items when it paints
        wiztest::Click(&dialog_->StepBar(), wiztest::Centre(item->GetRect()));
        return platform::ui::WaitWhilePumping([&] { return dialog_->CurrentPage() == expected; }, 10000);
    }
    bool ClickNext() { return ClickStep(dialog_->StepBar().NextItem(), &dialog_->LocationPage()); }
    bool ClickScan() { return ClickStep(dialog_->StepBar().ScanItem(), &dialog_->ResultsPage()); }

    // Waits until the location page has read the machine.
    bool WaitLocationReady() {
        const bool ready = platform::ui::WaitWhilePumping(
            [&] { return EnumCollectPartition::GetInstance()->IsEnumerationDone() && !dialog_->LocationPage().IsPolling(); },
            30000);
        wiztest::Deliver();
        return ready;
    }

    // Clicks the first tile (of either group) whose title contains `text`.
    UiCtrl::VolumeItem* ClickTile(const std::string& text) {
        for (UiCtrl::SelHardDiskWnd* group : {&dialog_->LocationPage().HardDiskGroup(), &dialog_->LocationPage().LostGroup()}) {
            auto* list = group->List();
            for (int row = 0; list != nullptr && list->Tile(row) != nullptr; ++row) {
                UiCtrl::VolumeItem* tile = list->Tile(row);
                if (tile->Title().find(text) == std::string::npos) continue;
                wiztest::Click(list, wiztest::Centre(tile->GetRect()));
                return dialog_->LocationPage().SelectedTile() == tile ? tile : nullptr;
            }
        }
        return nullptr;
    }

    // The scan, and whatever the page started at its end, have ended.
    bool WaitScanEnd(int timeoutMs = 60000) {
        const auto ended = [&] {
            UiCtrl::RecoveryProgressWnd& strip = dialog_->ResultsPage().Strip();
            return !strip.IsRunning() && !strip.HasClock() && !graph_->IsScanRunning();
        };
        for (int pass = 0; pass < 2; ++pass) {
            if (!platform::ui::WaitWhilePumping(ended, timeoutMs)) return false;
            wiztest::Deliver();
        }
        return ended();
    }

private:
    std::unique_ptr<RecoveryGraph> graph_;
    std::unique_ptr<UiCtrl::CQMTUIDlg> dialog_;
};

}  // namespace e2e
