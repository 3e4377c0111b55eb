// TFormMain: the command mode, its status text, and what each mode enables.
#include "ui/auxiliary/view3d_dlg.h"
#include "ui/common/qt_text.h"
#include "ui/main/form_main.h"
#include "ui/main/zoom_prm_dlg.h"

namespace vorlune::ui {

namespace {

// The status text a mode sets on entry; nothing for the modes that keep it.
std::optional<QString> StatusText(TMainMode mode) {
    switch (mode) {
        case mmInitialize: return QStringLiteral("初期化中.  お待ちください…");
        // An empty string is still a value, so entering mmReady clears the label, whereas
        // std::nullopt leaves the last text standing.
        case mmReady: return QString();
        case mmEditTitle: return QStringLiteral("タイトルを入力し、OKを押してください。");
        case mmChangeMaxIteration: return QStringLiteral("最大反復回数を選択してOKを押してください。");
        case mmNewZoomBox: return QStringLiteral("ズーム枠を設定して、ズーム・インコマンドを実行してください。");
        case mmSelectZoomBox: return QStringLiteral("ズーム枠を選択してください。");
        case mmZoomIn: return QStringLiteral("ズームイン実行中…");
        case mmZoomOut: return QStringLiteral("ズームアウト実行中…");
        case mmJump: return QStringLiteral("ジャンプコマンド実行中…");
        case mmChangePalette: return QStringLiteral("色パレットの変更…");
        case mmZoomBoxSelected:  // the text names the selected box: set by ChangeMainMode
        case mmNone:
        // The confirmation keeps the selected box's text on show, and a drag keeps the prompt set
        // by mmNewZoomBox.
        case mmDeleteZoomBox:
        case mmDragZoomBox:
        case mmHelpMode: break;
    }
    return std::nullopt;
}

}  // namespace

// The order matters. The mode is stored first because UpdateMainMenu reads FMainMode, and the menu
// is updated before the popup menu and the speed buttons because both copy their enabled state
// from its items.
void TFormMain::ChangeMainMode(TMainMode mode) {
    FMainMode = mode;
    UpdateMainMenu();
    UpdatePopupMenu();
    UpdateSpeedButton();
    std::optional<QString> text = StatusText(mode);
    if (mode == mmZoomBoxSelected) {
        // Box numbers run from 1 to 10. With a number outside that range or an empty entry, text
        // stays unset and the label keeps what it showed.
        const TMapNode* node =
            FSelectedZoomBox >= 1 && FSelectedZoomBox <= 10 ? FZoomBoxNode[FSelectedZoomBox] : nullptr;
        if (node) {
            // Map number 7 titled Spiral gives "選択されたズーム枠 : Map7[Spiral]".
            text = QStringLiteral("選択されたズーム枠 : Map") + QString::number(node->Data.MapNo) + "[" +
                   Q(node->Text) + "]";
        }
    }
    if (text) {
        LabelStatus->setText(*text);
        LabelStatus->adjustSize();
    }
}

// Leaves the status text alone, so a zoom or jump message stays while BeginScan moves from view to
// view. Scan calls this with slNone after ChangeMainMode(mmReady), and the items that depend on
// Scanning() follow only then.
void TFormMain::ChangeScanMode(TMapSlot slot) {
    FScanMode = slot;
    UpdateMainMenu();
    UpdatePopupMenu();
    UpdateSpeedButton();
}

// Does nothing in modes without a box on screen. miZoomInClick relies on this: after ZoomIn the
// mode is mmZoomIn, and the closing call must not disturb the scan just begun.
void TFormMain::CancelCommand() {
    if (In(FMainMode, {mmNewZoomBox, mmDragZoomBox})) {
        HideResizeBox();
    } else if (In(FMainMode, {mmSelectZoomBox, mmZoomBoxSelected})) {
        HideZoomBox();
    }
}

bool TFormMain::CurrentHasChildren() const {
    TMapNode* current = MapNode(slCurrent);
    return current && current->ChildCount() > 0;
}

// Some items depend on no scan being under way, the others on the mode. Help mode enables the
// latter even where the command could not run, such as zooming out from the root; the command
// handlers therefore test the mode again themselves.
void TFormMain::UpdateMainMenu() {
    const TMainMode m = FMainMode;
    const bool idle = !Scanning();
    const bool help = m == mmHelpMode;
    TMapNode* current = MapNode(slCurrent);

    miFileUpdateMapFile->setEnabled(idle);
    miEditTitle->setEnabled(In(m, {mmReady, mmHelpMode}));
    miEditChangeMaxIteration->setEnabled(In(m, {mmReady, mmHelpMode}));
    miEditDeleteZoomBox->setEnabled(In(m, {mmZoomBoxSelected, mmHelpMode}));
    miEditPalette->setEnabled(In(m, {mmReady, mmHelpMode}));
    miEditCopyToClipboard->setEnabled(idle);
    miZoomNewZoomBox->setEnabled(In(m, {mmReady, mmSelectZoomBox, mmZoomBoxSelected, mmHelpMode}));
    miZoomDisplayZoomBox->setEnabled((In(m, {mmReady, mmNewZoomBox, mmDragZoomBox}) && CurrentHasChildren()) || help);
    miZoomIn->setEnabled(In(m, {mmNewZoomBox, mmZoomBoxSelected, mmHelpMode}));
    miZoomOut->setEnabled((m == mmReady && current && current->Parent()) || help);
    miZoomJumpToEntire->setEnabled((m == mmReady && current && current != MapNode(slEntire)) || help);
    miZoomAbort->setEnabled(In(m, {mmNewZoomBox, mmDragZoomBox, mmSelectZoomBox, mmZoomBoxSelected, mmHelpMode}));
    miOptionDisplayMapWindow->setEnabled(idle);
    // The mark is taken from the window, not from the last click, and a dialog that does not exist
    // counts as hidden.
    miOptionDisplayMapWindow->setChecked(FZoomPrmDlg && FZoomPrmDlg->isVisible());
    miOptionDisplay3DWindow->setEnabled(idle);
    miOptionDisplay3DWindow->setChecked(FView3DDlg && FView3DDlg->isVisible());
    miOptionUseImageFiles->setEnabled(idle);
    miOptionSelectFont->setEnabled(idle);
    miHelpMode->setEnabled(In(m, {mmReady, mmHelpMode}));
    miHelpMode->setChecked(help);
}

// Holds no rules of its own: a stale main menu would give a stale popup menu.
void TFormMain::UpdatePopupMenu() {
    piNewZoomBox->setEnabled(miZoomNewZoomBox->isEnabled());
    piDisplayZoomBox->setEnabled(miZoomDisplayZoomBox->isEnabled());
    piZoomIn->setEnabled(miZoomIn->isEnabled());
    piZoomOut->setEnabled(miZoomOut->isEnabled());
    piJumptoEntire->setEnabled(miZoomJumpToEntire->isEnabled());
    piAbort->setText(miZoomAbort->text());
    piAbort->setEnabled(miZoomAbort->isEnabled());
}

void TFormMain::UpdateSpeedButton() {
    // Only the first FSpeedButtonCount entries are read, so each of them needs both a button and a
    // command.
    for (int i = 0; i < FSpeedButtonCount; ++i) {
        auto [button, command] = FSpeedButtons[static_cast<size_t>(i)];
        button->setEnabled(command->isEnabled());
    }
}

}  // namespace vorlune::ui
