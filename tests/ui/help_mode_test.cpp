// Help mode and the introduction, driven as a user drives them: every
// control is clicked the way a user clicks it, and the help window's text is
// read back.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QSlider>
#include <QTest>
#include <filesystem>

#include "platform/cp932.h"
#include "platform/help_text.h"
#include "ui_fixture.h"

// Failures show the texts as text.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace vorlune::ui::test {
namespace {

using vorlune::test::WriteFile;

const QString kNotFound = QString::fromUtf8(kHelpNotFound.data(), static_cast<qsizetype>(kHelpNotFound.size()));

// A child of the default entire map: its left half, a little below the middle.
TZoomPrm ChildOfDefaultRootForHelp() {
    TZoomPrm p = DefaultRootZoomPrm();
    p.R1 = -1.45L;
    p.I1 = -0.575L;
    p.Span = 1.5L;
    p.MapNo = -1;
    return p;
}

class HelpModeTest : public WindowsTest {
protected:
    // Writes the help text file: `lines` in UTF-8, stored as the program
    // expects it (code page 932, CR LF).
    void WriteHelpFile(const std::string& lines) { WriteFile(dir.file("vorlune.hlp"), Utf8ToCp932(lines)); }

    // A help text file whose every text names its own section and key.
    void WriteNamingHelpFile() {
        std::string file;
        std::string section;
        for (const THelpTopic& topic : kHelpTopics) {
            if (topic.Section != section) {
                section = topic.Section;
                file += "[" + section + "]\r\n";
            }
            file += std::string(topic.Key) + "=" + section + "/" + std::string(topic.Key) + "\r\n";
        }
        WriteHelpFile(file);
    }

    void EnterHelpMode() {
        formMain->miHelpMode->trigger();
        ASSERT_EQ(formMain->MainMode(), mmHelpMode);
    }

    QString HelpText() const { return helpModeDlg->MemoHelp->toPlainText(); }

    // A click as the user makes it: a menu item is chosen, a button pressed,
    // a track bar's groove clicked, any other control clicked with the left
    // button (the tree view in its viewport, on its first item).
    static void Click(QObject* control) {
        if (auto* item = qobject_cast<QAction*>(control)) {
            item->trigger();
        } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            button->click();
        } else if (auto* slider = qobject_cast<QSlider*>(control)) {
            const int before = slider->value();
            QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() - 4, slider->height() / 2));
            EXPECT_NE(slider->value(), before) << "the click missed the track bar's groove";
        } else if (auto* tree = qobject_cast<QTreeWidget*>(control)) {
            const QRect first = tree->visualItemRect(tree->topLevelItem(0));
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, first.center());
        } else if (auto* widget = qobject_cast<QWidget*>(control)) {
            QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(3, 3));
        }
    }
};

