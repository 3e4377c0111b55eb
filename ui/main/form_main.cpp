// TFormMain: creation and layout, and the one dispatch through which every
// command, its speed button and its pop-up twin reach their handler.
#include "ui/main/form_main.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLayout>
#include <QMenuBar>

#include "maps/map_file.h"
#include "maps/readouts.h"
#include "ui/common/qt_text.h"
#include "ui/common/title_field.h"
#include "ui/main/glyphs.h"

namespace vorlune::ui {

namespace {

// The client area under the menu: speed bar, client panel, status bar.
constexpr int kClientWidth = 615;
// The speed bar and the status bar both take this height, so the client area is twice 32 plus 410,
// or 474 pixels high.
constexpr int kBarHeight = 32;
constexpr int kClientPanelHeight = 410;
const QColor kViewGreen(0, 128, 0);

// The parent owns the panel. The frame is drawn inside `bounds` and does not shift the children:
// they are placed from the panel's outer corner, and have to leave room for the border themselves.
QFrame* Panel(QWidget* parent, const char* name, QRect bounds, QFrame::Shadow shadow) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setFrameStyle(QFrame::Panel | shadow);
    panel->setLineWidth(1);
    panel->setGeometry(bounds);
    return panel;
}

// The label is fitted to the text given here. No layout holds it, so a later setText alone keeps
// the old size and a longer text would be cut: a change of text needs a new adjustSize too.
QLabel* Label(QWidget* parent, const char* name, const QString& text, QPoint at) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->move(at);
    label->adjustSize();
    return label;
}

}  // namespace

// Qt keeps override cursors on a stack. Each object pushes one and its destructor pops one, so
// nested waits unwind in order, and an early return or an exception also gives the former cursor
// back.
TWaitCursor::TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
TWaitCursor::~TWaitCursor() { QApplication::restoreOverrideCursor(); }

