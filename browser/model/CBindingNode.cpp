/*
 * Carries check-state changes up the tree: a node takes its new state, refreshes its image and has
 * its parent recompute from its own content. The climb stops at the first node whose value stays
 * the same.
 */
#include "browser/model/CBindingNode.h"

namespace FileSelCtrl {

void CBindingNode::SetCheckState(int state, bool recompute, bool propagateUp) {
    const int value = recompute ? ComputeCheckState() : state;
    if (value == GetCheckState()) return;
    StoreCheckState(value);
    RefreshImage();
    if (propagateUp && parent_ != nullptr) parent_->SetCheckState(state, true, true);
}

void CBindingNode::ApplyCheckState(int state, bool /*down*/, bool up) {
    if (up && parent_ != nullptr) parent_->RefreshCheckState();
    if (IsCurrent(this)) ListMarkAll(state != 1);
}

void CBindingNode::RefreshCheckState() {
    const int value = ComputeCheckState();
    if (value == GetCheckState()) return;
    if (parent_ != nullptr && IsCurrent(parent_)) ListUpdateRow(value);
    // Passes false for up because this method climbs to the parent itself below.
    ApplyCheckState(value, false, false);
    RefreshImage();
    if (parent_ != nullptr) parent_->RefreshCheckState();
}

}  // namespace FileSelCtrl