TEST_F(HelpModeTest, EveryControlOfEveryWindowShowsItsOwnText) {
    WriteNamingHelpFile();
    StartReady();
    EXPECT_TRUE(helpModeDlg->UnresolvedControls().empty()) << helpModeDlg->UnresolvedControls().front();
    const TZoomPrm rootBefore = formMain->MapNode(slCurrent)->Data;
    // every file of the folder with its bytes, its inode and the time it was
    // written: help mode writes none of them, not even the same bytes again
    // (every write replaces the file, so a new inode would show it)
    const auto folder = [&] {
        std::vector<std::string> files;
        for (const std::string& name : dir.Entries()) {
            struct stat st {};
            ::stat(dir.file(name).c_str(), &st);
            files.push_back(name + " " + std::to_string(st.st_ino) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                            std::to_string(st.st_mtim.tv_nsec) + " " + vorlune::test::ReadFile(dir.file(name)));
        }
        return files;
    };
    const auto filesBefore = folder();
    QGuiApplication::clipboard()->setText(QStringLiteral("before help mode"));
    EnterHelpMode();
    EXPECT_TRUE(helpModeDlg->isVisible());
    EXPECT_EQ(HelpText(), "Help/HelpMode");

    TFormMain& f = *formMain;
    TView3DDlg& v = *view3DDlg;
    TEditPaletteDlg& p = *editPaletteDlg;
    // The windows whose parts are clicked are opened by their commands first,
    // as a user in help mode opens them.
    const std::vector<std::pair<QObject*, QString>> rows = {
        {f.PanelClient, "Help/HelpMode"},
        {f.ImageEntire, "MainForm/MapEntire"},
        {f.LabelEntire, "MainForm/MapEntire"},
        {f.ImageWide, "MainForm/MapWide"},
        {f.LabelWide, "MainForm/MapWide"},
        {f.ImageCurrent, "MainForm/MapCurrent"},
        {f.LabelCurrent, "MainForm/MapCurrent"},
        {f.LabelTitle, "MainForm/LabelTitle"},
        {f.LabelNestLevel, "MainForm/LabelNestLevel"},
        {f.LabelMaxIter, "MainForm/LabelMaxIter"},
        {f.LabelR1, "MainForm/LabelR1"},
        {f.LabelI1, "MainForm/LabelI1"},
        {f.LabelR2, "MainForm/LabelR2"},
        {f.LabelI2, "MainForm/LabelI2"},
        {f.LabelSpan, "MainForm/LabelSpan"},
        {f.LabelMag, "MainForm/LabelMag"},
        {f.LabelStatus, "MainForm/LabelStatus"},
        {f.PanelStatusBar, "MainForm/LabelStatus"},
        {f.miFileUpdateMapFile, "MainForm/miFileUpdateMapFile"},
        {f.SpeedButtonUpdateMapFile, "MainForm/miFileUpdateMapFile"},
        {f.miZoomNewZoomBox, "MainForm/miZoomNewZoomBox"},
        {f.SpeedButtonNewZoomBox, "MainForm/miZoomNewZoomBox"},
        {f.piNewZoomBox, "MainForm/miZoomNewZoomBox"},
        {f.miZoomDisplayZoomBox, "MainForm/miZoomDisplayZoomBox"},
        {f.SpeedButtonDisplayZoomBox, "MainForm/miZoomDisplayZoomBox"},
        {f.piDisplayZoomBox, "MainForm/miZoomDisplayZoomBox"},
        {f.miZoomIn, "MainForm/miZoomIn"},
        {f.SpeedButtonZoomIn, "MainForm/miZoomIn"},
        {f.piZoomIn, "MainForm/miZoomIn"},
        {f.miZoomOut, "MainForm/miZoomOut"},
        {f.SpeedButtonZoomOut, "MainForm/miZoomOut"},
        {f.piZoomOut, "MainForm/miZoomOut"},
        {f.miZoomJumpToEntire, "MainForm/miZoomJumpToEntire"},
        {f.SpeedButtonJumpToEntire, "MainForm/miZoomJumpToEntire"},
        {f.piJumptoEntire, "MainForm/miZoomJumpToEntire"},
        {f.miZoomAbort, "MainForm/miZoomAbort"},
        {f.SpeedButtonAbort, "MainForm/miZoomAbort"},
        {f.piAbort, "MainForm/miZoomAbort"},
        {f.miEditTitle, "MainForm/miEditTitle"},
        {f.SpeedButtonEditTitle, "MainForm/miEditTitle"},
        {f.miEditChangeMaxIteration, "MainForm/miEditChangeMaxIteration"},
        {f.SpeedButtonChangeMaxIteration, "MainForm/miEditChangeMaxIteration"},
        {f.miEditDeleteZoomBox, "MainForm/miEditDeleteZoomBox"},
        {f.SpeedButtonDeleteZoomBox, "MainForm/miEditDeleteZoomBox"},
        {f.SpeedButtonEditPalette, "MainForm/miEditPalette"},
        {f.miEditPalette, "MainForm/miEditPalette"},
        {f.miEditCopyToClipboard, "MainForm/miEditCopyToClipboard"},
        {f.SpeedButtonCopyToClipboard, "MainForm/miEditCopyToClipboard"},
        {f.miOptionDisplayMapWindow, "MainForm/miOptionDisplayMapWindow"},
        {f.SpeedButtonDisplayMapWindow, "MainForm/miOptionDisplayMapWindow"},
        {f.miOptionDisplay3DWindow, "MainForm/miOptionDisplay3DWindow"},
        {f.SpeedButtonDisplay3DWindow, "MainForm/miOptionDisplay3DWindow"},
        {f.miOptionUseImageFiles, "MainForm/miOptionUseImageFiles"},
        {f.miOptionSelectFont, "MainForm/miOptionSelectFont"},
        {f.miHelpAbout, "MainForm/miHelpAbout"},
        {v.Image3D, "View3D/Image3D"},
        {v.SpeedButtonRotL, "View3D/SpeedButtonRotL"},
        {v.SpeedButtonRotU, "View3D/SpeedButtonRotU"},
        {v.SpeedButtonRotD, "View3D/SpeedButtonRotD"},
        {v.SpeedButtonRotR, "View3D/SpeedButtonRotR"},
        {v.SpeedButtonDepthU, "View3D/SpeedButtonDepthU"},
        {v.SpeedButtonDepthD, "View3D/SpeedButtonDepthD"},
        {zoomPrmDlg->TreeView, "Tree/TreeView"},
        {p.SpeedButtonL, "EditPalette/SpeedButtonL"},
        {p.SpeedButtonS1L, "EditPalette/SpeedButtonS1L"},
        {p.SpeedButtonS1U, "EditPalette/SpeedButtonS1U"},
        {p.SpeedButtonU, "EditPalette/SpeedButtonU"},
        {p.ImagePalette, "EditPalette/ImagePalette"},
        {p.ImageColorSample, "EditPalette/ImageColorSample"},
        {p.TrackBarSeparator1, "EditPalette/TrackBarSeparator1"},
    };
    for (const auto& [control, text] : rows) {
        helpModeDlg->MemoHelp->setPlainText("(nothing shown)");
        Click(control);
        EXPECT_EQ(HelpText(), text) << control->objectName().toStdString();
    }
    // the commands that show a window showed it, and nothing ran
    EXPECT_TRUE(p.isVisible());
    EXPECT_TRUE(v.isVisible());
    EXPECT_TRUE(zoomPrmDlg->isVisible());
    EXPECT_TRUE(aboutBox->isVisible());
    EXPECT_EQ(f.MainMode(), mmHelpMode);
    EXPECT_FALSE(f.ResizeBox->isVisibleTo(f.PanelCurrent));
    EXPECT_FALSE(f.EditTitle->isVisibleTo(f.PanelClient));
    EXPECT_TRUE(f.miOptionUseImageFiles->isChecked());
    EXPECT_EQ(v.ThetaX(), 30);
    EXPECT_EQ(v.ThetaZ(), 30);
    EXPECT_FALSE(v.DepthDown());
    EXPECT_TRUE(p.SpeedButtonL->isChecked());
    const TZoomPrm& rootAfter = f.MapNode(slCurrent)->Data;
    EXPECT_EQ(rootAfter.ColorL, rootBefore.ColorL);
    EXPECT_EQ(rootAfter.ColorU, rootBefore.ColorU);
    EXPECT_EQ(rootAfter.Separator, rootBefore.Separator);
    EXPECT_EQ(folder(), filesBefore);  // no map file, settings or cache file written
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before help mode"));
    EXPECT_TRUE(QGuiApplication::clipboard()->image().isNull());
    EXPECT_TRUE(errors.empty());
}

