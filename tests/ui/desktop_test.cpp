// What a desktop user expects of the windows: Qt's own texts in Japanese,
// Enter on the focused button, the pop-up menu on the right button's
// release, a chosen font that leaves the menu bar alone, titles of any
// length, the about box centred however it is shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QGuiApplication>
#include <QLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QTimer>

#include "maps/map_file.h"
#include "ui/common/qt_translation.h"
#include "ui_fixture.h"

namespace vorlune::ui::test {
namespace {

using DesktopTest = WindowsTest;

// Shows a window as the user sees it: on the screen, active, with the focus
// where a test puts it.
void Activate(QWidget* window) {
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

// A pop-up menu opened modally on the press would wait for ever; while it
// lives, one that opens before the release is noted and closed.
class TMenuOnPressGuard {
public:
    TMenuOnPressGuard() {
        FTimer.setInterval(50);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            if (!FPressed) return;
            if (QWidget* popup = QApplication::activePopupWidget()) {
                Opened = true;
                popup->close();
            }
        });
        FTimer.start();
    }
    void Pressed(bool pressed) { FPressed = pressed; }
    bool Opened = false;

private:
    QTimer FTimer;
    bool FPressed = false;
};

QStringList ActionTexts(const QMenu* menu) {
    QStringList texts;
    for (const QAction* a : menu->actions()) {
        if (!a->isSeparator()) texts << a->text();
    }
    return texts;
}

TEST(QtJapanese, QtsOwnButtonsMenusAndDialogsSpeakJapanese) {
    ASSERT_TRUE(InstallQtJapanese()) << "qtbase_ja.qm is missing: scripts/install-deps";
    // the standard buttons of message boxes and button boxes
    QMessageBox box(QMessageBox::Question, "", "", QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("キャンセル"));
    QDialogButtonBox buttons(QDialogButtonBox::Close);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Close)->text(), QStringLiteral("閉じる"));
    // the context menu of a text field
    QLineEdit edit;
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    const QStringList texts = ActionTexts(menu.get());
    for (const QString& wanted : {QStringLiteral("元に戻す"), QStringLiteral("切り取り"), QStringLiteral("貼り付け")}) {
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const QString& t) { return t.startsWith(wanted); }))
            << wanted.toStdString() << " not in " << texts.join(", ").toStdString();
    }
    // the font dialog
    QFontDialog fonts;
    EXPECT_EQ(fonts.windowTitle(), QStringLiteral("フォントの選択"));
}

// Enter presses the focused button of every dialog, and the default button
// when no button has the focus.
TEST_F(DesktopTest, EnterPressesTheFocusedButtonAndElseTheDefaultOne) {
    StartReady();
    struct Case {
        const char* name;
        QDialog* dialog;
        QWidget* focus;
        int result;
    } cases[] = {
        {"zoom-in OK", zoomInDlg, zoomInDlg->ButtonOk, QDialog::Accepted},
        {"zoom-in Cancel", zoomInDlg, zoomInDlg->ButtonCancel, QDialog::Rejected},
        {"zoom-in title field", zoomInDlg, zoomInDlg->EditTitle, QDialog::Accepted},
        {"zoom-in limit list", zoomInDlg, zoomInDlg->ListBoxMaxIteration, QDialog::Accepted},
        {"palette OK", editPaletteDlg, editPaletteDlg->ButtonOk, QDialog::Accepted},
        {"palette Cancel", editPaletteDlg, editPaletteDlg->ButtonCancel, QDialog::Rejected},
        {"palette track bar", editPaletteDlg, editPaletteDlg->TrackBarSeparator1, QDialog::Accepted},
        {"exit Exit", closeQueryDlg, closeQueryDlg->ButtonOk, QDialog::Accepted},
        {"exit Cancel", closeQueryDlg, closeQueryDlg->ButtonCancel, QDialog::Rejected},
        {"about OK", aboutBox, aboutBox->ButtonOk, QDialog::Accepted},
    };
    for (const Case& c : cases) {
        c.dialog->setResult(-1);
        Activate(c.dialog);
        c.focus->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), c.focus) << c.name;
        QTest::keyClick(c.focus, Qt::Key_Return);
        EXPECT_EQ(c.dialog->result(), c.result) << c.name;
        EXPECT_FALSE(c.dialog->isVisible()) << c.name;
        c.dialog->hide();
    }

    // the main window's own OK and Cancel, of the title and the limit edited in place
    Activate(formMain);
    struct InPlace {
        const char* name;
        QToolButton* command;
        QWidget* focus;
        const char* title;  // the title afterwards
        bool computes;      // a new limit was confirmed
    } inPlace[] = {
        {"title Cancel", formMain->SpeedButtonEditTitle, formMain->ButtonCancel, "Entire Map", false},
        {"title field", formMain->SpeedButtonEditTitle, formMain->EditTitle, "typed", false},
        {"title OK", formMain->SpeedButtonEditTitle, formMain->ButtonOk, "typed again", false},
        {"limit Cancel", formMain->SpeedButtonChangeMaxIteration, formMain->ButtonCancel, "typed again", false},
        {"limit OK", formMain->SpeedButtonChangeMaxIteration, formMain->ButtonOk, "typed again", true},
    };
    for (const InPlace& c : inPlace) {
        c.command->click();
        ASSERT_NE(formMain->MainMode(), mmReady) << c.name;
        if (formMain->MainMode() == mmEditTitle) {
            formMain->EditTitle->setText(c.title);
        } else {
            formMain->ListBoxMaxIteration->setCurrentRow(2);
        }
        c.focus->setFocus();
        QTest::keyClick(c.focus, Qt::Key_Return);
        EXPECT_EQ(Root()->Text, c.title) << c.name;
        EXPECT_EQ(formMain->Scanning(), c.computes) << c.name;
        TicksUntilReady();
        EXPECT_EQ(formMain->MainMode(), mmReady) << c.name;
    }
}