// The order of the steps matters. The menus come before the speed bar, whose buttons take the menu
// items' pointers by value; the client panel comes before the shapes, which are children of its
// view panels; and event filters and map slots need the finished controls.
TFormMain::TFormMain(const QString& programFolder, TIniFile* iniFile, QWidget* parent)
    : QMainWindow(parent), FProgramFolder(programFolder), FIniFile(iniFile) {
    setObjectName("FormMain");
    setWindowTitle("Vorlune");
    setFont(QFont(QStringLiteral("ＭＳ Ｐゴシック"), 10));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    auto* client = new QWidget(this);
    client->setObjectName("ClientArea");
    client->setFixedSize(kClientWidth, 2 * kBarHeight + kClientPanelHeight);
    setCentralWidget(client);

    CreateMenus();
    PanelSpeedBar = Panel(client, "PanelSpeedBar", QRect(0, 0, kClientWidth, kBarHeight), QFrame::Raised);
    PanelClient = Panel(client, "PanelClient", QRect(0, kBarHeight, kClientWidth, kClientPanelHeight), QFrame::Plain);
    // Panel() always sets a panel frame, so it is taken off again here, and the client panel shows
    // no border between the two bars.
    PanelClient->setFrameStyle(QFrame::NoFrame);
    PanelStatusBar = Panel(client, "PanelStatusBar",
                           QRect(0, kBarHeight + kClientPanelHeight, kClientWidth, kBarHeight), QFrame::Sunken);
    CreateSpeedBar();
    CreateClientPanel();
    CreateShapes();
    CreateStatusBar();
    // These controls are both entered in FPassiveControls and watched by the event filter. The
    // four editing controls after the loop are watched but kept out of the set, so membership
    // tells the two kinds apart.
    for (QWidget* passive :
         std::initializer_list<QWidget*>{PanelStatusBar, LabelStatus, PanelClient, LabelEntire, LabelWide, LabelCurrent,
                                         LabelTitle, LabelR2, LabelI2, LabelR1, LabelI1, LabelSpan, LabelMag,
                                         LabelNestLevel, LabelMaxIter, ImageWide, ImageCurrent, ImageEntire}) {
        FPassiveControls.insert(passive);
        passive->installEventFilter(this);
    }
    EditTitle->installEventFilter(this);
    ButtonOk->installEventFilter(this);
    ButtonCancel->installEventFilter(this);
    ListBoxMaxIteration->installEventFilter(this);
    connect(ButtonOk, &QPushButton::clicked, this, &TFormMain::ButtonOkClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TFormMain::ButtonCancelClick);
    // The window now follows its layout's size hint, which is the fixed client area plus the menu
    // bar. A menu bar of another height would therefore change the window, not the client area.
    layout()->setSizeConstraint(QLayout::SetFixedSize);  // not sizable

    TimerIdle = new QTimer(this);
    TimerIdle->setObjectName("TimerIdle");
    TimerIdle->setInterval(10);
    // Timeouts are delivered by the event loop, so Idle runs in the window's own thread between
    // other events, at best every 10 milliseconds. While a handler keeps the loop busy no tick
    // arrives, unless that handler processes events itself.
    connect(TimerIdle, &QTimer::timeout, this, &TFormMain::Idle);

    // FormCreate
    FMainMode = mmNone;
    FScanMode = slNone;
    // Entry 0 stays null and the three views take entries 1 to 3. The views were made by
    // CreateClientPanel, so this cannot move above it.
    FMapImage = {nullptr, ImageEntire, ImageWide, ImageCurrent};
    FCurrentNode = nullptr;
    for (TMapSlot slot : {slEntire, slWide, slCurrent}) {
        FMapBmp[slot] = std::make_unique<TBmp256>();
        MapImageClear(slot);
    }
    // rows of 13 pixels, so that all eight show in the list's 108 pixels
    FillMaxIterationList(ListBoxMaxIteration, MaxIterationTable, kLimitRowHeight);
    // Both arrays are used from 1 to 10, matching the object names ZoomBox1 to ZoomBox10; cell 0
    // is not set here. The shapes are shared, not copied: both arrays point to the same ten
    // widgets.
    for (int i = 1; i <= 10; ++i) FZoomBoxShape[static_cast<size_t>(i)] = ZoomBox[static_cast<size_t>(i)];
    FComputing = false;
    // The folder and the file name are joined as they are, with no separator put between them, so
    // one of the two has to bring it. The result is UTF-8.
    FMapFileName = S(FProgramFolder) + kMapFileName;
    FInIdle = false;
    // what mmNone enables, before the first tick
    UpdateMainMenu();
    UpdatePopupMenu();
    UpdateSpeedButton();
    // Started last, when the controls, bitmaps and modes that a tick may need are set up.
    TimerIdle->start();
}

// The menu owns the new action; the caller only keeps the pointer. The item does nothing when
// chosen until its triggered signal is connected.
QAction* TFormMain::MenuItem(QMenu* menu, const char* name, const QString& caption) {
    auto* action = menu->addAction(caption);
    action->setObjectName(name);
    return action;
}