TEST_F(HelpModeTest, ALowerCaseCrBreaksTheLineAndCapitalsStayAsTheyAre) {
    WriteHelpFile(
        "[Help]\r\nHelpMode=クリックしたものの説明が出ます。<cr>閉じると終わります。\r\n"
        "[MainForm]\r\nLabelMag=Mag.<CR>は倍率<Cr>です\r\n");
    StartReady();
    EnterHelpMode();
    EXPECT_EQ(HelpText(), QStringLiteral("クリックしたものの説明が出ます。\n閉じると終わります。"));
    EXPECT_EQ(helpModeDlg->MemoHelp->document()->blockCount(), 2);  // two lines
    QTest::mouseClick(formMain->LabelMag, Qt::LeftButton);
    EXPECT_EQ(HelpText(), QStringLiteral("Mag.<CR>は倍率<Cr>です"));
}

TEST_F(HelpModeTest, TheStatusLabelAndItsBarAndAMenuItemAndItsButtonShareTheirTexts) {
    WriteHelpFile("[MainForm]\r\nLabelStatus=状態の表示です\r\nmiZoomIn=ズームインです\r\n");
    StartReady();
    EnterHelpMode();
    QTest::mouseClick(formMain->LabelStatus, Qt::LeftButton);
    EXPECT_EQ(HelpText(), QStringLiteral("状態の表示です"));
    helpModeDlg->MemoHelp->clear();
    QTest::mouseClick(formMain->PanelStatusBar, Qt::LeftButton, {}, QPoint(300, 16));
    EXPECT_EQ(HelpText(), QStringLiteral("状態の表示です"));
    formMain->miZoomIn->trigger();
    EXPECT_EQ(HelpText(), QStringLiteral("ズームインです"));
    helpModeDlg->MemoHelp->clear();
    formMain->SpeedButtonZoomIn->click();
    EXPECT_EQ(HelpText(), QStringLiteral("ズームインです"));
    // the pop-up item explains its main-menu twin
    helpModeDlg->MemoHelp->clear();
    formMain->piZoomIn->trigger();
    EXPECT_EQ(HelpText(), QStringLiteral("ズームインです"));
}