// The palette editor's colour buttons are speed buttons: Tab never stops on
// one, so Enter there never commits the colours in their name.
TEST_F(DesktopTest, TabInThePaletteEditorPassesTheColourButtonsBy) {
    StartReady();
    Activate(editPaletteDlg);
    editPaletteDlg->ButtonOk->setFocus();
    QSet<QWidget*> reached;
    for (int i = 0; i < 20; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached.insert(QApplication::focusWidget());
    }
    EXPECT_TRUE(reached.contains(editPaletteDlg->ButtonCancel));
    EXPECT_TRUE(reached.contains(editPaletteDlg->TrackBarSeparator1));
    for (QWidget* w : reached) EXPECT_EQ(qobject_cast<TSwatchButton*>(w), nullptr) << w->objectName().toStdString();
    editPaletteDlg->reject();
}

// A press, maybe a drag, and the release of one button on the resize box's
// middle, as the window system delivers them.
TEST_F(DesktopTest, TheResizeBoxDragsWithAnyButtonAndTheMenuOpensOnARightClicksRelease) {
    StartReady();
    Activate(formMain);
    formMain->SpeedButtonNewZoomBox->click();
    ASSERT_EQ(formMain->MainMode(), mmNewZoomBox);
    QWindow* window = formMain->windowHandle();
    struct Case {
        Qt::MouseButton button;
        QPoint drag;
        bool menu;  // opens on the release
    } cases[] = {
        {Qt::LeftButton, {-20, -10}, false},
        {Qt::RightButton, {20, 10}, false},  // a right drag that moved the box opens no menu
        {Qt::MiddleButton, {-20, -10}, false},
        {Qt::RightButton, {0, 0}, true},
    };
    for (const Case& c : cases) {
        const QPoint before = formMain->ResizeBox->pos();
        const QPoint at = formMain->ResizeBox->mapTo(formMain, formMain->ResizeBox->rect().center());
        TMenuOnPressGuard guard;
        guard.Pressed(true);
        QTest::mousePress(window, c.button, {}, at);
        QTest::qWait(100);
        guard.Pressed(false);
        EXPECT_FALSE(guard.Opened) << c.button;
        EXPECT_EQ(formMain->MainMode(), mmDragZoomBox) << c.button;
        EXPECT_FALSE(formMain->PopupMenu->isVisible()) << "no menu on the press " << c.button;
        if (!c.drag.isNull()) {
            QTest::mouseMove(window, at + c.drag / 2);
            QTest::mouseMove(window, at + c.drag);
        }
        QTest::mouseRelease(window, c.button, {}, at + c.drag);
        QApplication::processEvents();
        EXPECT_EQ(formMain->ResizeBox->pos(), before + c.drag) << c.button;
        EXPECT_EQ(formMain->MainMode(), mmNewZoomBox) << c.button;
        EXPECT_EQ(formMain->PopupMenu->isVisible(), c.menu) << c.button;
        formMain->PopupMenu->hide();
    }
}

