#include "ui/auxiliary/help_intro_dlg.h"

#include <QShowEvent>
#include <QVBoxLayout>

#include "platform/help_text.h"
#include "ui/auxiliary/help_mode_dlg.h"
#include "ui/auxiliary/help_topics.h"
#include "ui/common/bevel_panel.h"

namespace vorlune::ui {

namespace {
constexpr int kBorderWidth = 3;  // between the panel's two bevels
}

THelpIntroDlg::THelpIntroDlg(const TIniFile* helpFile, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      FHelpFile(helpFile) {
    setObjectName("HelpIntroDlg");
    setWindowTitle("Introduction");
    QFont helvetica("Helvetica");
    helvetica.setPixelSize(13);
    setFont(helvetica);
    move(0, 0);
    resize(408, 427);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* panel = new TLoweredInnerBevelPanel(this, "PanelIntro", kBorderWidth);
    PanelIntro = panel;
    layout->addWidget(PanelIntro);
    auto* inner = new QVBoxLayout(PanelIntro);
    inner->setContentsMargins(panel->InnerMargin(), panel->InnerMargin(), panel->InnerMargin(), panel->InnerMargin());
    MemoIntro = HelpMemo(PanelIntro, "MemoIntro");
    inner->addWidget(MemoIntro);
}

void THelpIntroDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) FormShow();  // not when the window manager restores it
}

void THelpIntroDlg::FormShow() {
    // The texts follow one another with nothing between them: a line break
    // between two of them is written into the texts as "<cr>". Each missing
    // one shows the not-found text at its place. The raw texts are joined
    // first and their "<cr>" replaced once: the same as replacing after each
    // append, since a replacement leaves no '<' behind to start a new mark.
    std::string text;
    for (const THelpTopic& topic : kHelpTopics) {
        if (topic.Window != "HelpIntroDlg") continue;
        text += FHelpFile ? ReadHelpText(*FHelpFile, std::string(topic.Section), std::string(topic.Key))
                          : std::string(kHelpNotFound);
    }
    ShowHelpText(MemoIntro, text);
}

}  // namespace vorlune::ui