// Builds both menus from tables. The menu bar has to come first: its loop fills the item members,
// and the pop-up loop reads them to find each twin.
void TFormMain::CreateMenus() {
    QMenuBar* bar = menuBar();
    // The menu bar keeps the desktop's font whatever font the window's texts
    // take, as its drop-down menus do, and so the window keeps its height.
    QFont desktop = QApplication::font(bar);
    // Marks every attribute of the font as set on purpose. Qt hands a window's font down to its
    // children for the attributes they have not set, so without this the menu bar would still take
    // on the window's font.
    desktop.setResolveMask(QFont::AllPropertiesResolved);
    bar->setFont(desktop);

    // The menu bar, a row an entry in the order shown. A row names its menu
    // or item once: the member it is kept in, its object name (the help
    // file's key) and, for an item, its handler miNameClick all follow from
    // that one name. A row naming neither is a separator.
    enum class TCheck : std::uint8_t { None, Unchecked, Checked };
    // An item goes into the menu of the nearest menu row above it, so the table has to begin with
    // a menu row. A row marked ExplainAndShow must also give showForHelp, because Dispatch calls
    // it without a test. A row that says nothing more than its caption is explained in help mode
    // and has no check mark.
    struct TMenuRow {
        QMenu* TFormMain::*menu;    // a menu of the bar, holding the items after it
        QAction* TFormMain::*item;  // an item of that menu
        const char* name;
        CommandHandler handler;
        const char* caption;  // UTF-8
        THelpModeAction inHelpMode = THelpModeAction::Explain;
        CommandHandler showForHelp = nullptr;
        TCheck check = TCheck::None;
    };
#define VORLUNE_MENU(m) &TFormMain::m, nullptr, #m, nullptr
// For example, VORLUNE_ITEM(miZoomIn) gives a null menu, the member miZoomIn, the name "miZoomIn"
// and the handler miZoomInClick. A misspelt name fails to compile instead of leaving a dead item.
#define VORLUNE_ITEM(m) nullptr, &TFormMain::m, #m, &TFormMain::m##Click
    // A new command needs a row here, an action member of that name, and a handler of the same
    // name with Click added.
    static const TMenuRow menuRows[] = {
        {VORLUNE_MENU(miFile), "ファイル (&F)"},
        {VORLUNE_ITEM(miFileUpdateMapFile), "マップファイルの更新 (&U)"},
        {},
        // no help text: exit always exits
        {VORLUNE_ITEM(miFileExit), "終了 (&X)", THelpModeAction::Run},

        {VORLUNE_MENU(miEdit), "編集 (&E)"},
        {VORLUNE_ITEM(miEditTitle), "タイトルの変更 (&T) ..."},
        {VORLUNE_ITEM(miEditChangeMaxIteration), "最大反復回数の変更 (&I) ..."},
        {VORLUNE_ITEM(miEditDeleteZoomBox), "ズーム枠の削除 (&D)"},
        {VORLUNE_ITEM(miEditPalette), "色パレットの変更 (&P) ...", THelpModeAction::ExplainAndShow,
         &TFormMain::ShowPaletteEditorForHelp},
        {},
        {VORLUNE_ITEM(miEditCopyToClipboard), "クリップボードへコピー (&C)"},

        {VORLUNE_MENU(miZoom), "ズーム (&Z)"},
        {VORLUNE_ITEM(miZoomNewZoomBox), "ズーム枠の新規作成 (&N)"},
        {VORLUNE_ITEM(miZoomDisplayZoomBox), "ズーム枠の表示 (&V)"},
        {},
        {VORLUNE_ITEM(miZoomIn), "ズームイン (&I)"},
        {},
        {VORLUNE_ITEM(miZoomOut), "ズームアウト (&O)"},
        {VORLUNE_ITEM(miZoomJumpToEntire), "全体図へ戻る (&E)"},
        {},
        {VORLUNE_ITEM(miZoomAbort), "キャンセル (&C)"},

        {VORLUNE_MENU(miOption), "オプション (&O)"},
        {VORLUNE_ITEM(miOptionDisplayMapWindow), "マップウィンドウの表示 (&M)", THelpModeAction::ExplainAndShow,
         &TFormMain::ShowMapWindowForHelp, TCheck::Unchecked},
        {VORLUNE_ITEM(miOptionDisplay3DWindow), "3Dウィンドウの表示 (&V)", THelpModeAction::ExplainAndShow,
         &TFormMain::Show3DWindowForHelp, TCheck::Unchecked},
        {},
        {VORLUNE_ITEM(miOptionUseImageFiles), "イメージファイルの作成 (&I)", THelpModeAction::Explain, nullptr,
         TCheck::Checked},
        {},
        {VORLUNE_ITEM(miOptionSelectFont), "フォント選択 (&F) ..."},

        {VORLUNE_MENU(miHelp), "ヘルプ (&H)"},
        // the introduction is read beside help mode, and the help-mode command ends it
        {VORLUNE_ITEM(miHelpIntroduction), "はじめに (&I) ...", THelpModeAction::Run},
        {VORLUNE_ITEM(miHelpMode), "ヘルプモード (&H) ...", THelpModeAction::Run, nullptr, TCheck::Unchecked},
        {VORLUNE_ITEM(miHelpAbout), "バージョン情報 (&A) ...", THelpModeAction::ExplainAndShow,
         &TFormMain::ShowAboutBoxForHelp},
    };
    // The menu being filled: each menu row replaces it, and the item and separator rows after that
    // row go into it.
    QMenu* menu = nullptr;
    for (const TMenuRow& row : menuRows) {
        if (row.menu) {
            menu = bar->addMenu(QString::fromUtf8(row.caption));
            menu->setObjectName(row.name);
            // The menu and its entry in the bar are two objects. Both get the name, so either one
            // leads to the same key.
            menu->menuAction()->setObjectName(row.name);
            // aboutToShow comes before the menu is drawn, so its items appear in their present
            // state however long ago they were last updated.
            connect(menu, &QMenu::aboutToShow, this, &TFormMain::UpdateMainMenu);  // miMenuClick
            this->*row.menu = menu;
        } else if (row.item) {
            QAction* item = MenuItem(menu, row.name, QString::fromUtf8(row.caption));
            // setChecked emits toggled but not triggered, so setting the first mark runs no
            // handler.
            if (row.check != TCheck::None) item->setCheckable(true);
            if (row.check == TCheck::Checked) item->setChecked(true);
            this->*row.item = item;
            Command(item, row.handler, row.inHelpMode, row.showForHelp);
        } else {
            menu->addSeparator();
        }
    }

    // The pop-up menu: each item runs its twin's command, with the pop-up item
    // itself as the sender.
    struct TPopupRow {
        // The pop-up items have no handler or help-mode setting of their own; both come from the
        // twin's entry in FCommands.
        QAction* TFormMain::*item;  // none: a separator
        const char* name;
        QAction* TFormMain::*twin;
        const char* caption;  // UTF-8
    };
// For example, VORLUNE_POPUP(piAbort, miZoomAbort) gives the member piAbort, the name "piAbort"
// and the twin miZoomAbort.
#define VORLUNE_POPUP(p, twin) &TFormMain::p, #p, &TFormMain::twin
    static const TPopupRow popupRows[] = {
        {VORLUNE_POPUP(piNewZoomBox, miZoomNewZoomBox), "ズーム枠の新規作成"},
        {VORLUNE_POPUP(piDisplayZoomBox, miZoomDisplayZoomBox), "ズーム枠の表示"},
        {},
        {VORLUNE_POPUP(piZoomIn, miZoomIn), "ズームイン"},
        {},
        {VORLUNE_POPUP(piZoomOut, miZoomOut), "ズームアウト"},
        {VORLUNE_POPUP(piJumptoEntire, miZoomJumpToEntire), "全体図へ戻る"},
        {},
        {VORLUNE_POPUP(piAbort, miZoomAbort), "キャンセル"},
    };
#undef VORLUNE_MENU
#undef VORLUNE_ITEM
#undef VORLUNE_POPUP
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName("PopupMenu");
    for (const TPopupRow& row : popupRows) {
        if (!row.item) {
            PopupMenu->addSeparator();
            continue;
        }
        QAction* item = MenuItem(PopupMenu, row.name, QString::fromUtf8(row.caption));
        QAction* twin = this->*row.twin;
        // The twin is the key for finding the command, as pop-up items are not entered in
        // FCommands: with the item itself as the key, Dispatch would find nothing and return. Both
        // pointers are captured by value because they are locals of the loop.
        connect(item, &QAction::triggered, this, [this, item, twin] { Dispatch(twin, item); });
        this->*row.item = item;
    }
    connect(PopupMenu, &QMenu::aboutToShow, this, &TFormMain::UpdatePopupMenu);  // PopupMenuPopup
    // TReleasePopup makes the menu its parent, so it is deleted along with the menu.
    FReleasePopup = new TReleasePopup(PopupMenu);
    // The menu stays shut only if the press fell in the drag mode and the box really moved. A
    // right click on the box without a movement still opens it.
    FReleasePopup->Declined = [this] { return FPopupOnDrag && FResizeBoxMoved; };
}

