/*
 * Files records from the scan or import thread in the path, type and date trees and tells the tree
 * windows and the list what changed. InsertNode alters the model under lock_ and gathers notices
 * in batches, which Deliver hands to the windows once the lock is free. RemoveSource and Clear
 * also deal with notices still queued, since those may name nodes that are about to go.
 * CreateRoots has to run first: without a path root, InsertNode and RemoveSource do nothing.
 * Search and save go through the records below ResultRoots, not through the trees' file lists.
 */
#include "browser/model/CFileVirtualNodeManager.h"

#include <algorithm>
#include <boost/regex.hpp>
#include <chrono>
#include <deque>
#include <thread>

#include "browser/model/CFileSelCtrlConfig.h"
#include "browser/model/CheckStateCombiner.h"
#include "browser/model/RecordHelpers.h"
#include "browser/model/SharedTexts.h"
#include "browser/model/WildcardMatch.h"
#include "engine/CFileNode.h"
#include "engine/IFileProperties.h"
#include "engine/rsf/FileNodeTreeSection.h"
#include "platform/os/Log.h"
#include "platform/ui/UiThread.h"

namespace FileSelCtrl {
namespace {

// Counts bytes, stars included. A text of 258 bytes makes a pattern of 260, and the cut to 259
// takes off the closing star.
constexpr std::size_t kMaxPatternLength = 259;

// The message parameters carry bare pointers. The two NodeRefs share the same nodes, so these stay
// alive while the notice waits in a window's queue.
TreeNotice Notice(unsigned msg, CBindingNode* node, CBindingNode* parent) {
    return TreeNotice{msg, reinterpret_cast<platform::ui::WParam>(node), reinterpret_cast<platform::ui::LParam>(parent),
                      NodeRef::Share(node), NodeRef::Share(parent)};
}

// Here the first parameter is a flag and the node moves to the second. InsertLocked passes 0 for a
// type node's first file, RefreshNode passes 1 for a node that already has its item.
TreeNotice FlagNotice(unsigned msg, std::uintptr_t flag, CBindingNode* node) {
    return TreeNotice{msg, static_cast<platform::ui::WParam>(flag), reinterpret_cast<platform::ui::LParam>(node),
                      NodeRef::Share(node), {}};
}

// Visits parents before their children: a root holding A and B, with a1 in A, gives root, A, B,
// a1. When fn returns false the whole walk ends, not just that branch.
template <class Fn>
void WalkBreadthFirst(CFileNode* root, Fn fn) {
    std::deque<CFileNode*> work{root};
    while (!work.empty()) {
        CFileNode* record = work.front();
        work.pop_front();
        for (CFileNode* c = record->GetFirstChild(); c != nullptr; c = c->GetNextSibling()) work.push_back(c);
        if (!fn(record)) return;
    }
}

}  // namespace

CFileVirtualNodeManager& CFileVirtualNodeManager::GetInstance() {
    static CFileVirtualNodeManager manager;
    return manager;
}

CFileVirtualNodeManager::~CFileVirtualNodeManager() { ReleaseRoots(); }

void CFileVirtualNodeManager::CreateRoots() {
    // If the local time cannot be had, the date buckets are built as of 1601, the year Windows
    // file times count from.
    const auto now = platform::FileTimeToLocal(platform::NowFileTime());
    CreateRoots(CFileSelCtrlConfig::GetInstance().GetResourcePath() / "FileType.xml",
                now.value_or(platform::CivilTime{1601, 1, 1, 1}));
}

void CFileVirtualNodeManager::CreateRoots(const std::filesystem::path& fileTypeXml, const platform::CivilTime& now) {
    // Gives up the roots of an earlier call, so the model can be built again.
    ReleaseRoots();
    typeRoot_ = new CFileTypeNode(nullptr, CategoryCaption(0), 0, false, true, kCategoryRoot, kInsertLast);
    // Through this host the nodes ask for the filter and the current node, and pass on changes to
    // tree items and list rows.
    typeRoot_->SetHost(this);
    typeRoot_->BuildChildrenFrom(fileTypeXml);
    dateRoot_ = new CFileTimeNode(nullptr, DateRootCaption(), 0, false, kDateRoot, kInsertLast);
    dateRoot_->SetHost(this);
    dateRoot_->BuildChildrenAt(now);
    pathRoot_ = new CSystemRootNode("Root");
    pathRoot_->SetHost(this);
}

void CFileVirtualNodeManager::ReleaseRoots() {
    // current_ holds no reference, so it is emptied before the node it may point to is released.
    current_.store(nullptr);
    for (CBindingNode* root : {static_cast<CBindingNode*>(typeRoot_), static_cast<CBindingNode*>(dateRoot_),
                               static_cast<CBindingNode*>(pathRoot_)})
        if (root) root->Release();
    // With the pointers null, a second call, such as the destructor's after an explicit release,
    // does nothing.
    typeRoot_ = nullptr;
    dateRoot_ = nullptr;
    pathRoot_ = nullptr;
}

// --- Views ---

void CFileVirtualNodeManager::RegisterTreeWindow(ITreeWindow* window, int kind) {
    if (kind == kPathTree) pathTree_.store(window);
    else if (kind == kTypeTree) typeTree_.store(window);
}

void CFileVirtualNodeManager::SetCurrentTree(ITreeWindow* window) { shownTree_.store(window); }

void CFileVirtualNodeManager::SetCurrentNode(CBindingNode* node) {
    // Stored before the list is told, so a file added from now on already passes the test in
    // NotifyListIfCurrent. Showing a node also ends the search list.
    current_.store(node);
    searchListActive_.store(false);
    if (IListDataSink* list = list_.load()) list->ShowNode(node);
}

CBindingNode* CFileVirtualNodeManager::CurrentRoot() const {
    ITreeWindow* shown = shownTree_.load();
    if (shown == nullptr) return nullptr;
    switch (shown->GetTreeKind()) {
        case kTypeTree: return typeRoot_;
        case kPathTree: return pathRoot_;
        default: return nullptr;
    }
}

ITreeWindow* CFileVirtualNodeManager::TreeWindowOf(const CBindingNode* node) const {
    if (node == nullptr) return nullptr;
    switch (node->GetKind()) {
        case kTypeTree: return typeTree_.load();
        case kPathTree: return pathTree_.load();
        // Only the type and path trees have a window registered, so callers must expect null for
        // other kinds.
        default: return nullptr;
    }
}

void CFileVirtualNodeManager::RefreshTreeItemState(CBindingNode* node) {
    ITreeWindow* window = TreeWindowOf(node);
    // A node whose item the window has not made yet has no state on screen to refresh.
    if (window != nullptr && node->GetTreeItem() != nullptr) window->RefreshItemState(node);
}

void CFileVirtualNodeManager::RefreshCurrentCheck() {
    if (CBindingNode* node = current_.load()) node->RefreshCheckState();
}

void CFileVirtualNodeManager::RefreshCaptions() {
    if (dateRoot_) dateRoot_->RefreshCaptions();
    if (typeRoot_) typeRoot_->RefreshCaptions();
}

// Only sets a flag. The shown tree is left out unless all is set; NotifySelectionChanged does the
// recomputing later and clears the flag.
void CFileVirtualNodeManager::MarkTreesDirty(bool all) {
    ITreeWindow* shown = shownTree_.load();
    for (ITreeWindow* window : {pathTree_.load(), typeTree_.load()})
        if (window != nullptr && (all || window != shown)) window->needsRefresh.store(true);
}

void CFileVirtualNodeManager::SetSelectionSink(std::function<void(bool)> sink) {
    std::lock_guard lock(sinkMutex_);
    selectionSink_ = std::move(sink);
}

void CFileVirtualNodeManager::NotifySelectionChanged(bool recheck, bool anythingChecked) {
    // The sink is copied and then called without the mutex. A sink that sets another sink would
    // otherwise block on sinkMutex_, which is not re-entrant.
    std::function<void(bool)> sink;
    {
        std::lock_guard lock(sinkMutex_);
        sink = selectionSink_;
    }
    if (!sink) return;
    ITreeWindow* shown = shownTree_.load();
    if (recheck && shown != nullptr) {
        // Item states are recomputed only for a tree marked dirty while the search list is up.
        if (shown->needsRefresh.load() && searchListActive_.load()) {
            shown->RecomputeItemStates();
            shown->needsRefresh.store(false);
        }
        // The root's state replaces the caller's value, and a partly checked root counts as
        // checked. With no root for the shown tree the caller's value stands.
        if (CBindingNode* root = CurrentRoot()) anythingChecked = root->GetCheckState() != kNodeUnchecked;
    }
    sink(anythingChecked);
}

void CFileVirtualNodeManager::NotifyListIfCurrent(CBindingNode* row, CFileNode* record, CBindingNode* node) {
    // The null test is needed: while nothing is shown current_ is null too, and a null node would
    // pass as the current one.
    if (node == nullptr || node != current_.load()) return;
    // The list gets either the row or the record: a given row wins and the record is passed as
    // null.
    if (IListDataSink* list = list_.load()) list->AddRow(row, row ? nullptr : record);
}

bool CFileVirtualNodeManager::AcceptsRecord(CFileNode* record) { return filters_.Accept(record); }

void CFileVirtualNodeManager::ListUpdateRow(CBindingNode* row, int state) {
    if (IListDataSink* list = list_.load()) list->UpdateRow(row, state);
}

void CFileVirtualNodeManager::ListMarkAllRows(bool checked) {
    if (IListDataSink* list = list_.load()) list->MarkAllRows(checked);
}

// Returns after the window has handled the message, so callers may pass the address of a local or
// release a node right afterwards.
void CFileVirtualNodeManager::Send(ITreeWindow* window, unsigned msg, const void* wParam, const void* lParam) {
    if (window == nullptr) return;
    platform::ui::SendMessage(window, msg, reinterpret_cast<platform::ui::WParam>(wParam),
                              reinterpret_cast<platform::ui::LParam>(lParam));
}

void CFileVirtualNodeManager::Deliver(ITreeWindow* window, std::vector<TreeNotice>& batch) {
    if (window == nullptr || batch.empty()) return;
    // The notices travel in the window's own queue. The posted message only wakes the window, and
    // Append's result decides whether one is posted.
    if (window->notices.Append(batch)) platform::ui::PostMessage(window, kMsgTreeNotices);
}

// --- Model changes ---

void CFileVirtualNodeManager::AddFileSystemNode(CFileNode* root, IResultBrowser::NodeCallback callback, void* user,
                                                bool deep) {
    if (root == nullptr || pathRoot_ == nullptr) return;
    // A quick scan only registers its partition here. The records below it are not walked.
    if (!deep) {
        pathRoot_->AddSource(root);
        return;
    }
    // Only the first deep add of a run empties the model. The flag stays set until
    // ClearDeepAddFlag, so further partitions join the earlier ones, and it makes InsertLocked use
    // AddRecordDeep.
    if (deepAdd_.load() == 0) {
        Clear();
        ITreeWindow* shown = shownTree_.load();
        const bool pathShown = shown != nullptr && shown->GetTreeKind() == kPathTree;
        // Clear has just emptied current_. It is set directly and not by SetCurrentNode, so the
        // list is not asked to show the node; any shown tree but the path tree leads to the type
        // root.
        current_.store(pathShown ? static_cast<CBindingNode*>(pathRoot_) : typeRoot_);
        deepAdd_.store(1);
    }
    CBindingNode* parent = nullptr;
    // Node and parent each come with a reference for this method, given back once the window has
    // handled the message.
    if (CSystemDirectory* node = pathRoot_->AddLostPartition(root, &parent)) {
        Send(pathTree_.load(), kMsgTreeNodeAdded, node, parent);
        node->Release();
    }
    if (parent) parent->Release();
    LOG_RUN_TO("FileSelCtrl::CFileVirtualNodeManager::AddFileSystemNode", 1135);
    // Parents come first in this walk, so a directory can have its node before AddRecordDeep looks
    // it up for the records inside. The partition's own record is not inserted, as it has its node
    // already, but the callback sees it too. Records that InsertNode refuses are also reported,
    // and a callback returning false stops the rest.
    WalkBreadthFirst(root, [&](CFileNode* record) {
        if (record != root) InsertNode(record);
        return callback == nullptr || callback(record, user);
    });
    LOG_RUN_TO("FileSelCtrl::CFileVirtualNodeManager::AddFileSystemNode", 1164);
}

bool CFileVirtualNodeManager::InsertNode(CFileNode* record) {
    // The filter is asked before the lock is taken, so a refused record costs no wait.
    if (record == nullptr || pathRoot_ == nullptr || !AcceptsRecord(record)) return false;
    std::vector<TreeNotice> pathNotices, typeNotices;
    bool took = false;
    // The notices go out after the lock is released: a window is never
    // waited for while the model is locked.
    platform::ui::RunOffUiThread([&] {
        // The lock is not to be taken on the user-interface thread, hence the detour. The results
        // are captured by reference and read right after the call.
        std::lock_guard lock(lock_);
        took = InsertLocked(record, pathNotices, typeNotices);
    });
    Deliver(pathTree_.load(), pathNotices);
    Deliver(typeTree_.load(), typeNotices);
    return took;
}

// The nodes handed out by the trees carry a reference that is released here. The caller holds
// lock_, which also guards announcedTypeNodes_.
bool CFileVirtualNodeManager::InsertLocked(CFileNode* record, std::vector<TreeNotice>& pathNotices,
                                           std::vector<TreeNotice>& typeNotices) {
    bool took = false;
    CBindingNode* parent = nullptr;
    // In a deep add the partition is looked up among the root's child nodes; otherwise it has to
    // be a registered source.
    CBindingNode* node = deepAdd_.load() ? pathRoot_->AddRecordDeep(record, &parent)
                                         : pathRoot_->AddRecord(record, &parent);
    if (node != nullptr) {
        // The notice takes its own share of the node before the reference is dropped on the next
        // line.
        pathNotices.push_back(Notice(kMsgTreeNodeAdded, node, parent));
        node->Release();
        took = true;
    }
    if (parent != nullptr) {
        NotifyListIfCurrent(nullptr, record, parent);
        parent->Release();
        took = true;
    }

    std::vector<CBindingNode*> typeNodes;
    typeRoot_->AddRecordToCategories(record, typeNodes);
    // One record can bring several type nodes. If three files reach a node before its item is
    // made, the first enters it in the map and sends the notice; the other two find it there and
    // send none.
    for (CBindingNode* typeNode : typeNodes) {
        // A type node is announced once, on its first file, until its window
        // has made its item.
        if (typeNode->GetTreeItem() == nullptr &&
            announcedTypeNodes_.try_emplace(typeNode, NodeRef::Share(typeNode)).second)
            typeNotices.push_back(FlagNotice(kMsgTreeNodeChanged, 0, typeNode));
        NotifyListIfCurrent(nullptr, record, typeNode);
        typeNode->Release();
        took = true;
    }

    CBindingNode* bucket = nullptr;
    // The date tree produces no tree notice; only the list hears of the new file, and only if it
    // shows that bucket.
    dateRoot_->AddRecord(record, &bucket);
    if (bucket != nullptr) {
        NotifyListIfCurrent(nullptr, record, bucket);
        bucket->Release();
        took = true;
    }
    return took;
}

bool CFileVirtualNodeManager::RemoveSource(CFileNode* source) {
    if (pathRoot_ == nullptr) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Each tree handles what was queued before, so nothing queued names a node that goes.
    Send(pathTree_.load(), kMsgTreeFlush, nullptr, nullptr);
    // Sent, not posted, so both flushes are done before the model changes below.
    Send(typeTree_.load(), kMsgTreeFlush, nullptr, nullptr);
    if (IListDataSink* list = list_.load()) {
        list->Reset();
        // The source's records are deleted once this returns, without the
        // found nodes' lease: a thumbnail read of one of them ends first.
        platform::ui::RunOffUiThread([list] { list->WaitRecordsLetGo(); });
    }
    // Holds references to the nodes that go, so they outlive their removal until the path window
    // has handled the message below.
    std::vector<NodeRef> removed;
    platform::ui::RunOffUiThread([&] {
        std::lock_guard lock(lock_);
        // Has to come before RemoveSource, after which the root no longer has these children to
        // collect.
        pathRoot_->CollectSourceNodes(source, removed);
        pathRoot_->RemoveSource(source);
        typeRoot_->RemoveSourceFiles(source);
        dateRoot_->RemoveSourceFiles(source);
        // The flush above made every announced item: a type node that loses
        // its item now is announced again on its next file.
        announcedTypeNodes_.clear();
    });
    // The message carries the address of a local vector, so it must be sent and not posted. The
    // lock is already free here, so the window is not waited for while the model is locked.
    Send(pathTree_.load(), kMsgTreeSourceRemoved, &removed, nullptr);
    Send(typeTree_.load(), kMsgTreeSourceRemoved, nullptr, nullptr);
    return false;
}

void CFileVirtualNodeManager::Clear() {
    IListDataSink* list = list_.load();
    // The fill thread takes the lock and sends to the user-interface thread:
    // never wait for it while holding the lock.
    if (list != nullptr) list->CancelFillAndWait();
    platform::ui::RunOffUiThread([&] {
        std::lock_guard lock(lock_);
        if (pathRoot_) pathRoot_->Clear();
        if (typeRoot_) typeRoot_->Clear();
        if (dateRoot_) dateRoot_->Clear();
        current_.store(nullptr);
        // Folder filters go with the model and have to be added again afterwards, also after the
        // Clear made by the first deep add.
        filters_.Clear();
        announcedTypeNodes_.clear();
    });
    // Notices not yet handled name nodes of the emptied trees.
    for (ITreeWindow* window : {pathTree_.load(), typeTree_.load()}) {
        if (window == nullptr) continue;
        // Queued notices are dropped before the items are reset, so the window does not act on
        // them afterwards.
        window->notices.Discard();
        window->ResetItems();
    }
    if (list != nullptr) list->Reset();
}

void CFileVirtualNodeManager::SetBusy(bool busy) {
    IListDataSink* list = list_.load();
    if (busy) {
        if (list) list->SuspendThumbnails(true);
        // Picks a root only if nothing is current, so a node chosen earlier stays. With no tree
        // shown the type root is taken.
        if (current_.load() == nullptr) {
            ITreeWindow* shown = shownTree_.load();
            const int kind = shown ? shown->GetTreeKind() : kTypeTree;
            SetCurrentNode(kind == kPathTree   ? static_cast<CBindingNode*>(pathRoot_)
                           : kind == kDateTree ? static_cast<CBindingNode*>(dateRoot_)
                                               : static_cast<CBindingNode*>(typeRoot_));
        }
        return;
    }
    CBindingNode* current = current_.load();
    // Refill the list with what arrived meanwhile; a path node's list follows live.
    if (current != nullptr && current->GetKind() != kPathTree) SetCurrentNode(current);
    // Thumbnails stay suspended until the refill above has been started.
    if (list) list->SuspendThumbnails(false);
    std::function<void(bool)> sink;
    {
        std::lock_guard lock(sinkMutex_);
        sink = selectionSink_;
    }
    if (sink && pathRoot_) {
        // States are brought up to date before the sink hears of them. The path root decides here,
        // whichever tree is shown.
        UpdateCheckStates();
        sink(pathRoot_->GetCheckState() != kNodeUnchecked);
    }
}

void CFileVirtualNodeManager::RefreshNode(CFileNode* record) {
    if (pathRoot_ == nullptr) return;
    std::vector<TreeNotice> notices;
    platform::ui::RunOffUiThread([&] {
        std::lock_guard lock(lock_);
        CDirectoryNode* node = pathRoot_->FindNode(record);
        // The notice is made under the lock and shares the node, which thus stays alive until the
        // window has handled it.
        if (node != nullptr && node->GetTreeItem() != nullptr) notices.push_back(FlagNotice(kMsgTreeNodeChanged, 1, node));
    });
    Deliver(pathTree_.load(), notices);
}

void CFileVirtualNodeManager::SetRootCaption(const char* text) {
    if (pathRoot_ == nullptr) return;
    // Null gives an empty caption. The root guards its caption with the node data lock, so lock_
    // is not taken here.
    pathRoot_->SetCaption(text ? text : "");
    if (ITreeWindow* window = pathTree_.load())
        platform::ui::PostMessage(window, kMsgTreeNodeChanged, 0, reinterpret_cast<platform::ui::LParam>(pathRoot_));
}

void CFileVirtualNodeManager::UpdateCheckStates() {
    if (pathRoot_) pathRoot_->RecomputeCheckStates();
}

void CFileVirtualNodeManager::AddFolderFilter(const char* path) {
    if (path != nullptr) filters_.AddFilter(path);
}

bool CFileVirtualNodeManager::IsAnythingChecked() const {
    // Asks only the shown tree, so the answer is false when that tree has no root in CurrentRoot.
    CBindingNode* root = CurrentRoot();
    return root != nullptr && root->GetCheckState() != kNodeUnchecked;
}

std::vector<CFileNode*> CFileVirtualNodeManager::ResultRoots() const {
    if (pathRoot_ == nullptr) return {};
    std::vector<CFileNode*> roots = pathRoot_->GetSourceRecords();
    // A single registered source is enough to leave the lost partitions out.
    if (!roots.empty()) return roots;
    for (const NodeRef& child : pathRoot_->GetChildNodes())
        if (child->GetRecord()) roots.push_back(child->GetRecord());
    return roots;
}

std::optional<std::string> CFileVirtualNodeManager::SearchPattern(const std::string& text) {
    // "Report" becomes "*report*"; an empty text becomes "**".
    std::string pattern = "*" + LowerAscii(text) + "*";
    if (pattern.size() > kMaxPatternLength) pattern.resize(kMaxPatternLength);
    // Refuses backslash (written as \x5c), slash, colon, quote, angle brackets and bar. Star and
    // question mark pass and act as wildcards, so "a?c" searches for "*a?c*". The test sees the
    // pattern after the cut.
    static const boost::regex valid("^[^\\x5c/:\"<>|]+$");
    if (!boost::regex_match(pattern, valid)) return std::nullopt;
    return pattern;
}

bool CFileVirtualNodeManager::SearchByName(const std::string& text) {
    IListDataSink* list = list_.load();
    // Lets NotifySelectionChanged know that the shown tree may need its item states recomputed.
    searchListActive_.store(true);
    if (list) list->BeginSearch();
    const std::vector<CFileNode*> roots = ResultRoots();
    // A refused pattern skips the walk, but BeginSearch and EndSearch still run, which leaves a
    // search without hits.
    if (const auto pattern = SearchPattern(text)) {
        for (CFileNode* root : roots) {
            WalkBreadthFirst(root, [&](CFileNode* record) {
                // Directories are no hits themselves, but the walk has already queued their
                // children.
                if (IsDirectoryRecord(record) || record->GetProperties() == nullptr) return true;
                const char* name = record->GetProperties()->GetName();
                // Both sides are lowered by the same function, and a missing name is matched as an
                // empty one.
                if (filters_.Accept(record) && WildcardMatch(*pattern, LowerAscii(name ? name : "")) && list)
                    list->AddSearchHit(record);
                return true;
            });
        }
    }
    if (list) list->EndSearch();
    return true;
}

bool CFileVirtualNodeManager::SaveToScanResult(IRSData* file, IDIRBuildCallback* progress) {
    if (file == nullptr || progress == nullptr) return false;
    // Lost partitions are saved only when no quick scan source is registered, as ResultRoots
    // returns one kind or the other.
    return SaveFileNodeTrees(ResultRoots(), *file, progress);
}

bool CFileVirtualNodeManager::LoadFromScanResult(IRSData* file, IDIRBuildCallback* progress,
                                                 std::vector<CFileNode*>& out) {
    // The loaded records go to out; this method does not file them in the trees.
    if (file == nullptr || progress == nullptr) return false;
    return LoadFileNodeTrees(*file, progress, out);
}

}  // namespace FileSelCtrl
