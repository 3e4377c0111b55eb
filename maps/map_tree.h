// The tree of maps: the root is the entire map, each child a map zoomed into
// from its parent. Every node owns its record; children keep the order in
// which they were added (the order of the zoom boxes and of the map file).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "maps/zoom_prm.h"

namespace vorlune {

class TMapTree;

class TMapNode {
public:
    TMapNode(const TMapNode&) = delete;
    TMapNode& operator=(const TMapNode&) = delete;
    // Releases the subtree without recursion: a hand-made map file may nest
    // maps a hundred thousand levels deep.
    ~TMapNode();

    std::string Text;  // the map's title (UTF-8)
    TZoomPrm Data;
    bool Expanded = false;
    // The tree gave it its number (it came without one). A cache file under
    // that number was not made for this map.
    bool NumberedNew = false;

    TMapNode* Parent() const { return FParent; }
    const std::vector<std::unique_ptr<TMapNode>>& Children() const { return FChildren; }
    int ChildCount() const { return static_cast<int>(FChildren.size()); }
    TMapNode* Child(int index) const { return FChildren[static_cast<size_t>(index)].get(); }
    int Index() const;                    // position among its siblings (or among the roots)
    int Level() const { return FLevel; }  // depth: the root is 0 (the nest level)
    bool IsAncestorOf(const TMapNode* other) const;

private:
    friend class TMapTree;
    TMapNode() = default;
    TMapTree* FTree = nullptr;
    TMapNode* FParent = nullptr;
    int FLevel = 0;  // nodes never move, so their depth is fixed when added
    std::vector<std::unique_ptr<TMapNode>> FChildren;
};

// Told of every change of the tree's shape, so a view can follow it.
class TMapTreeObserver {
public:
    virtual ~TMapTreeObserver() = default;
    virtual void NodeAdded(TMapNode* node) = 0;
    virtual void NodeAboutToBeDeleted(TMapNode* node) = 0;
    virtual void NodeExpanded(TMapNode* node) = 0;
};

class TMapTree {
public:
    TMapTree() = default;
    TMapTree(const TMapTree&) = delete;
    TMapTree& operator=(const TMapTree&) = delete;
    ~TMapTree();

    // Adds a copy of prm as the last child of parent (the last root when
    // parent is null), numbers it and expands parent. A negative MapNo asks
    // for FMaxMapNo + 1; any other number is kept and raises the counter.
    // Once the counter stands at the top of the 32-bit range (only a
    // hand-edited map file gets it there), a negative MapNo gets the lowest
    // positive number no map of this run has had, deleted ones included.
    TMapNode* AddZoomPrm(TMapNode* parent, const std::string& title, const TZoomPrm& prm);

    // Removes the node with its whole subtree, releasing their records. Their
    // map numbers stay used: no later map of this run gets one of them.
    void Delete(TMapNode* node);
    void Clear();

    TMapNode* Root() const { return FRoots.empty() ? nullptr : FRoots.front().get(); }
    const std::vector<std::unique_ptr<TMapNode>>& Roots() const { return FRoots; }
    bool Empty() const { return FRoots.empty(); }
    std::int32_t MaxMapNo() const { return FMaxMapNo; }
    // The number the next map added with a negative MapNo gets: FMaxMapNo + 1,
    // or the lowest free number when the counter stands at the top.
    std::int32_t NextMapNo() const { return NextFreeMapNo(); }
    std::size_t Count() const;

    void Expand(TMapNode* node);
    void ExpandAll();

    // Every node in tree order (a node before its children), without recursion.
    void ForEach(const std::function<void(TMapNode*)>& visit) const;

    void SetObserver(TMapTreeObserver* observer) { FObserver = observer; }

private:
    std::int32_t NextFreeMapNo() const;
    void MarkMapNoUsed(std::int32_t no);

    std::vector<std::unique_ptr<TMapNode>> FRoots;
    std::int32_t FMaxMapNo = 0;  // the highest map number handed out or met
    // Every map number this tree has handed out or met, as runs of
    // consecutive numbers (first -> last). A delete leaves them here, so the
    // number of a deleted map is never given to another one in the same run
    // (its cache file may still be on disk). Numbers come mostly in order, so
    // a tree numbered 1, 2, 3, ... costs one entry; a hand-numbered one costs
    // one entry per run of consecutive numbers, never more than one a map.
    std::map<std::int32_t, std::int32_t> FUsedMapNos;
    TMapTreeObserver* FObserver = nullptr;
};

}  // namespace vorlune