// Enters the item in FCommands, where Dispatch finds it for the menu item, the pop-up twin and the
// speed button alike. Only the menu item's own signal is connected here; the other two connect
// themselves where they are made.
void TFormMain::Command(QAction* item, CommandHandler handler, THelpModeAction inHelpMode, CommandHandler showForHelp) {
    FCommands[item] = {handler, inHelpMode, showForHelp};
    connect(item, &QAction::triggered, this, [this, item](bool checked) {
        // A checkable item flips itself before its handler runs; the handlers
        // decide the check marks themselves, so the flip is taken back first.
        if (item->isCheckable()) {
            // If an unchecked item is clicked, `checked` arrives as true and the mark is set back
            // to false, so the handler sees the state from before the click. A speed button calls
            // Dispatch directly and flips nothing, so both ways reach the handler with the same
            // state. The blocker keeps this correction from emitting toggled.
            QSignalBlocker block(item);
            item->setChecked(!checked);
        }
        Dispatch(item, item);
    });
}

// `command` selects the handler and `sender` is the object the user clicked, which may be a pop-up
// item or a button. An action without an entry in FCommands is ignored.
void TFormMain::Dispatch(QAction* command, QObject* sender) {
    const auto found = FCommands.find(command);
    if (found == FCommands.end()) return;
    const TCommand& c = found->second;
    // Help mode shows the text of the item, pop-up item or button clicked,
    // and the command does nothing else, except the few marked otherwise.
    if (IsHelpMode() && c.inHelpMode != THelpModeAction::Run) {
        // The sender, not the command, is passed on, so the help text is looked up for the very
        // object clicked. The text comes first, then the window that an ExplainAndShow row adds to
        // it.
        DisplayHelp(sender);
        if (c.inHelpMode == THelpModeAction::ExplainAndShow) (this->*c.showForHelp)(sender);
        return;
    }
    (this->*c.handler)(sender);
}

