#include "maps/map_tree.h"

#include <gtest/gtest.h>

#include <limits>

namespace vorlune {
namespace {

TZoomPrm WithNo(std::int32_t no) {
    TZoomPrm p = DefaultRootZoomPrm();
    p.MapNo = no;
    return p;
}

TEST(MapTree, NumbersMapsByTheCounter) {
    TMapTree tree;
    TMapNode* root = tree.AddZoomPrm(nullptr, "Entire Map", WithNo(-1));
    EXPECT_EQ(root->Data.MapNo, 1);
    EXPECT_EQ(tree.AddZoomPrm(root, "a", WithNo(7))->Data.MapNo, 7);
    EXPECT_EQ(tree.AddZoomPrm(root, "b", WithNo(-1))->Data.MapNo, 8);
    EXPECT_EQ(tree.AddZoomPrm(root, "c", WithNo(3))->Data.MapNo, 3);
    EXPECT_EQ(tree.MaxMapNo(), 8);
    // numbers are never handed out twice, also after a delete
    tree.Delete(root->Child(1));
    EXPECT_EQ(tree.AddZoomPrm(root, "d", WithNo(-5))->Data.MapNo, 9);
}

TEST(MapTree, CopiesEveryFieldOfTheRecord) {
    TMapTree tree;
    TZoomPrm p{-0.5L, 0.25L, 1e-9L, 3000, 42, 17, 0x010203, 0x040506, 0x070809, 0x0A0B0C, {}};
    TMapNode* n = tree.AddZoomPrm(nullptr, "x", p);
    p.Span = 99;  // the caller's record stays the caller's
    EXPECT_EQ(n->Data, (TZoomPrm{-0.5L, 0.25L, 1e-9L, 3000, 42, 17, 0x010203, 0x040506, 0x070809, 0x0A0B0C, {}}));
}

TEST(MapTree, ChildrenKeepTheirOrderAndOnlyTheParentExpands) {
    TMapTree tree;
    TMapNode* root = tree.AddZoomPrm(nullptr, "root", WithNo(-1));
    TMapNode* a = tree.AddZoomPrm(root, "a", WithNo(-1));
    TMapNode* a1 = tree.AddZoomPrm(a, "a1", WithNo(-1));
    tree.AddZoomPrm(a1, "a1x", WithNo(-1));
    a->Expanded = false;
    a1->Expanded = false;
    for (const char* t : {"b", "c", "d", "e"}) tree.AddZoomPrm(a, t, WithNo(-1));
    EXPECT_TRUE(a->Expanded);
    EXPECT_FALSE(a1->Expanded);
    ASSERT_EQ(a->ChildCount(), 5);
    const char* order[] = {"a1", "b", "c", "d", "e"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(a->Child(i)->Text, order[i]);
        EXPECT_EQ(a->Child(i)->Index(), i);
    }
    EXPECT_EQ(a1->Child(0)->Level(), 3);
    EXPECT_TRUE(root->IsAncestorOf(a1->Child(0)));
    EXPECT_FALSE(a1->IsAncestorOf(a));
}

TEST(MapTree, DeletingANodeRemovesItsWholeSubtree) {
    TMapTree tree;
    TMapNode* root = tree.AddZoomPrm(nullptr, "root", WithNo(-1));
    TMapNode* box = tree.AddZoomPrm(root, "box", WithNo(-1));
    tree.AddZoomPrm(tree.AddZoomPrm(box, "below", WithNo(-1)), "further", WithNo(-1));
    tree.AddZoomPrm(root, "sibling", WithNo(-1));
    EXPECT_EQ(tree.Count(), 5u);
    tree.Delete(box);
    EXPECT_EQ(tree.Count(), 2u);
    EXPECT_EQ(root->Child(0)->Text, "sibling");
}

TEST(MapTree, VeryDeepTreesAreWalkedAndReleasedWithoutRecursion) {
    auto tree = std::make_unique<TMapTree>();
    TMapNode* n = tree->AddZoomPrm(nullptr, "root", WithNo(-1));
    for (int i = 0; i < 300000; ++i) n = tree->AddZoomPrm(n, "deeper", WithNo(-1));
    EXPECT_EQ(tree->Count(), 300001u);
    EXPECT_EQ(n->Level(), 300000);
    tree->Delete(tree->Root()->Child(0));
    EXPECT_EQ(tree->Count(), 1u);
    for (int i = 0; i < 300000; ++i) n = tree->AddZoomPrm(i ? n : tree->Root(), "again", WithNo(-1));
    tree.reset();  // the destructor too must not recurse
}

TEST(MapTree, ACounterAtTheTopHandsOutTheLowestFreeNumber) {
    TMapTree tree;
    TMapNode* root = tree.AddZoomPrm(nullptr, "root", WithNo(1));
    tree.AddZoomPrm(root, "top", WithNo(std::numeric_limits<std::int32_t>::max()));
    tree.AddZoomPrm(root, "two", WithNo(2));
    EXPECT_EQ(tree.AddZoomPrm(root, "new", WithNo(-1))->Data.MapNo, 3);
    EXPECT_EQ(tree.AddZoomPrm(root, "new", WithNo(-1))->Data.MapNo, 4);
    EXPECT_EQ(tree.MaxMapNo(), std::numeric_limits<std::int32_t>::max());
}

TEST(MapTree, ACounterAtTheTopFillsTheGapsOfAHandEditedNumbering) {
    constexpr std::int32_t kTop = std::numeric_limits<std::int32_t>::max();
    // numbers met in any order, with gaps, a zero and the top itself; each
    // row: the number a node brings (-1 asks for one), the number it gets
    const std::pair<std::int32_t, std::int32_t> steps[] = {
        {5, 5},   {0, 0}, {3, 3},   {kTop, kTop},         {-1, 1},  {-1, 2}, {-1, 4}, {7, 7}, {-1, 6}, {-1, 8},
        {10, 10}, {9, 9}, {-1, 11}, {kTop - 1, kTop - 1}, {-1, 12}, {1, 1},  // a number met twice stays as it is
        {-1, 13},
    };
    TMapTree tree;
    // 100 is taken too: 14 to 99 are filled below, then the numbering steps over it
    TMapNode* root = tree.AddZoomPrm(nullptr, "root", WithNo(100));
    for (const auto& [given, expected] : steps) {
        EXPECT_EQ(tree.AddZoomPrm(root, "m", WithNo(given))->Data.MapNo, expected) << given;
    }
    for (std::int32_t no = 14; no < 100; ++no) ASSERT_EQ(tree.AddZoomPrm(root, "m", WithNo(-1))->Data.MapNo, no);
    EXPECT_EQ(tree.AddZoomPrm(root, "m", WithNo(-1))->Data.MapNo, 101);
}

TEST(MapTree, NumbersOfDeletedMapsAreNotHandedOutAgain) {
    constexpr std::int32_t kTop = std::numeric_limits<std::int32_t>::max();
    TMapTree tree;
    TMapNode* root = tree.AddZoomPrm(nullptr, "root", WithNo(-1));                      // 1
    TMapNode* box = tree.AddZoomPrm(root, "box", WithNo(-1));                           // 2
    tree.AddZoomPrm(tree.AddZoomPrm(box, "below", WithNo(-1)), "further", WithNo(-1));  // 3, 4
    tree.AddZoomPrm(root, "far", WithNo(6));
    tree.Delete(box);  // 2, 3 and 4 leave the tree, but not the numbering
    ASSERT_EQ(tree.Count(), 2u);
    tree.AddZoomPrm(root, "top", WithNo(kTop));
    EXPECT_EQ(tree.AddZoomPrm(root, "new", WithNo(-1))->Data.MapNo, 5);
    EXPECT_EQ(tree.AddZoomPrm(root, "new", WithNo(-1))->Data.MapNo, 7);
    // and a number handed out at the top is not handed out again after its delete
    tree.Delete(root->Child(root->ChildCount() - 1));
    EXPECT_EQ(tree.AddZoomPrm(root, "new", WithNo(-1))->Data.MapNo, 8);
}

// A hand-edited file with the counter at the top and many new maps: each new
// number must not cost a walk over the whole tree. With such a walk 20,000 new
// maps took 22 s and these would take minutes; now they take milliseconds.
TEST(MapTree, ManyNewMapsUnderACounterAtTheTopAreNumberedQuickly) {
    TMapTree tree;
    TMapNode* root = tree.AddZoomPrm(nullptr, "root", WithNo(std::numeric_limits<std::int32_t>::max()));
    for (std::int32_t i = 1; i <= 100000; ++i) ASSERT_EQ(tree.AddZoomPrm(root, "m", WithNo(-1))->Data.MapNo, i);
}

}  // namespace
}  // namespace vorlune