TEST_F(HelpModeTest, AClickOnSomethingWithoutATextLeavesTheTextAndBringsTheWindowBack) {
    WriteHelpFile("[MainForm]\r\nLabelSpan=幅です\r\n");
    StartReady();
    EnterHelpMode();
    QTest::mouseClick(formMain->LabelSpan, Qt::LeftButton);
    EXPECT_EQ(HelpText(), QStringLiteral("幅です"));
    formMain->miEditPalette->trigger();
    helpModeDlg->MemoHelp->setPlainText("前の説明");
    editPaletteDlg->ButtonOk->click();  // a control of no row
    EXPECT_EQ(HelpText(), QStringLiteral("前の説明"));
    EXPECT_TRUE(editPaletteDlg->isVisible());  // OK does not close it in help mode
    // a text missing from the file, and a help window the user hid away
    helpModeDlg->hide();
    QTest::mouseClick(formMain->LabelMag, Qt::LeftButton);
    EXPECT_TRUE(helpModeDlg->isVisible());
    EXPECT_EQ(HelpText(), kNotFound);
    // minimized, it comes back too: a text nobody can see helps nobody
    helpModeDlg->setWindowState(Qt::WindowMinimized);
    QTest::mouseClick(formMain->LabelSpan, Qt::LeftButton);
    EXPECT_FALSE(helpModeDlg->isMinimized());
    EXPECT_EQ(HelpText(), QStringLiteral("幅です"));
}