// Makes a button of 25 by 25 pixels on the speed bar, `left` pixels from its left edge. `command`
// has to be a menu item already entered by Command, or a click would do nothing.
QToolButton* TFormMain::SpeedButton(const char* name, int left, const QString& hint, QAction* command) {
    auto* button = new QToolButton(PanelSpeedBar);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setGeometry(left, 4, 25, 25);
    button->setIconSize(QSize(16, 16));
    // The glyph's name is the button's name without its first 11 characters: "SpeedButtonZoomIn"
    // asks for "ZoomIn". A name with another prefix would ask for the wrong glyph.
    button->setIcon(SpeedButtonGlyph(QString(name).mid(int(std::strlen("SpeedButton")))));
    button->setToolTip(hint);
    // A click leaves the keyboard focus where it is, for instance in the title field while a title
    // is being typed.
    button->setFocusPolicy(Qt::NoFocus);
    // the command, with the button itself as the sender
    connect(button, &QToolButton::clicked, this, [this, button, command] { Dispatch(command, button); });
    // The cells are filled in the order of the calls. The fourteen buttons of CreateSpeedBar take
    // 0 to 13, so one more button needs a cell 14.
    FSpeedButtons[static_cast<size_t>(FSpeedButtonCount++)] = {button, command};
    return button;
}