TEST_F(DesktopTest, TheMapWindowsMenuOpensOnTheRightButtonsRelease) {
    StartReady();
    zoomPrmDlg->setWindowState(Qt::WindowNoState);
    Activate(zoomPrmDlg);
    QTreeWidget* tree = zoomPrmDlg->TreeView;
    const QPoint at = tree->viewport()->mapTo(zoomPrmDlg, tree->visualItemRect(zoomPrmDlg->ItemOf(Root())).center());
    TMenuOnPressGuard guard;
    guard.Pressed(true);
    QTest::mousePress(zoomPrmDlg->windowHandle(), Qt::RightButton, {}, at);
    QTest::qWait(100);
    guard.Pressed(false);
    EXPECT_FALSE(guard.Opened);
    EXPECT_FALSE(zoomPrmDlg->PopupMenu->isVisible());
    QTest::mouseRelease(zoomPrmDlg->windowHandle(), Qt::RightButton, {}, at);
    QApplication::processEvents();
    EXPECT_TRUE(zoomPrmDlg->PopupMenu->isVisible());
    zoomPrmDlg->PopupMenu->hide();
}

TEST_F(DesktopTest, AChosenFontLeavesTheMenuBarAndTheWindowsSizeAlone) {
    StartReady();
    Activate(formMain);
    const int barHeight = formMain->menuBar()->height();
    const QFont barFont = formMain->menuBar()->font();
    const QSize size = formMain->size();
    Seams().FontDialog = [](const QFont& current) {
        QFont big = current;
        big.setPointSize(16);
        return std::optional<QFont>(big);
    };
    formMain->miOptionSelectFontClick();
    formMain->layout()->activate();
    QApplication::processEvents();
    EXPECT_EQ(formMain->LabelStatus->font().pointSize(), 16);  // the window's texts took it
    EXPECT_EQ(formMain->menuBar()->font(), barFont);
    EXPECT_EQ(formMain->menuBar()->height(), barHeight);
    EXPECT_EQ(formMain->size(), size);
}

// Every field where a title is typed takes more than Qt's 32,767
// characters, and such a title goes through the map file unchanged.
TEST_F(DesktopTest, ATitleOfAHundredThousandCharactersIsKeptWhole) {
    StartReady();
    const QString title = QString(100000, QChar(u'題'));
    // the map window's in-place editor
    zoomPrmDlg->show();
    zoomPrmDlg->TreeView->editItem(zoomPrmDlg->ItemOf(Root()));
    auto* treeEditor = zoomPrmDlg->TreeView->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(treeEditor, nullptr);
    for (QLineEdit* field : {formMain->EditTitle, zoomInDlg->EditTitle, treeEditor}) {
        field->setText(title);
        EXPECT_EQ(field->text().size(), title.size()) << field->objectName().toStdString();
    }
    // the tree takes it, as from Enter
    auto* delegate = zoomPrmDlg->TreeView->itemDelegate();
    emit delegate->commitData(treeEditor);
    emit delegate->closeEditor(treeEditor);
    EXPECT_TRUE(Root()->Text == S(title)) << Root()->Text.size();  // (a failure would print it all)

    // the main window's field, through the map file
    formMain->SpeedButtonEditTitle->click();
    formMain->EditTitle->setText(title + "!");
    formMain->ButtonOk->click();
    ASSERT_TRUE(errors.empty());
    ASSERT_TRUE(formMain->SaveMapFile());
    TMapTree read;
    ASSERT_TRUE(LoadMapFile(read, dir.file("Vrl.map")));
    EXPECT_TRUE(read.Root()->Text == S(title + "!")) << read.Root()->Text.size();

    // the map file's checks hold at any length
    formMain->SpeedButtonEditTitle->click();
    formMain->EditTitle->setText(title + QStringLiteral("€"));  // not in code page 932
    formMain->ButtonOk->click();
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(formMain->MainMode(), mmEditTitle);
    formMain->ButtonCancel->click();
}

TEST_F(DesktopTest, TheAboutBoxIsCentredAlsoWhenHelpModeShowsIt) {
    StartReady();
    aboutBox->move(0, 0);
    formMain->miHelpMode->trigger();
    ASSERT_EQ(formMain->MainMode(), mmHelpMode);
    formMain->miHelpAbout->trigger();
    ASSERT_TRUE(aboutBox->isVisible());
    const QPoint screenCentre = QGuiApplication::primaryScreen()->geometry().center();
    const QPoint boxCentre = aboutBox->frameGeometry().center();
    // the frame, unknown before the box was first shown, may shift it by its width
    const QPoint frame = aboutBox->geometry().topLeft() - aboutBox->frameGeometry().topLeft();
    EXPECT_LE(std::abs(boxCentre.x() - screenCentre.x()), frame.x() + 1) << boxCentre.x();
    EXPECT_LE(std::abs(boxCentre.y() - screenCentre.y()), frame.y() + 1) << boxCentre.y();
}

}  // namespace
}  // namespace vorlune::ui::test