TEST_F(HelpModeTest, TheCloseBoxEndsHelpModeAndTakesThePaletteEditorAlong) {
    StartReady();
    EnterHelpMode();
    EXPECT_TRUE(formMain->miHelpMode->isChecked());
    EXPECT_EQ(HelpText(), kNotFound);  // no help text file
    formMain->SpeedButtonEditPalette->click();
    ASSERT_TRUE(editPaletteDlg->isVisible());
    view3DDlg->show();

    helpModeDlg->close();
    EXPECT_EQ(formMain->MainMode(), mmReady);
    EXPECT_FALSE(helpModeDlg->isVisible());
    EXPECT_FALSE(editPaletteDlg->isVisible());
    EXPECT_TRUE(view3DDlg->isVisible());  // the other windows stay as they are
    EXPECT_FALSE(formMain->miHelpMode->isChecked());
    // and the commands run again
    formMain->SpeedButtonNewZoomBox->click();
    EXPECT_EQ(formMain->MainMode(), mmNewZoomBox);
    // Escape in the help window is no close box
    formMain->CancelCommand();
    EnterHelpMode();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(helpModeDlg, &escape);
    EXPECT_TRUE(helpModeDlg->isVisible());
    EXPECT_EQ(formMain->MainMode(), mmHelpMode);
    // the command ends it too
    formMain->miHelpMode->trigger();
    EXPECT_EQ(formMain->MainMode(), mmReady);
    EXPECT_FALSE(helpModeDlg->isVisible());
}

TEST_F(HelpModeTest, HelpModeBeginsOnlyFromReadyAndNeverByTheCloseBox) {
    StartReady();
    formMain->SpeedButtonNewZoomBox->click();
    ASSERT_EQ(formMain->MainMode(), mmNewZoomBox);
    formMain->miHelpModeClick(formMain->miHelpMode);  // disabled in the menu; reached anyway
    EXPECT_EQ(formMain->MainMode(), mmNewZoomBox);
    EXPECT_FALSE(helpModeDlg->isVisible());
    formMain->CancelCommand();
    // a help window that is open outside help mode only closes
    helpModeDlg->show();
    helpModeDlg->close();
    EXPECT_EQ(formMain->MainMode(), mmReady);
    EXPECT_FALSE(helpModeDlg->isVisible());
}

TEST_F(HelpModeTest, TheIntroductionJoinsItsThreeTextsAndLeavesHelpModeOn) {
    StartReady();
    formMain->miHelpIntroduction->trigger();
    ASSERT_TRUE(helpIntroDlg->isVisible());
    // no file: three missing texts in a row, on one line
    EXPECT_EQ(helpIntroDlg->MemoIntro->toPlainText(), kNotFound + kNotFound + kNotFound);
    EXPECT_EQ(helpIntroDlg->MemoIntro->document()->blockCount(), 1);
    helpIntroDlg->close();
    EXPECT_FALSE(helpIntroDlg->isVisible());

    // filled anew on every showing; a line break between two texts is the texts' own
    WriteHelpFile("[help]\r\nintro1=はじめに。<cr>\r\nIntro2=次に\r\nIntro3=、最後に。\r\n");
    EnterHelpMode();
    formMain->miHelpIntroduction->trigger();
    EXPECT_TRUE(helpIntroDlg->isVisible());
    EXPECT_EQ(helpIntroDlg->MemoIntro->toPlainText(), QStringLiteral("はじめに。\n次に、最後に。"));
    EXPECT_EQ(formMain->MainMode(), mmHelpMode);
    EXPECT_TRUE(helpModeDlg->isVisible());
    helpIntroDlg->setWindowState(Qt::WindowMinimized);
    formMain->miHelpIntroduction->trigger();  // brought up again
    EXPECT_FALSE(helpIntroDlg->isMinimized());
}

