/*
 * Drives the application's windows together and checks that map tree, tree view, main window,
 * settings and files stay in step. Most tests share the fixture's windows, temporary folder and
 * list of reported errors. A test that needs a settings or map file writes it before Start(), then
 * lets the main window work through Idle() or TicksUntilReady() before it checks the outcome. The
 * splash window and the exit question are tested without the fixture.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ui_fixture.h"

namespace vorlune::ui::test {
namespace {

TEST_F(WindowsTest, RenamingTheCurrentMapUpdatesTheTitleReadout) {
    Start();
    TicksUntilReady();
    TMapNode* root = zoomPrmDlg->Tree().Root();
    TMapNode* child = zoomPrmDlg->AddZoomPrm(root, "child", DefaultRootZoomPrm());
    // Adding the first child also opens its parent in the view, with no call from the test.
    EXPECT_TRUE(zoomPrmDlg->ItemOf(root)->isExpanded());

    // The title has eight characters. The readout shows the first seven and three dots, cut
    // between whole characters, while the node keeps the full text.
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
    // The item's state is worked out in UpdatePopupMenu(), so it is called after each change of
    // mode and before the item is read.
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
    // The inner call returns the node a1, which becomes the parent of a2. The branch under a is
    // then three levels deep, and deleting a has to take all of it.
    zoomPrmDlg->AddZoomPrm(zoomPrmDlg->AddZoomPrm(a, "a1", DefaultRootZoomPrm()), "a2", DefaultRootZoomPrm());
    zoomPrmDlg->AddZoomPrm(root, "b", DefaultRootZoomPrm());
    // childCount() counts direct children only: a and b, not a1 and a2.
    EXPECT_EQ(zoomPrmDlg->TreeView->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(zoomPrmDlg->TreeView->topLevelItem(0)->child(1)->text(0), "b");
    // Deletes in the tree itself and not through the window, so the view has to learn of it from
    // the tree.
    zoomPrmDlg->Tree().Delete(a);
    EXPECT_EQ(zoomPrmDlg->TreeView->topLevelItem(0)->childCount(), 1);
    EXPECT_EQ(zoomPrmDlg->ItemOf(a), nullptr);
}

}  // namespace
}  // namespace vorlune::ui::test

#include <QCoreApplication>
#include <QPointer>

#include "app/form_splash.h"

namespace vorlune::ui::test {
namespace {

TEST_F(WindowsTest, StoredBoundsAndOptionsComeBack) {
    vorlune::test::WriteFile(dir.file("vorlune.ini"),
                             "[MainForm]\r\nZoomPrmDlg=0\r\nImageFile=0\r\nLeft=40\r\nTop=30\r\nFontSize=12\r\n"
                             "[Tree]\r\nLeft=5\r\nTop=6\r\nWidth=250\r\nHeight=333\r\n");
    Start();
    EXPECT_FALSE(zoomPrmDlg->isVisible());
    EXPECT_FALSE(formMain->UseImageFiles());
    EXPECT_EQ(formMain->pos(), QPoint(40, 30));
    EXPECT_EQ(formMain->font().pointSize(), 12);
    EXPECT_EQ(zoomPrmDlg->font().pointSize(), 12);  // ChangeFont reaches the map window
    // The client panel stays at 10 points although the stored size is 12, so it must not take over
    // the main window's font.
    EXPECT_EQ(formMain->PanelClient->font().pointSize(), 10);
    EXPECT_EQ(zoomPrmDlg->size(), QSize(250, 333));
    EXPECT_EQ(zoomPrmDlg->pos(), QPoint(5, 6));
    // cache files are still read with the option off
    TicksUntilReady();
    // The map has been rendered to the end by now, so a cache file would exist if the option had
    // not held back the writing.
    EXPECT_FALSE(vorlune::FileExists(dir.file("Map1.bmp")));
}

TEST_F(WindowsTest, ACacheFileThatCannotBeWrittenIsReportedAndTheChainGoesOn) {
    Start();
    // A directory with the cache file's name makes the write fail whatever the user's rights are.
    // It must be there before the ticks that render the map.
    std::filesystem::create_directory(dir.file("Map1.bmp"));
    EXPECT_EQ(TicksUntilReady(), 321);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Map1.bmp"), std::string::npos);
    EXPECT_EQ(formMain->MainMode(), mmReady);
}

TEST(FormSplash, ShowsTheVersionAndLeavesAfterThreeSeconds) {
    // A QPointer turns null when its object is destroyed, which is how the test sees that the
    // splash window deleted itself.
    QPointer<TFormSplash> splash = new TFormSplash();
    EXPECT_EQ(splash->LabelVersion->text(), "Ver. 1.00");
    EXPECT_EQ(splash->TimerHideDelay->interval(), 3000);
    EXPECT_TRUE(splash->TimerHideDelay->isActive());
    EXPECT_EQ(splash->size(), QSize(386, 184));
    // Calls the timer's handler directly, so the test need not wait the three seconds.
    splash->TimerHideDelayTimer();
    // A deferred deletion is normally carried out by the event loop. None runs here, so the
    // pending ones are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(splash.isNull());
}

TEST(CloseQueryDlg, CancelIsTheDefaultAndTheCloseBoxCancels) {
    TCloseQueryDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), "Confirm");
    EXPECT_EQ(dlg.ButtonOk->text(), "Exit (&X)");
    EXPECT_EQ(dlg.ButtonCancel->text(), "Cancel (&C)");
    EXPECT_TRUE(dlg.ButtonCancel->isDefault());
    EXPECT_EQ(dlg.LabelMessage->text(), "See you !");
    EXPECT_EQ(dlg.size(), QSize(253, 220));
    // Ask() does not return until the dialog is answered, so the answer is queued beforehand and
    // arrives once the dialog's event loop runs. Queued after Ask(), it would never come.
    QTimer::singleShot(0, &dlg, [&] { dlg.close(); });
    EXPECT_EQ(dlg.Ask(), QDialog::Rejected);
    // The same dialog is asked again, so the earlier refusal must not stick to it.
    QTimer::singleShot(0, &dlg, [&] { dlg.ButtonOk->click(); });
    EXPECT_EQ(dlg.Ask(), QDialog::Accepted);
}

}  // namespace
}  // namespace vorlune::ui::test

#include "maps/map_file.h"

namespace vorlune::ui::test {
namespace {

// Code that calls itself once for each level could run out of stack at this depth, so loading,
// showing, selecting and closing are all tried on it.
TEST_F(WindowsTest, AMapFileNestedAHundredThousandDeepNeitherCrashesNorHangs) {
    std::string block = "m\r\n-2.2\r\n-1.2\r\n3\r\n100\r\n-1\r\n";
    for (const char* line :
         {"0", "0", "0", "128", "0", "255", "0", "0", "0", "0", "128", "0", "0", "255", "255", "255", "40"}) {
        block += std::string(line) + "\r\n";
    }
    std::string file = "[MapTree]\r\n";
    // Each GotoChild puts the next block one level below the one before. With the last block added
    // after the loop that makes 100001 maps in a single chain.
    for (int i = 0; i < 100000; ++i) file += block + "GotoChild\r\n";
    file += block;
    vorlune::test::WriteFile(dir.file("Vrl.map"), file);
    Start();
    formMain->Idle();
    ASSERT_EQ(zoomPrmDlg->Tree().Count(), 100001u);
    TMapNode* deepest = zoomPrmDlg->Tree().Root();
    while (deepest->ChildCount() > 0) deepest = deepest->Child(0);
    // the view expands the upper levels only; deeper ones open on demand
    EXPECT_TRUE(zoomPrmDlg->ItemOf(zoomPrmDlg->Tree().Root())->isExpanded());
    EXPECT_FALSE(zoomPrmDlg->ItemOf(deepest->Parent())->isExpanded());
    zoomPrmDlg->showNormal();
    // The node's ancestors are still closed, so selecting it makes the view work down the whole
    // chain. The grab after it forces a paint in that state.
    zoomPrmDlg->SelectNode(deepest);
    zoomPrmDlg->grab();
    EXPECT_EQ(zoomPrmDlg->SelectedNode(), deepest);
    ASSERT_TRUE(formMain->close());
    // A separate tree filled by the loader alone, without the windows. It is destroyed at the end
    // of the test, so taking down so deep a chain is covered too.
    TMapTree back;
    ASSERT_TRUE(vorlune::LoadMapFile(back, dir.file("Vrl.map")));
    EXPECT_EQ(back.Count(), 100001u);
}

}  // namespace
}  // namespace vorlune::ui::test
