#include "maps/map_tree.h"

#include <algorithm>
#include <limits>
#include <set>

namespace vorlune {

TMapNode::~TMapNode() {
    std::vector<std::unique_ptr<TMapNode>> pending = std::move(FChildren);
    while (!pending.empty()) {
        std::unique_ptr<TMapNode> node = std::move(pending.back());
        pending.pop_back();
        for (auto& child : node->FChildren) pending.push_back(std::move(child));
        node->FChildren.clear();
        // `node` dies here with no children, so no destructor recurses.
    }
}

int TMapNode::Index() const {
    const auto& siblings = FParent ? FParent->FChildren : FTree->Roots();
    for (size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].get() == this) return static_cast<int>(i);
    }
    return -1;
}

bool TMapNode::IsAncestorOf(const TMapNode* other) const {
    for (const TMapNode* p = other ? other->FParent : nullptr; p; p = p->FParent) {
        if (p == this) return true;
    }
    return false;
}

TMapTree::~TMapTree() = default;

std::int32_t TMapTree::NextFreeMapNo() const {
    if (FMaxMapNo < std::numeric_limits<std::int32_t>::max()) return FMaxMapNo + 1;
    // Only a hand-edited map file gets the counter to the top; hand out the
    // lowest positive number no map has instead of overflowing.
    std::set<std::int32_t> used;
    ForEach([&](TMapNode* n) { used.insert(n->Data.MapNo); });
    std::int32_t candidate = 1;
    for (std::int32_t no : used) {
        if (no < candidate) continue;
        if (no != candidate) break;
        ++candidate;
    }
    return candidate;
}

TMapNode* TMapTree::AddZoomPrm(TMapNode* parent, const std::string& title, const TZoomPrm& prm) {
    auto node = std::unique_ptr<TMapNode>(new TMapNode());
    node->Data = prm;
    if (prm.MapNo < 0) {
        node->Data.MapNo = NextFreeMapNo();
        FMaxMapNo = std::max(FMaxMapNo, node->Data.MapNo);
    } else if (prm.MapNo > FMaxMapNo) {
        FMaxMapNo = prm.MapNo;
    }
    node->Text = title;
    node->FTree = this;
    node->FParent = parent;
    node->FLevel = parent ? parent->FLevel + 1 : 0;
    TMapNode* raw = node.get();
    (parent ? parent->FChildren : FRoots).push_back(std::move(node));
    if (FObserver) FObserver->NodeAdded(raw);
    if (parent) Expand(parent);
    return raw;
}

void TMapTree::Delete(TMapNode* node) {
    if (!node) return;
    if (FObserver) FObserver->NodeAboutToBeDeleted(node);
    auto& siblings = node->FParent ? node->FParent->FChildren : FRoots;
    auto it = std::find_if(siblings.begin(), siblings.end(), [&](const auto& p) { return p.get() == node; });
    if (it != siblings.end()) siblings.erase(it);
}

void TMapTree::Clear() {
    while (!FRoots.empty()) Delete(FRoots.back().get());
}

std::size_t TMapTree::Count() const {
    std::size_t n = 0;
    ForEach([&](TMapNode*) { ++n; });
    return n;
}

void TMapTree::Expand(TMapNode* node) {
    if (!node || node->Expanded) return;
    node->Expanded = true;
    if (FObserver) FObserver->NodeExpanded(node);
}

void TMapTree::ExpandAll() {
    ForEach([&](TMapNode* n) {
        if (!n->FChildren.empty()) Expand(n);
    });
}

void TMapTree::ForEach(const std::function<void(TMapNode*)>& visit) const {
    std::vector<TMapNode*> stack;
    for (auto it = FRoots.rbegin(); it != FRoots.rend(); ++it) stack.push_back(it->get());
    while (!stack.empty()) {
        TMapNode* node = stack.back();
        stack.pop_back();
        visit(node);
        for (auto it = node->FChildren.rbegin(); it != node->FChildren.rend(); ++it) stack.push_back(it->get());
    }
}

}  // namespace vorlune