// Buttons of a group stand 28 pixels apart, 25 for the button and 3 between. A new group starts 45
// after the last button, which leaves a gap of 20: 162 is followed by 207, and 347 by 392.
void TFormMain::CreateSpeedBar() {
    SpeedButtonUpdateMapFile =
        SpeedButton("SpeedButtonUpdateMapFile", 5, QStringLiteral("マップファイルの更新"), miFileUpdateMapFile);
    SpeedButtonEditTitle = SpeedButton("SpeedButtonEditTitle", 50, QStringLiteral("タイトルの変更"), miEditTitle);
    SpeedButtonChangeMaxIteration = SpeedButton("SpeedButtonChangeMaxIteration", 78,
                                                QStringLiteral("最大反復回数の変更"), miEditChangeMaxIteration);
    SpeedButtonDeleteZoomBox =
        SpeedButton("SpeedButtonDeleteZoomBox", 106, QStringLiteral("ズーム枠の削除"), miEditDeleteZoomBox);
    SpeedButtonEditPalette =
        SpeedButton("SpeedButtonEditPalette", 134, QStringLiteral("色パレットの変更"), miEditPalette);
    SpeedButtonCopyToClipboard =
        SpeedButton("SpeedButtonCopyToClipboard", 162, QStringLiteral("クリップボードへコピー"), miEditCopyToClipboard);
    SpeedButtonNewZoomBox =
        SpeedButton("SpeedButtonNewZoomBox", 207, QStringLiteral("ズーム枠の新規作成"), miZoomNewZoomBox);
    SpeedButtonDisplayZoomBox =
        SpeedButton("SpeedButtonDisplayZoomBox", 235, QStringLiteral("ズーム枠の表示"), miZoomDisplayZoomBox);
    SpeedButtonZoomIn = SpeedButton("SpeedButtonZoomIn", 263, QStringLiteral("ズームイン"), miZoomIn);
    SpeedButtonZoomOut = SpeedButton("SpeedButtonZoomOut", 291, QStringLiteral("ズームアウト"), miZoomOut);
    SpeedButtonJumpToEntire =
        SpeedButton("SpeedButtonJumpToEntire", 319, QStringLiteral("全体図へ戻る"), miZoomJumpToEntire);
    SpeedButtonAbort = SpeedButton("SpeedButtonAbort", 347, QStringLiteral("キャンセル"), miZoomAbort);
    SpeedButtonDisplayMapWindow = SpeedButton("SpeedButtonDisplayMapWindow", 392,
                                              QStringLiteral("マップウィンドウの表示"), miOptionDisplayMapWindow);
    SpeedButtonDisplay3DWindow =
        SpeedButton("SpeedButtonDisplay3DWindow", 420, QStringLiteral("３Dウィンドウの表示"), miOptionDisplay3DWindow);
}

