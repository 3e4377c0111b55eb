// TFormMain: section "MainForm" of the settings file, and the fonts with the
// font command.
#include <QFontDialog>
#include <QLayout>

#include "ui/auxiliary/help_intro_dlg.h"
#include "ui/auxiliary/help_mode_dlg.h"
#include "ui/auxiliary/view3d_dlg.h"
#include "ui/common/qt_text.h"
#include "ui/common/seams.h"
#include "ui/main/form_main.h"
#include "ui/main/zoom_prm_dlg.h"

namespace vorlune::ui {

namespace {
const char* const kSection = "MainForm";
}

void TFormMain::LoadIniFile() {
    TIniFile& ini = *FIniFile;
    FZoomPrmDlg->LoadIniFile();
    miOptionDisplayMapWindow->setChecked(ini.ReadBool(kSection, "ZoomPrmDlg", true));
    FZoomPrmDlg->setVisible(miOptionDisplayMapWindow->isChecked());
    if (FView3DDlg) FView3DDlg->LoadIniFile();
    miOptionDisplay3DWindow->setChecked(ini.ReadBool(kSection, "View3DDlg", true));
    if (FView3DDlg) FView3DDlg->setVisible(miOptionDisplay3DWindow->isChecked());  // minimized, as created
    miOptionUseImageFiles->setChecked(ini.ReadBool(kSection, "ImageFile", true));
    QFont fixed = PanelClient->font();
    fixed.setFamily(Q(ini.ReadString(kSection, "FixedFontName", "ＭＳ ゴシック")));
    fixed.setPointSize(std::max(1, ini.ReadInteger(kSection, "FixedFontSize", 10)));
    PanelClient->setFont(fixed);
    QFont proportional = font();
    proportional.setFamily(Q(ini.ReadString(kSection, "FontName", "ＭＳ Ｐゴシック")));
    proportional.setPointSize(std::max(1, ini.ReadInteger(kSection, "FontSize", 10)));
    setFont(proportional);
    ChangeFont(font());
    FitLabels();
    // Left and Top place the frame, so that a title bar at 0, 0 is on the
    // screen: the window is placed last, with its size settled, before it
    // is first shown. A layout that settled the size only as the window is
    // shown would place the client area there instead.
    layout()->activate();
    move(ini.ReadInteger(kSection, "Left", 0), ini.ReadInteger(kSection, "Top", 0));
}

void TFormMain::FitLabels() {
    // labels size themselves to their text in the font they have now
    for (QLabel* label : {LabelEntire, LabelWide, LabelCurrent, LabelStatus}) label->adjustSize();
    if (MapNode(slCurrent)) {
        UpdateCurrentLabels();
    } else {
        ShowReadouts(PlaceholderReadouts());
    }
}

FileResult TFormMain::SaveIniFile() {
    TIniFile& ini = *FIniFile;
    // the check marks of the two windows follow their visibility: a window
    // closed by its own close box since the last menu update is hidden
    UpdateMainMenu();
    const std::function<FileResult()> writes[] = {
        [&] { return ini.WriteInteger(kSection, "FontSize", font().pointSize()); },
        [&] { return ini.WriteString(kSection, "FontName", S(font().family())); },
        [&] { return ini.WriteInteger(kSection, "FixedFontSize", PanelClient->font().pointSize()); },
        [&] { return ini.WriteString(kSection, "FixedFontName", S(PanelClient->font().family())); },
        [&] { return ini.WriteInteger(kSection, "Left", x()); },
        [&] { return ini.WriteInteger(kSection, "Top", y()); },
        [&] { return ini.WriteBool(kSection, "ZoomPrmDlg", miOptionDisplayMapWindow->isChecked()); },
        [&] { return ini.WriteBool(kSection, "View3DDlg", miOptionDisplay3DWindow->isChecked()); },
        [&] { return ini.WriteBool(kSection, "ImageFile", miOptionUseImageFiles->isChecked()); },
        [&] { return FView3DDlg ? FView3DDlg->SaveIniFile() : FileResult::Success(); },
        [&] { return FZoomPrmDlg->SaveIniFile(); },
    };
    for (const auto& write : writes) {
        if (FileResult r = write(); !r) return r;
    }
    return FileResult::Success();
}

void TFormMain::ChangeFont(const QFont& chosen) {
    QFont f = font();
    f.setFamily(chosen.family());
    f.setPointSize(chosen.pointSize());
    setFont(f);
    // the client panel keeps the fixed-pitch font, the OK and Cancel panel its own
    PanelClient->setFont(PanelClient->font());
    QFont title = EditTitle->font();
    title.setFamily(chosen.family());
    title.setPointSize(PanelClient->font().pointSize());
    EditTitle->setFont(title);
    for (QWidget* window : std::initializer_list<QWidget*>{FZoomPrmDlg, FHelpIntroDlg, FHelpModeDlg}) {
        if (window) window->setFont(f);
    }
    FitLabels();
    update();
}

void TFormMain::miOptionSelectFontClick(QObject*) {
    if (Scanning()) return;
    std::optional<QFont> chosen;
    if (Seams().FontDialog) {
        chosen = Seams().FontDialog(font());
    } else {
        bool ok = false;
        QFont f = QFontDialog::getFont(&ok, font(), this);
        if (ok) chosen = f;
    }
    if (chosen) ChangeFont(*chosen);
}

}  // namespace vorlune::ui
