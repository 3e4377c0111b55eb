#include "maps/map_tree.h"

#include <algorithm>
#include <iterator>
#include <limits>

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
    // lowest positive number never used instead of overflowing. The runs are
    // merged, so the one holding 1 (if any) ends just before that number.
    auto run = FUsedMapNos.upper_bound(1);
    if (run == FUsedMapNos.begin()) return 1;
    --run;
    if (run->second < 1) return 1;
    // 1 to the top all taken would take 2^31 maps, more than memory holds;
    // a duplicate then beats an overflow.
    return run->second == std::numeric_limits<std::int32_t>::max() ? run->second : run->second + 1;
}

void TMapTree::MarkMapNoUsed(std::int32_t no) {
    constexpr std::int32_t kTop = std::numeric_limits<std::int32_t>::max();
    // The first run that starts after `no`, and the one before it (if any).
    auto next = FUsedMapNos.upper_bound(no);
    if (next != FUsedMapNos.begin()) {
        auto run = std::prev(next);
        if (no <= run->second) return;  // already used
        if (run->second == no - 1) {
            // extends `run` upwards, and may close the gap to `next`
            run->second = no;
            if (next != FUsedMapNos.end() && no != kTop && next->first == no + 1) {
                run->second = next->second;
                FUsedMapNos.erase(next);
            }
            return;
        }
    }
    if (next != FUsedMapNos.end() && no != kTop && next->first == no + 1) {
        // extends `next` downwards: its key changes, so it is replaced
        const std::int32_t last = next->second;
        FUsedMapNos.erase(next);
        FUsedMapNos.emplace(no, last);
        return;
    }
    FUsedMapNos.emplace(no, no);
}

TMapNode* TMapTree::AddZoomPrm(TMapNode* parent, const std::string& title, const TZoomPrm& prm) {
    auto node = std::unique_ptr<TMapNode>(new TMapNode());
    node->Data = prm;
    if (prm.MapNo < 0) {
        node->Data.MapNo = NextFreeMapNo();
        node->NumberedNew = true;
        FMaxMapNo = std::max(FMaxMapNo, node->Data.MapNo);
    } else if (prm.MapNo > FMaxMapNo) {
        FMaxMapNo = prm.MapNo;
    }
    MarkMapNoUsed(node->Data.MapNo);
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