// Places the controls by fixed pixels within the client panel. Later children lie above earlier
// ones, so the title field and the list of limits, made last, cover what they overlap when they
// are shown.
void TFormMain::CreateClientPanel() {
    // the readouts line up in the fixed-pitch font
    QFont fixed(QStringLiteral("ＭＳ ゴシック"), 10);  // 13 pixels on a 96-dpi screen
    // Set before any child is made: the labels inherit it, and Label() measures their text with
    // it.
    PanelClient->setFont(fixed);

    LabelEntire = Label(PanelClient, "LabelEntire", "[Entire Map]", {7, 7});
    LabelWide = Label(PanelClient, "LabelWide", "[Wide Map]", {7, 190});
    LabelCurrent = Label(PanelClient, "LabelCurrent", "[Current Map]", {217, 7});
    // A child widget does not paint its background by itself, so the green of the palette would
    // not show without setAutoFillBackground.
    const auto viewPanel = [&](const char* name, QRect bounds) {
        QFrame* panel = Panel(PanelClient, name, bounds, QFrame::Sunken);
        panel->setAutoFillBackground(true);
        QPalette pal = panel->palette();
        pal.setColor(QPalette::Window, kViewGreen);
        panel->setPalette(pal);
        return panel;
    };
    PanelEntire = viewPanel("PanelEntire", QRect(7, 22, 196, 164));
    PanelWide = viewPanel("PanelWide", QRect(7, 205, 196, 164));
    PanelCurrent = viewPanel("PanelCurrent", QRect(217, 45, 388, 324));
    // The view starts 2 pixels in, and each panel is 4 pixels larger than its view both ways: 196
    // by 164 around 192 by 160, and 388 by 324 around 384 by 320. The border line takes one pixel
    // and a green one is left inside it. If a view changes size, its panel has to follow.
    const auto image = [&](QFrame* panel, const char* name, QSize size) {
        auto* view = new TMapImage(panel);
        view->setObjectName(name);
        view->setGeometry(QRect(QPoint(2, 2), size));
        return view;
    };
    ImageEntire = image(PanelEntire, "ImageEntire", QSize(192, 160));
    ImageWide = image(PanelWide, "ImageWide", QSize(192, 160));
    ImageCurrent = image(PanelCurrent, "ImageCurrent", QSize(384, 320));

    // The title label is given its placeholder text at once and is sized to it. The other eight
    // readouts start empty and are made before ShowReadouts is called.
    const TCurrentReadouts placeholder = PlaceholderReadouts();
    LabelTitle = Label(PanelClient, "LabelTitle", Q(placeholder.Title), {217, 26});
    LabelR2 = Label(PanelClient, "LabelR2", "", {0, 7});
    LabelI2 = Label(PanelClient, "LabelI2", "", {0, 26});
    LabelR1 = Label(PanelClient, "LabelR1", "", {221, 373});
    LabelI1 = Label(PanelClient, "LabelI1", "", {221, 391});
    LabelSpan = Label(PanelClient, "LabelSpan", "", {0, 373});
    LabelMag = Label(PanelClient, "LabelMag", "", {0, 391});
    LabelNestLevel = Label(PanelClient, "LabelNestLevel", "", {100, 373});
    LabelMaxIter = Label(PanelClient, "LabelMaxIter", "", {100, 391});
    ShowReadouts(placeholder);

    EditTitle = new QLineEdit(PanelClient);
    EditTitle->setObjectName("EditTitle");
    // The field ends at 23 plus 21, or 44, just above the current map's panel at 45, so editing a
    // title hides no part of the map.
    EditTitle->setGeometry(255, 23, 157, 21);
    LiftTitleLengthLimit(EditTitle);
    EditTitle->hide();
    ListBoxMaxIteration = new QListWidget(PanelClient);
    ListBoxMaxIteration->setObjectName("ListBoxMaxIteration");
    // The list spans 158 to 223 across and 297 to 405 down, over parts of the wide and the current
    // map's panels. Eight rows of 13 take 104 of its 108 pixels. With the scroll bars off, nothing
    // would show that a longer list goes on below.
    ListBoxMaxIteration->setGeometry(158, 297, 65, 108);
    ListBoxMaxIteration->setUniformItemSizes(true);
    ListBoxMaxIteration->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListBoxMaxIteration->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListBoxMaxIteration->hide();
}

