#include <gtest/gtest.h>

#include "ui_fixture.h"

namespace vorlune::ui::test {
namespace {

TEST_F(WindowsTest, RenamingTheCurrentMapUpdatesTheTitleReadout) {
    Start();
    TicksUntilReady();
    TMapNode* root = zoomPrmDlg->Tree().Root();
    TMapNode* child = zoomPrmDlg->AddZoomPrm(root, "child", DefaultRootZoomPrm());
    EXPECT_TRUE(zoomPrmDlg->ItemOf(root)->isExpanded());

    zoomPrmDlg->ItemOf(root)->setText(0, QStringLiteral("全体マップの表示"));  // as an in-place edit ends
    EXPECT_EQ(root->Text, "全体マップの表示");
    EXPECT_EQ(formMain->LabelTitle->text(), QStringLiteral("Title[全体マップの表...]"));

    zoomPrmDlg->ItemOf(child)->setText(0, "other");  // not the current map: the tree only
    EXPECT_EQ(child->Text, "other");
    EXPECT_EQ(formMain->LabelTitle->text(), QStringLiteral("Title[全体マップの表...]"));

    // a title the map file cannot hold is refused with a message
    zoomPrmDlg->ItemOf(child)->setText(0, "//hidden");
    EXPECT_EQ(child->Text, "other");
    EXPECT_EQ(zoomPrmDlg->ItemOf(child)->text(0), "other");
    ASSERT_EQ(errors.size(), 1u);
}

TEST_F(WindowsTest, TheJumpItemIsEnabledOnlyWhenReady) {
    Start();
    formMain->Idle();
    zoomPrmDlg->UpdatePopupMenu();
    EXPECT_FALSE(zoomPrmDlg->piJump->isEnabled());
    TicksUntilReady();
    zoomPrmDlg->UpdatePopupMenu();
    EXPECT_TRUE(zoomPrmDlg->piJump->isEnabled());
    formMain->ChangeMainMode(mmNewZoomBox);
    zoomPrmDlg->UpdatePopupMenu();
    EXPECT_FALSE(zoomPrmDlg->piJump->isEnabled());
}

TEST_F(WindowsTest, TheTreeViewFollowsTheTree) {
    Start();
    TicksUntilReady();
    TMapNode* root = zoomPrmDlg->Tree().Root();
    EXPECT_EQ(zoomPrmDlg->SelectedNode(), root);  // the selection follows the current map
    TMapNode* a = zoomPrmDlg->AddZoomPrm(root, "a", DefaultRootZoomPrm());
    zoomPrmDlg->AddZoomPrm(zoomPrmDlg->AddZoomPrm(a, "a1", DefaultRootZoomPrm()), "a2", DefaultRootZoomPrm());
    zoomPrmDlg->AddZoomPrm(root, "b", DefaultRootZoomPrm());
    EXPECT_EQ(zoomPrmDlg->TreeView->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(zoomPrmDlg->TreeView->topLevelItem(0)->child(1)->text(0), "b");
    zoomPrmDlg->Tree().Delete(a);
    EXPECT_EQ(zoomPrmDlg->TreeView->topLevelItem(0)->childCount(), 1);
    EXPECT_EQ(zoomPrmDlg->ItemOf(a), nullptr);
}

}  // namespace
}  // namespace vorlune::ui::test