TEST_F(HelpModeTest, AClickOnTheTreeInHelpModeOnlyExplains) {
    WriteHelpFile("[Tree]\r\nTreeView=マップのツリーです\r\n");
    StartReady();
    zoomPrmDlg->showNormal();
    ASSERT_TRUE(zoomPrmDlg->AddZoomPrm(formMain->MapNode(slCurrent), "子", ChildOfDefaultRootForHelp()));
    QTreeWidget* tree = zoomPrmDlg->TreeView;
    QTreeWidgetItem* root = tree->topLevelItem(0);
    QTreeWidgetItem* child = root->child(0);
    zoomPrmDlg->SelectNode(formMain->MapNode(slCurrent));
    ASSERT_EQ(tree->currentItem(), root);

    EnterHelpMode();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(child).center());
    EXPECT_EQ(HelpText(), QStringLiteral("マップのツリーです"));
    EXPECT_EQ(tree->currentItem(), root);  // the selection stays
    // a click on the selected item, and F2, would edit its title
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(root).center());
    QTest::keyClick(tree, Qt::Key_F2);
    EXPECT_EQ(tree->findChild<QLineEdit*>(), nullptr);

    // outside help mode the tree is the tree again
    formMain->miHelpMode->trigger();
    helpModeDlg->MemoHelp->clear();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(child).center());
    EXPECT_EQ(tree->currentItem(), child);
    EXPECT_EQ(HelpText(), QString());
}

TEST_F(HelpModeTest, TheHelpWindowsAreMadeAsDesignedAndTakeTheChosenFont) {
    Start();
    for (QDialog* window : std::initializer_list<QDialog*>{helpModeDlg, helpIntroDlg}) {
        EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_FALSE(window->isVisible());
    }
    EXPECT_EQ(helpModeDlg->windowTitle(), "Help Mode");
    EXPECT_EQ(helpModeDlg->pos(), QPoint(0, 1));
    EXPECT_EQ(helpModeDlg->size(), QSize(308, 227));
    EXPECT_EQ(helpIntroDlg->windowTitle(), "Introduction");
    EXPECT_EQ(helpIntroDlg->pos(), QPoint(0, 0));
    EXPECT_EQ(helpIntroDlg->size(), QSize(408, 427));
    for (QPlainTextEdit* memo : {helpModeDlg->MemoHelp, helpIntroDlg->MemoIntro}) {
        EXPECT_TRUE(memo->isReadOnly());
        EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        EXPECT_EQ(memo->toPlainText(), "MemoHelp");
    }
    // the settings' font (none stored: the default) reaches both at start-up
    EXPECT_EQ(helpModeDlg->font().family(), formMain->font().family());
    EXPECT_EQ(helpIntroDlg->font().pointSize(), 10);

    Seams().FontDialog = [](const QFont&) { return std::optional<QFont>(QFont("IPAGothic", 14)); };
    TicksUntilReady();
    formMain->miOptionSelectFont->trigger();
    Seams().FontDialog = nullptr;
    for (QDialog* window : std::initializer_list<QDialog*>{helpModeDlg, helpIntroDlg}) {
        EXPECT_EQ(window->font().family(), "IPAGothic") << window->windowTitle().toStdString();
        EXPECT_EQ(window->font().pointSize(), 14) << window->windowTitle().toStdString();
    }
}

TEST(ProgramWindows, TheNineWindowsAreMadeInTheirOrder) {
    vorlune::test::TempDir dir;
    TIniFile ini(dir.file("vorlune.ini"));
    const TIniFile help(dir.file("vorlune.hlp"));
    QStringList made;
    TProgramWindows windows =
        CreateProgramWindows(Q(dir.path() + "/"), &ini, &help, [&](QWidget* window) { made << window->windowTitle(); });
    windows.FormMain->TimerIdle->stop();
    EXPECT_EQ(made, (QStringList{"Vorlune", "Confirm", "About", "Map Window", "Zoom In", "3D View", "Palette Editor",
                                 "Help Mode", "Introduction"}));
    EXPECT_TRUE(windows.HelpModeDlg->UnresolvedControls().empty());
}

TEST_F(HelpModeTest, AHostileHelpFileNeverHoldsUpAClick) {
    // a line of ten megabytes that opens a section it never closes, then
    // bytes that are no code page 932
    WriteFile(dir.file("vorlune.hlp"),
              "[" + std::string(10 << 20, '\x83') + "\r\n[MainForm]\r\nLabelMag=\x85\x5D\xFF\r\n");
    StartReady();
    EnterHelpMode();
    QTest::mouseClick(formMain->LabelSpan, Qt::LeftButton);
    EXPECT_EQ(HelpText(), kNotFound);
    QTest::mouseClick(formMain->LabelMag, Qt::LeftButton);
    EXPECT_EQ(HelpText(), QString(QChar(0xFFFD)) + "]" + QChar(0xFFFD));
}