// The order of creation is the stacking order: in the current map's panel the zoom boxes lie above
// the view, the resize box above them, and the handles on top, where they get the mouse before the
// box does. Each shape starts hidden, as TShape's constructor hides it.
void TFormMain::CreateShapes() {
    // Zoom boxes: the children of the current map, above the current map.
    for (int i = 1; i <= 10; ++i) {
        const QByteArray name = "ZoomBox" + QByteArray::number(i);
        TShape* box = new TShape(PanelCurrent, name.constData());
        // The lambda takes just the sender, and Qt drops the signal's other arguments, so a press
        // of any button counts.
        connect(box, &TShape::MouseDown, this, [this](TShape* sender) { ZoomBoxMouseDown(sender); });
        ZoomBox[static_cast<size_t>(i)] = box;
    }
    // The guides only mark a place: clicks go through them to the map.
    const auto guide = [](QWidget* panel, const char* name, QSize size) {
        TShape* s = new TShape(panel, name);
        s->resize(size);
        s->setAttribute(Qt::WA_TransparentForMouseEvents);
        return s;
    };
    // One pixel thick, so TShape paints the lines filled although they are not solid.
    EntireGuideLineH = guide(PanelEntire, "EntireGuideLineH", QSize(kEntireGuideLineLength, 1));
    EntireGuideLineV = guide(PanelEntire, "EntireGuideLineV", QSize(1, kEntireGuideLineLength));
    // It has no size yet, so it needs one as well as a show() before anything can be seen.
    WideGuideBox = guide(PanelWide, "WideGuideBox", QSize(0, 0));

    // The resize box and its handles, above the zoom boxes.
    const auto resizeShape = [this](const char* name, QSize size, Qt::CursorShape cursor, bool solid) {
        // The box and its eight handles share the same three handlers, which tell them apart by
        // the sender. The positions are in that shape's own coordinates, and TShape works them out
        // afresh at each move, so they stay right while the shape itself moves under the pointer.
        TShape* s = new TShape(PanelCurrent, name, solid);
        s->resize(size);
        s->setCursor(cursor);
        connect(s, &TShape::MouseDown, this,
                [this](TShape* sender, Qt::MouseButton, int x, int y) { ResizeBoxMouseDown(sender, x, y); });
        connect(s, &TShape::MouseMove, this,
                [this](TShape* sender, Qt::MouseButtons, int x, int y) { ResizeBoxMouseMove(sender, x, y); });
        connect(s, &TShape::MouseUp, this, [this](TShape* sender) { ResizeBoxMouseUp(sender); });
        s->installEventFilter(this);  // double-clicks and the wheel
        return s;
    };
    // Half of the current map's 384 by 320 both ways, so it has the map's proportions from the
    // start.
    ResizeBox = resizeShape("ResizeBox", QSize(192, 160), Qt::SizeAllCursor, false);
    const QSize handle(kResizeHandleSize, kResizeHandleSize);
    const QSize rightHandle(kResizeHandleSize + 1, kResizeHandleSize);  // the right side's are a pixel wider
    // The cursor follows the handle's direction of pull: opposite corners share a diagonal, so
    // left-top goes with right-bottom and right-top with left-bottom.
    ResizeBoxLT = resizeShape("ResizeBoxLT", handle, Qt::SizeFDiagCursor, true);
    ResizeBoxRT = resizeShape("ResizeBoxRT", rightHandle, Qt::SizeBDiagCursor, true);
    ResizeBoxLB = resizeShape("ResizeBoxLB", handle, Qt::SizeBDiagCursor, true);
    ResizeBoxRB = resizeShape("ResizeBoxRB", rightHandle, Qt::SizeFDiagCursor, true);
    ResizeBoxT = resizeShape("ResizeBoxT", handle, Qt::SizeVerCursor, true);
    ResizeBoxB = resizeShape("ResizeBoxB", handle, Qt::SizeVerCursor, true);
    ResizeBoxL = resizeShape("ResizeBoxL", handle, Qt::SizeHorCursor, true);
    ResizeBoxR = resizeShape("ResizeBoxR", rightHandle, Qt::SizeHorCursor, true);
}

// The two buttons sit on a panel of their own, so showing or hiding that panel switches both
// together. Its right edge is at 431 plus 175, or 606, within the bar's 615.
void TFormMain::CreateStatusBar() {
    LabelStatus = Label(PanelStatusBar, "LabelStatus", "", {15, 7});
    PanelOkCancel = new QFrame(PanelStatusBar);
    PanelOkCancel->setObjectName("PanelOkCancel");
    PanelOkCancel->setGeometry(431, 3, 175, 27);
    ButtonOk = new QPushButton("OK", PanelOkCancel);
    ButtonOk->setObjectName("ButtonOk");
    ButtonOk->setGeometry(1, 1, 80, 25);
    ButtonCancel = new QPushButton("Cancel", PanelOkCancel);
    ButtonCancel->setObjectName("ButtonCancel");
    ButtonCancel->setGeometry(91, 1, 80, 25);
    PanelOkCancel->hide();
    // OK and Cancel keep this font whatever font the user gives the window:
    // their buttons have a fixed size
    PanelOkCancel->setFont(font());
}

void TFormMain::contextMenuEvent(QContextMenuEvent* event) {
    // The menu opens when the right button comes up (UpdatePopupMenu runs as
    // it opens); a right press on the resize box drags it meanwhile.
    FPopupOnDrag = FMainMode == mmDragZoomBox;
    // The mode was noted first because Declined is asked only at the release, when the mode may be
    // another one. If the right button is not down, as with the menu key, Request opens the menu
    // at once and does not ask Declined.
    FReleasePopup->Request(event->globalPos());
}

}  // namespace vorlune::ui
