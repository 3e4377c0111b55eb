// Editing the current map on the main window: title and iteration limit in
// place, deleting a zoom box with its subtree, the palette command's preview
// and restore, the clipboard, the font and the about box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>

#include "maps/map_file.h"
#include "render/image_cache.h"
#include "render/palette.h"
#include "ui/auxiliary/edit_palette_dlg.h"
#include "ui/main/about_box.h"
#include "ui_fixture.h"

namespace vorlune::ui::test {
namespace {

using vorlune::test::ReadFile;
using vorlune::test::WriteFile;

// Drives the main window with sent key events, button clicks and menu triggers, then checks that
// its mode, labels, map tree, pictures and files agree. Each test begins with StartReady and works
// on the root map or its children. Questions and dialogs are answered by handlers placed in
// Seams(); these capture the test's locals by reference, so each test that installs one clears it
// before it ends. Key sends only the press, and sends it synchronously, so its effects can be
// checked on the next line.
void Key(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &press);
}

using EditingTest = WindowsTest;

// The rows run in order on one window and build on each other: the two cancelled rows expect the
// title that the first row committed. Reordering them changes the expected values.
TEST_F(EditingTest, TheTitleIsEditedInPlace) {
    StartReady();
    struct Case {
        const char* typed;
        std::function<void()> finish;
        const char* title;    // the map's title afterwards
        const char* readout;  // the title readout afterwards
        size_t errorsAfter;
    } cases[] = {
        {"左の芽", [&] { Key(formMain->EditTitle, Qt::Key_Return); }, "左の芽", "Title[左の芽]", 0},
        {"not this", [&] { Key(formMain->EditTitle, Qt::Key_Z, Qt::ControlModifier); }, "左の芽", "Title[左の芽]", 0},
        {"nor this", [&] { Key(formMain->EditTitle, Qt::Key_Escape); }, "左の芽", "Title[左の芽]", 0},
        {"", [&] { formMain->ButtonOk->click(); }, "", "Title[]", 0},
        {"Entire", [&] { formMain->ButtonOk->click(); }, "Entire", "Title[Entire]", 0},
    };
    // Each row opens the field, types, and finishes by its own route: Return, Ctrl+Z, Escape or
    // the OK button. Whatever the route, the mode must return to mmReady and the field and its
    // buttons must be hidden.
    for (const Case& c : cases) {
        formMain->SpeedButtonEditTitle->click();
        ASSERT_EQ(formMain->MainMode(), mmEditTitle);
        EXPECT_EQ(formMain->LabelStatus->text(), QStringLiteral("タイトルを入力し、OKを押してください。"));
        EXPECT_TRUE(Shown(formMain->EditTitle));
        EXPECT_TRUE(Shown(formMain->PanelOkCancel));
        // The field is filled from the node on each opening, so text typed in a cancelled row must
        // not reappear in the next one.
        EXPECT_EQ(formMain->EditTitle->text(), Q(Root()->Text));
        formMain->EditTitle->setText(Q(c.typed));
        c.finish();
        EXPECT_EQ(formMain->MainMode(), mmReady) << c.typed;
        EXPECT_FALSE(Shown(formMain->EditTitle));
        EXPECT_FALSE(Shown(formMain->PanelOkCancel));
        EXPECT_EQ(Root()->Text, c.title);
        EXPECT_EQ(zoomPrmDlg->ItemOf(Root())->text(0), Q(c.title));  // the map window follows
        EXPECT_EQ(formMain->LabelTitle->text(), Q(c.readout));
        // errors is not cleared between rows, so errorsAfter is a running total, not a count for
        // the row.
        EXPECT_EQ(errors.size(), c.errorsAfter);
    }

    // a title the map file cannot hold is refused; the field stays open
    formMain->SpeedButtonEditTitle->click();
    formMain->EditTitle->setText("//comment");
    // Key_Enter is the keypad's key, a different code from the Key_Return used in the table; both
    // have to commit.
    Key(formMain->EditTitle, Qt::Key_Enter);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(formMain->MainMode(), mmEditTitle);
    // "Entire" comes from the table's last row; the refused text must not have reached the node.
    EXPECT_EQ(Root()->Text, "Entire");
    formMain->ButtonCancel->click();
    EXPECT_EQ(formMain->MainMode(), mmReady);

    // an empty title stands in the map file as "Map" + its number
    ASSERT_TRUE(formMain->SaveMapFile());
    formMain->SpeedButtonEditTitle->click();
    formMain->EditTitle->clear();
    formMain->ButtonOk->click();
    ASSERT_TRUE(formMain->SaveMapFile());
    // The file is loaded into a separate tree, because the live root still has the empty title and
    // would not show what was written.
    TMapTree read;
    ASSERT_TRUE(LoadMapFile(read, dir.file("Vrl.map")));
    EXPECT_EQ(read.Root()->Text, "Map1");
}

// Goes through the list three times: confirming the unchanged limit, cancelling, and choosing a
// new one. Only the last may delete the cache file and start a computation.
TEST_F(EditingTest, ANewIterationLimitRecomputesTheMapAndTheSameOneCancels) {
    StartReady();
    const std::string map1 = dir.file("Map1.bmp");
    ASSERT_TRUE(vorlune::FileExists(map1));
    formMain->SpeedButtonChangeMaxIteration->click();
    ASSERT_EQ(formMain->MainMode(), mmChangeMaxIteration);
    EXPECT_TRUE(Shown(formMain->ListBoxMaxIteration));
    EXPECT_EQ(formMain->ListBoxMaxIteration->count(), 8);
    EXPECT_EQ(formMain->ListBoxMaxIteration->item(3)->text(), "  500");
    EXPECT_EQ(formMain->ListBoxMaxIteration->currentRow(), 0);  // 100
    // Row 0 is already the map's limit of 100, so Return must neither start a scan nor remove
    // Map1.bmp.
    Key(formMain->ListBoxMaxIteration, Qt::Key_Return);         // the same limit: like Cancel
    EXPECT_EQ(formMain->MainMode(), mmReady);
    EXPECT_FALSE(formMain->Scanning());
    EXPECT_TRUE(vorlune::FileExists(map1));
    EXPECT_FALSE(Shown(formMain->ListBoxMaxIteration));

    // a limit not in the table preselects the next lower entry
    Root()->Data.MaxIteration = 250;
    formMain->SpeedButtonChangeMaxIteration->click();
    EXPECT_EQ(formMain->ListBoxMaxIteration->currentRow(), 1);  // 200
    Key(formMain->ListBoxMaxIteration, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(formMain->MainMode(), mmReady);
    // Cancelling keeps 250 itself; the preselected 200 must not be written back to the map.
    EXPECT_EQ(Root()->Data.MaxIteration, 250);

    // a new limit for the root: its file goes, it is computed, and the Entire view follows
    const std::string before = ReadFile(map1);
    formMain->SpeedButtonChangeMaxIteration->click();
    formMain->ListBoxMaxIteration->setCurrentRow(4);  // 1000
    formMain->ButtonOk->click();
    // Confirming does not end the command: the mode stays mmChangeMaxIteration while the map is
    // computed, although the OK and Cancel panel is already hidden.
    EXPECT_EQ(formMain->MainMode(), mmChangeMaxIteration);
    EXPECT_EQ(Root()->Data.MaxIteration, 1000);
    EXPECT_FALSE(vorlune::FileExists(map1));
    EXPECT_FALSE(Shown(formMain->PanelOkCancel));
    // The map is 320 rows high, so the count corresponds to one row for each idle tick.
    EXPECT_EQ(TicksUntilReady(), 320);
    auto expected = std::make_unique<TBmp256>();
    // Rendering the same parameters in one call gives a reference for the picture that the window
    // built up tick by tick.
    RenderMap(Root()->Data, *expected);
    EXPECT_EQ(formMain->MapBmp(slCurrent).Bits, expected->Bits);
    EXPECT_EQ(formMain->MapBmp(slEntire).Bits, expected->Bits);
    EXPECT_EQ(formMain->ImageEntire->Picture(), formMain->ImageCurrent->Picture());
    EXPECT_EQ(ReadFile(map1), expected->ToFileBytes());
    // Shows that the new limit really changes the picture; if both limits gave the same bytes, the
    // comparisons above could pass on stale data.
    EXPECT_NE(ReadFile(map1), before);
    EXPECT_EQ(formMain->LabelMaxIter->text(), "MaxIter.[1000]");
}

// Map numbers follow the order of adding: the root is 1, a is 2, a1 is 3, a2 is 4, b is 5 and c is
// 6. The file names and the final number 7 below depend on that order.
TEST_F(EditingTest, DeletingAZoomBoxRemovesItsSubtreeAndTheirCacheFiles) {
    StartReady();
    TMapNode* a = zoomPrmDlg->AddZoomPrm(Root(), "a", ZoomPrmAt(-1.45L, -0.575L, 1.5L));
    TMapNode* a1 = zoomPrmDlg->AddZoomPrm(a, "a1", ZoomPrmAt(-1.0L, -0.3L, 0.375L));
    TMapNode* a2 = zoomPrmDlg->AddZoomPrm(a1, "a2", ZoomPrmAt(-0.9L, -0.2L, 0.09375L));
    zoomPrmDlg->AddZoomPrm(Root(), "b", ZoomPrmAt(-0.7L, -0.1L, 0.75L));
    TMapNode* c = zoomPrmDlg->AddZoomPrm(Root(), "c", ZoomPrmAt(-0.5L, 0.1L, 0.375L));
    // Only the files' presence matters here, so any content will do. b gets none.
    for (TMapNode* n : {a, a1, a2, c}) WriteFile(formMain->GetImageFileName(n), "cached");
    // The name is taken while the node exists; a is gone after the deletion and must not be used
    // then.
    const std::string aFile = formMain->GetImageFileName(a);
    // The boxes were added through the map window directly, so the main window's menu and buttons
    // are refreshed by hand before the display command is clicked.
    formMain->UpdateMainMenu();
    formMain->UpdateSpeedButton();
    formMain->SpeedButtonDisplayZoomBox->click();
    formMain->ZoomBoxMouseDown(formMain->ZoomBoxShape(1));
    ASSERT_EQ(formMain->MainMode(), mmZoomBoxSelected);

    // declined: the same box stays selected, with its status text
    std::vector<std::string> asked;
    bool answer = false;
    // The handler reads answer at the time of the question, so setting it to true later changes
    // the reply without installing a new handler.
    Seams().ConfirmBox = [&](const QString& text) {
        asked.push_back(S(text));
        return answer;
    };
    formMain->SpeedButtonDeleteZoomBox->click();
    EXPECT_EQ(asked, std::vector<std::string>{"このズーム枠を削除しますか？"});
    EXPECT_EQ(formMain->MainMode(), mmZoomBoxSelected);
    EXPECT_EQ(formMain->SelectedZoomBox(), 1);
    EXPECT_EQ(formMain->LabelStatus->text(), QStringLiteral("選択されたズーム枠 : Map2[a]"));
    EXPECT_TRUE(vorlune::FileExists(aFile));

    answer = true;
    formMain->SpeedButtonDeleteZoomBox->click();
    for (const char* gone : {"Map2.bmp", "Map3.bmp", "Map4.bmp"})
        EXPECT_FALSE(vorlune::FileExists(dir.file(gone))) << gone;
    EXPECT_TRUE(vorlune::FileExists(dir.file("Map6.bmp")));  // c keeps its file
    // Six maps less a, a1 and a2 leave the root, b and c.
    EXPECT_EQ(zoomPrmDlg->Tree().Count(), 3u);
    EXPECT_EQ(zoomPrmDlg->TreeView->topLevelItem(0)->childCount(), 2);
    // the others are shown again, none selected
    EXPECT_EQ(formMain->MainMode(), mmSelectZoomBox);
    EXPECT_EQ(formMain->SelectedZoomBox(), 0);
    // Boxes are numbered by the remaining children: b moves from 2 to 1 and c from 3 to 2, which
    // leaves box 3 without a node.
    EXPECT_EQ(formMain->ZoomBoxNode(1)->Text, "b");
    EXPECT_EQ(formMain->ZoomBoxNode(2)->Text, "c");
    EXPECT_EQ(formMain->ZoomBoxNode(3), nullptr);
    EXPECT_TRUE(formMain->ZoomBoxShape(2)->isVisibleTo(formMain->PanelCurrent));
    EXPECT_FALSE(formMain->ZoomBoxShape(3)->isVisibleTo(formMain->PanelCurrent));

    // Box 1 is deleted each time: first b, then c, which has become box 1 by then.
    for (int left = 2; left >= 1; --left) {
        formMain->ZoomBoxMouseDown(formMain->ZoomBoxShape(1));
        formMain->SpeedButtonDeleteZoomBox->click();
    }
    EXPECT_EQ(formMain->MainMode(), mmReady);  // the last child went
    EXPECT_EQ(Root()->ChildCount(), 0);
    // numbers of removed maps are not given again in this run
    EXPECT_EQ(zoomPrmDlg->AddZoomPrm(Root(), "new", ZoomPrmAt(-1, -1, 1))->Data.MapNo, 7);
    Seams().ConfirmBox = nullptr;
}

TEST_F(EditingTest, ThePaletteCommandPreviewsCommitsAndRestores) {
    StartReady();
    // p refers to the live node, so the handlers below change the map's own colours as an open
    // editor would; before is a copy and keeps the old values.
    TZoomPrm& p = Root()->Data;
    const TZoomPrm before = p;
    const QImage shown = formMain->ImageCurrent->Picture();
    const std::string cacheBefore = ReadFile(dir.file("Map1.bmp"));
    Seams().EditPalette = [&](QDialog&) {
        EXPECT_EQ(formMain->MainMode(), mmChangePalette);
        // several picks and separator moves, each previewed
        p.ColorL = 0x112233;
        formMain->ChangeCurrentMapPaletteTemporary();
        p.ColorU = 0x445566;
        p.Separator = 100;
        formMain->ChangeCurrentMapPaletteTemporary();
        // Without a visible change during the preview, the check that the picture is restored
        // would prove nothing.
        EXPECT_NE(formMain->ImageCurrent->Picture(), shown);
        // Rejected is what makes the command put the saved values back; Accepted, in the second
        // half, keeps them.
        return int(QDialog::Rejected);
    };
    formMain->SpeedButtonEditPalette->click();
    EXPECT_EQ(formMain->MainMode(), mmReady);
    EXPECT_EQ(p, before);  // all five values back
    EXPECT_EQ(formMain->ImageCurrent->Picture(), shown);

    // confirmed with the image-file option off: the root's views change, and
    // its cache file, which is there, with them
    formMain->miOptionUseImageFilesClick(formMain->miOptionUseImageFiles);
    ASSERT_FALSE(formMain->UseImageFiles());
    Seams().EditPalette = [&](QDialog&) {
        p.ColorS1U = 0xFF00FF;
        formMain->ChangeCurrentMapPaletteTemporary();
        return int(QDialog::Accepted);
    };
    formMain->SpeedButtonEditPalette->click();
    Seams().EditPalette = nullptr;
    EXPECT_EQ(p.ColorS1U, 0xFF00FFu);
    auto expected = std::make_unique<TBmp256>();
    // The expected palette is derived from the node after the command, so both views are checked
    // against the values that were kept.
    vorlune::SetPalette(*expected, p);
    EXPECT_EQ(formMain->MapBmp(slCurrent).Palette, expected->Palette);
    EXPECT_EQ(formMain->MapBmp(slEntire).Palette, expected->Palette);  // the root is current
    EXPECT_EQ(formMain->ImageEntire->Picture(), formMain->ImageCurrent->Picture());
    EXPECT_NE(ReadFile(dir.file("Map1.bmp")), cacheBefore);
    // The file must equal the current view byte for byte, so a rewrite with only part of the new
    // palette would fail.
    EXPECT_EQ(ReadFile(dir.file("Map1.bmp")), formMain->MapBmp(slCurrent).ToFileBytes());
    EXPECT_TRUE(errors.empty());
}

TEST_F(EditingTest, ClipboardFontAndAboutBox) {
    StartReady();
    formMain->SpeedButtonCopyToClipboard->click();
    const QImage copied = QGuiApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), QSize(384, 320));
    // QImage treats pictures of different formats as unequal, so the clipboard's image is first
    // converted to RGB32.
    EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32), formMain->ImageCurrent->Picture());

    QFont asked;
    // Copied before the command runs, since the window's own font is replaced by the chosen one.
    const QFont windowFont = formMain->font();
    Seams().FontDialog = [&](const QFont& current) -> std::optional<QFont> {
        asked = current;
        QFont f(QStringLiteral("IPAGothic"));
        f.setPointSize(12);
        return f;
    };
    formMain->miOptionSelectFont->trigger();
    Seams().FontDialog = nullptr;
    EXPECT_EQ(asked.family(), windowFont.family());  // the dialog starts from the window's font
    EXPECT_EQ(asked.pointSize(), windowFont.pointSize());
    EXPECT_EQ(formMain->font().family(), "IPAGothic");
    EXPECT_EQ(formMain->font().pointSize(), 12);

    int shownModal = 0;
    Seams().AboutBox = [&](QDialog& dialog) {
        // The handler receives a plain QDialog; the cast relies on this handler being called for
        // the about box only.
        auto& box = static_cast<TAboutBox&>(dialog);
        ++shownModal;
        EXPECT_EQ(box.LabelVersion->text(), "Ver. 1.00");
        EXPECT_EQ(box.windowTitle(), "About");
        return int(QDialog::Accepted);
    };
    formMain->miHelpAbout->trigger();
    EXPECT_EQ(shownModal, 1);

    // in help mode the box is shown without modality, with the item's text
    std::vector<QObject*> helped;
    // Replaces the display of help with a recorder, so the test sees which object was explained
    // without needing a help text.
    formMain->SetDisplayHelp([&](QObject* s) { helped.push_back(s); });
    formMain->ChangeMainMode(mmHelpMode);
    formMain->miHelpAbout->trigger();
    // Still 1 from the first showing: in help mode the modal handler must not be called again.
    EXPECT_EQ(shownModal, 1);
    EXPECT_TRUE(aboutBox->isVisible());
    EXPECT_EQ(helped, std::vector<QObject*>{formMain->miHelpAbout});
    Seams().AboutBox = nullptr;
}

}  // namespace
}  // namespace vorlune::ui::test
