/*
 * Holds each node with its kind while there is a target, then replays them to it in order.
 */
#include "engine/builder/MarkedHandOver.h"

AddNodeResult MarkedHandOver::AddNode(FileNodePtr node, TreeKind kind, int* error) {
    if (error) *error = 0;
    if (!node) return {};
    if (!target_) return AddNodeResult::Refused(std::move(node));
    kept_.emplace_back(std::move(node), kind);
    return AddNodeResult::Taken();
}

void MarkedHandOver::HandOn() {
    std::vector<std::pair<FileNodePtr, TreeKind>> kept = std::move(kept_);
    kept_.clear();
    for (auto& [node, kind] : kept) {
        int error = 0;
        // No null test is needed: AddNode keeps nothing without a target.
        target_->AddNode(std::move(node), kind, &error);  // a refused node comes back and goes
    }
}