// The help text file that ships: every control explains itself in it. Also
// the README's picture of help mode:
//   VORLUNE_HELP_SCREENSHOT=path ui_tests --gtest_filter=HelpModeTest.TheShippedHelpFile*
TEST_F(HelpModeTest, TheShippedHelpFileExplainsEveryControl) {
    std::filesystem::copy_file(VORLUNE_HELP_FILE, dir.file("vorlune.hlp"));
    StartReady();
    EnterHelpMode();
    EXPECT_TRUE(HelpText().contains(QStringLiteral("ヘルプモード")));
    formMain->miEditPalette->trigger();
    formMain->miOptionDisplay3DWindow->trigger();
    formMain->miOptionDisplayMapWindow->trigger();
    for (const THelpTopic& topic : kHelpTopics) {
        for (std::string_view name : topic.Controls) {
            // (the help-mode item shows its text on entering; clicked now, it would leave)
            if (name.empty() || name == "miHelpMode") continue;
            QWidget* window = topic.Window == "FormMain"     ? static_cast<QWidget*>(formMain)
                              : topic.Window == "ZoomPrmDlg" ? static_cast<QWidget*>(zoomPrmDlg)
                              : topic.Window == "View3DDlg"  ? static_cast<QWidget*>(view3DDlg)
                                                             : static_cast<QWidget*>(editPaletteDlg);
            QObject* control = window->findChild<QObject*>(QString::fromUtf8(name.data(), qsizetype(name.size())));
            ASSERT_NE(control, nullptr) << name;
            helpModeDlg->MemoHelp->clear();
            Click(control);
            EXPECT_GT(HelpText().size(), 20) << name;
            EXPECT_NE(HelpText(), kNotFound) << name;
        }
    }
    formMain->miHelpIntroduction->trigger();
    EXPECT_TRUE(helpIntroDlg->MemoIntro->toPlainText().startsWith(QStringLiteral("Vorlune へようこそ")));
    EXPECT_FALSE(helpIntroDlg->MemoIntro->toPlainText().contains(kNotFound));
    helpIntroDlg->hide();

    // The picture: the main window in help mode after a click on the new-zoom-box
    // button, with the help window beside it as a user would move it there.
    if (const char* path = std::getenv("VORLUNE_HELP_SCREENSHOT")) {
        editPaletteDlg->hide();
        formMain->SpeedButtonNewZoomBox->click();
        const QPixmap main = formMain->grab();
        helpModeDlg->resize(308, 300);
        const QPixmap help = helpModeDlg->grab();
        // offscreen windows have no frame: the help window gets a caption
        // bar drawn here, so that it reads as the window it is
        constexpr int kGap = 12;
        constexpr int kCaption = 22;
        const int left = main.width() + kGap;
        QImage picture(left + help.width(), std::max(main.height(), kCaption + help.height()), QImage::Format_RGB32);
        picture.fill(QColor(0x60, 0x60, 0x60));
        QPainter painter(&picture);
        painter.drawPixmap(0, 0, main);
        painter.fillRect(left, 0, help.width(), kCaption, QColor(0, 0, 0x80));
        painter.setPen(Qt::white);
        painter.setFont(formMain->font());
        painter.drawText(QRect(left + 6, 0, help.width() - 6, kCaption), Qt::AlignVCenter, helpModeDlg->windowTitle());
        painter.drawPixmap(left, kCaption, help);
        painter.end();
        EXPECT_TRUE(picture.save(path)) << path;
    }
}

}  // namespace
}  // namespace vorlune::ui::test
