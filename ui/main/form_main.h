// The main window: three map views computed row by row, the command modes
// with their menus and speed buttons, the readouts of the current map, and
// the start and end of a run. Its methods are split over files by concern;
// the class below is a map of them: one block per file, with that file's
// public, protected and private members, then the state the other windows
// read, the fields, and the window's controls last.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "maps/map_tree.h"
#include "maps/readouts.h"
#include "maps/zoom_geometry.h"
#include "platform/ini_file.h"
#include "render/bmp256.h"
#include "render/image_cache.h"
#include "render/iteration.h"
#include "render/row_workers.h"
#include "ui/common/map_image.h"
#include "ui/common/release_popup.h"
#include "ui/common/shape.h"

namespace vorlune::ui {

class TZoomPrmDlg;
class TCloseQueryDlg;
class TZoomInDlg;
class TAboutBox;
class TEditPaletteDlg;
class TView3DDlg;
class THelpModeDlg;
class THelpIntroDlg;

// What the main window is doing or waiting for.
enum TMainMode : std::uint8_t {
    mmNone,
    mmInitialize,
    mmReady,
    mmEditTitle,
    mmChangeMaxIteration,
    mmDeleteZoomBox,
    mmNewZoomBox,
    mmDragZoomBox,
    mmSelectZoomBox,
    mmZoomBoxSelected,
    mmZoomIn,
    mmZoomOut,
    mmJump,
    mmChangePalette,
    mmHelpMode,
};

inline bool In(TMainMode mode, std::initializer_list<TMainMode> set) {
    for (TMainMode m : set) {
        if (m == mode) return true;
    }
    return false;
}

// The three map views, also the scan mode.
enum TMapSlot : std::uint8_t { slNone = 0, slEntire = 1, slWide = 2, slCurrent = 3 };

// The hourglass for the whole screen while it lives.
class TWaitCursor {
public:
    TWaitCursor();
    ~TWaitCursor();
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

class TFormMain : public QMainWindow {
    Q_OBJECT
public:
    // ---- form_main.cpp: creation and layout; every command reaches its
    // handler through one dispatch, which in help mode shows the clicked
    // item's text instead ------------------------------------------------------
    // `programFolder` ends with "/": the map file and the cache files live there.
    TFormMain(const QString& programFolder, TIniFile* iniFile, QWidget* parent = nullptr);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    using CommandHandler = void (TFormMain::*)(QObject* sender);
    // What a command does in help mode.
    enum class THelpModeAction : std::uint8_t {
        Explain,         // shows the clicked item's text, nothing else (most)
        ExplainAndShow,  // also shows its window, whose parts can then be clicked
        Run,             // runs as ever: help mode itself, the introduction, the exit
    };
    struct TCommand {
        CommandHandler handler;
        THelpModeAction inHelpMode;
        CommandHandler showForHelp;  // what ExplainAndShow shows
    };
    void CreateMenus();
    void CreateSpeedBar();
    void CreateClientPanel();
    void CreateStatusBar();
    void CreateShapes();
    QAction* MenuItem(QMenu* menu, const char* name, const QString& caption);
    QToolButton* SpeedButton(const char* name, int left, const QString& hint, QAction* command);
    // Connects a menu item to its handler; its speed button and pop-up twin
    // reach the same command, each as its own sender.
    void Command(QAction* item, CommandHandler handler, THelpModeAction inHelpMode = THelpModeAction::Explain,
                 CommandHandler showForHelp = nullptr);
    void Dispatch(QAction* command, QObject* sender);

public:
    // ---- form_main_windows.cpp: the other windows, help mode's way to the
    // help window, the about box ----------------------------------------------
    void SetZoomPrmDlg(TZoomPrmDlg* dlg) { FZoomPrmDlg = dlg; }
    void SetCloseQueryDlg(TCloseQueryDlg* dlg) { FCloseQueryDlg = dlg; }
    void SetZoomInDlg(TZoomInDlg* dlg) { FZoomInDlg = dlg; }
    void SetAboutBox(TAboutBox* box) { FAboutBox = box; }
    void SetEditPaletteDlg(TEditPaletteDlg* dlg);
    void SetView3DDlg(TView3DDlg* dlg);
    // The help window becomes the target of DisplayHelp, and its close box
    // runs miHelpModeClick.
    void SetHelpModeDlg(THelpModeDlg* dlg);
    void SetHelpIntroDlg(THelpIntroDlg* dlg) { FHelpIntroDlg = dlg; }
    // In help mode a clicked object's text is shown by the help window,
    // which plugs itself in here.
    void DisplayHelp(QObject* sender);
    void SetDisplayHelp(std::function<void(QObject*)> show) { FDisplayHelp = std::move(show); }
    void ClickToHelp(QObject* sender);
    void miOptionDisplayMapWindowClick(QObject* sender = nullptr);
    void miOptionDisplay3DWindowClick(QObject* sender = nullptr);
    void miHelpIntroductionClick(QObject* sender = nullptr);
    void miHelpModeClick(QObject* sender = nullptr);
    void miHelpAboutClick(QObject* sender = nullptr);

private:
    void ShowMapWindowForHelp(QObject* sender);
    void Show3DWindowForHelp(QObject* sender);
    void ShowAboutBoxForHelp(QObject* sender);
    void SrcBmpChanged3D();
    void SetTreeEnabled(bool enabled);
    bool IsHelpMode() const { return FMainMode == mmHelpMode; }

public:
    // ---- form_main_scan.cpp: the three views, filled by copy, from a cache
    // file or computed row by row, and chained ---------------------------------
    TMapNode* MapNode(TMapSlot slot) const;
    void ChangeCurrentMapNode(TMapNode* node);
    bool Scanning() const { return FScanMode != slNone; }
    void MapImageClear(TMapSlot slot);
    std::string GetImageFileName(const TMapNode* node) const;
    void BeginScan(TMapSlot slot);
    void Scan();
    void Idle();
    void InitializeEntire();
    // Deep maps are computed on worker threads over all cores; each tick
    // shows the rows done by then. Where their rows come from (tests put
    // rows of their own here), and the clock of the progress readout.
    using TRowsOfMap = std::function<TRowFunctionMaker(const TZoomPrm& prm)>;
    void SetRowsOfDeepMaps(TRowsOfMap rows) { FRowsOfDeepMaps = std::move(rows); }
    void SetScanClock(std::function<TRowWorkers::TClock::time_point()> clock) { FScanClock = std::move(clock); }
    // The workers of the view being computed; none for an ordinary map.
    const TRowWorkers* Workers() const { return FWorkers.get(); }
    // Workers of views left before they were done, still ending.
    int RetiredWorkers() const { return static_cast<int>(FRetiredWorkers.size()); }

private:
    // The rows the workers have done since the last tick, shown; true once
    // the view is finished (all rows, or a failure shown).
    bool ScanDeepRows(TMapSlot slot);
    void ShowScanProgress();
    // The workers of a view that is left: asked to stop, joined by a later
    // tick once they have ended (or at the exit), never waited for here.
    void RetireWorkers();
    // At the exit: every worker stopped and joined (a row under way gives
    // up at its next look at the stop flag).
    void StopWorkers();
    void FinishRootBeforeExit();
    // A map got a number nobody had in this folder's tree: a cache file under
    // that number belongs to some lost map and is never shown for this one.
    void DisownImageFile(const TMapNode* node);
    // The view's picture as its map's cache file; never over the map file,
    // the settings file or the help text file. The caller shows a failure.
    FileResult SaveImageFile(TMapSlot slot);

public:
    // ---- form_main_modes.cpp: command modes and what they enable -----------
    void ChangeMainMode(TMainMode mode);
    void ChangeScanMode(TMapSlot slot);
    void CancelCommand();
    void UpdateMainMenu();
    void UpdatePopupMenu();
    void UpdateSpeedButton();

private:
    bool CurrentHasChildren() const;

public:
    // ---- form_main_readouts.cpp ----------------------------------------------
    void UpdateCurrentLabels();

private:
    void SetReadout(QLabel* label, const std::string& text, bool rightAligned, int x);
    void ShowReadouts(const TCurrentReadouts& readouts);

public:
    // ---- form_main_zoom_boxes.cpp: zoom boxes, and the guides on the Entire
    // and Wide maps --------------------------------------------------------------
    std::optional<TRect> GetZoomBoxRect(const TMapNode* outer, const TMapNode* inner, const TMapImage* image) const;
    void ShowZoomBox();
    void HideZoomBox();
    void ZoomBoxMouseDown(TShape* sender);
    void ShowGuideEntire();
    void HideGuideEntire();
    void ShowGuideWide();
    void HideGuideWide();
    int SelectedZoomBox() const { return FSelectedZoomBox; }
    TMapNode* ZoomBoxNode(int i) const { return FZoomBoxNode[static_cast<size_t>(i)]; }
    TShape* ZoomBoxShape(int i) const { return FZoomBoxShape[static_cast<size_t>(i)]; }

    // ---- form_main_resize_box.cpp: the box that places a new zoom box --------
    void ShowResizeBox();
    void HideResizeBox();
    void ResizeResizeBox();
    TBoxRect ResizeBoxRect() const;
    void ResizeBoxMouseDown(TShape* sender, int x, int y);
    void ResizeBoxMouseUp(TShape* sender);
    // One handler for the box and its eight handles: the sender says which.
    void ResizeBoxMouseMove(TShape* sender, int x, int y);
    // Shows the box with this rectangle (ShowResizeBox: the initial one).
    void ShowResizeBoxAt(const TBoxRect& r);

    // ---- form_main_dive.cpp: diving by hand. A double-click on the current
    // map places the resize box centred there and opens the zoom-in dialog
    // at once; the wheel over the box scales it about its centre ------------
    // (x, y) in pixels of the current map's image.
    void ImageCurrentDblClick(int x, int y);
    // `angleDelta` in eighths of a degree, 120 a notch; forward shrinks the box.
    void ResizeBoxWheel(int angleDelta);
    // The size the next double-click gives a box it shows: that of the box at
    // the last zoom-in made from the resize box in this run, at first the
    // initial box's.
    TBoxRect LastBoxPlaced() const { return FLastBoxPlaced; }

private:
    // The double-clicks and wheel turns of the current map and the resize
    // box; true when the event was used.
    bool DiveEvent(QObject* watched, QEvent* event);
    void PlaceResizeBox(const TBoxRect& r);

public:
    // ---- form_main_navigation.cpp ------------------------------------------------
    void ZoomIn(TMapNode* node);
    void ZoomOut();
    void JumpTree(TMapNode* node);
    void miZoomNewZoomBoxClick(QObject* sender = nullptr);
    void miZoomDisplayZoomBoxClick(QObject* sender = nullptr);
    void miZoomInClick(QObject* sender = nullptr);
    void miZoomOutClick(QObject* sender = nullptr);
    void miZoomJumpToEntireClick(QObject* sender = nullptr);
    void miZoomAbortClick(QObject* sender = nullptr);

    // ---- form_main_editing.cpp: title and limit in place, deleting a zoom
    // box, the palette, the clipboard ---------------------------------------------
    void miEditTitleClick(QObject* sender = nullptr);
    void miEditChangeMaxIterationClick(QObject* sender = nullptr);
    void ButtonOkClick();
    void ButtonCancelClick();
    void miEditDeleteZoomBoxClick(QObject* sender = nullptr);
    // Deletes the cache files of a map and of every map below it.
    void DeleteImageFiles(const TMapNode* node);
    // The palette of a view from its map; previews and commits of the
    // current map's colours.
    void SetPalette(TMapSlot slot);
    void ChangeCurrentMapPaletteTemporary();
    void CurrentMapPaletteChanged();
    void miEditPaletteClick(QObject* sender = nullptr);
    void miEditCopyToClipboardClick(QObject* sender = nullptr);

    // Fills a list of iteration limits: the eight as "%5d", the deep table's
    // fifteen as "%7d"; rows of `rowHeight` pixels when it is given.
    static void FillMaxIterationList(QListWidget* list, std::span<const std::int32_t> limits, int rowHeight = 0);
    static constexpr int kLimitRowHeight = 13;

private:
    void ShowPaletteEditorForHelp(QObject* sender);
    bool FLimitListDeep = false;  // the in-place list holds the deep limits

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    // ---- form_main_commands.cpp: the map file, the image-file option, the
    // exit and the desktop's ways of ending the program ------------------------
    void miFileUpdateMapFileClick(QObject* sender = nullptr);
    void miFileExitClick(QObject* sender = nullptr);
    void miOptionUseImageFilesClick(QObject* sender = nullptr);
    // Writes the tree to the map file. A map file that could not be read at
    // start-up is first renamed aside (Vrl.map.bak), so its bytes survive.
    FileResult SaveMapFile();
    // Every change of the tree (a new map, a deleted zoom box, a title, an
    // iteration limit, committed colours) goes to the map file at once, so a
    // kill or a crash loses nothing. A failure is shown once; the same
    // failure again stays quiet until a write succeeds.
    void TreeChanged();
    bool TreeSaveFailing() const { return FTreeSaveFailing; }
    // The exit confirmation and, when confirmed, the shutdown; true when the
    // window may close.
    bool FormCloseQuery();
    // The desktop ends the program (SIGTERM, SIGHUP, SIGINT, the session's
    // end): what a confirmed exit writes is written now, without the
    // question, and the failures go to the standard error (nobody is there to
    // answer a box). The tree stays in memory: a dialog open at this moment
    // still returns into code that uses it, and no tick runs after it. Runs
    // once, and not at all once a confirmed exit has begun; the caller then
    // ends the program.
    void ExitWithoutQuestion();
    // The desktop's session manager asks the program to save its state (at
    // log-out, or a checkpoint): what a confirmed exit writes is written now,
    // without the question, and the program goes on. A later close asks as
    // ever; only the session's end (ExitWithoutQuestion) asks nothing.
    void SaveForSession();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The writes of a confirmed exit, in their order: settings, the root's
    // cache file when it is missing, the map file. Failures go to `report`.
    // `finishRoot` false: a root still being computed is not finished (the
    // program goes on), and its cache file is not written.
    void SaveOnExit(const std::function<void(const std::string&)>& report, bool finishRoot = true);
    // The map file written; the quiet period of a failing write ends with a success.
    FileResult WriteTree();

public:
    // ---- form_main_settings.cpp: section "MainForm", the fonts ---------------
    void LoadIniFile();
    // Writes the section; the first failure is returned (the rest would fail
    // the same way) and the caller reports it.
    FileResult SaveIniFile();
    void ChangeFont(const QFont& font);
    void miOptionSelectFontClick(QObject* sender = nullptr);

private:
    void FitLabels();

public:
    // ---- The state, as the other windows and the tests see it ---------------
    TMainMode MainMode() const { return FMainMode; }
    TMapSlot ScanMode() const { return FScanMode; }
    bool Computing() const { return FComputing; }
    int ScanRow() const { return FScanRow; }
    const TBmp256& MapBmp(TMapSlot slot) const { return *FMapBmp[slot]; }
    TMapImage* MapImage(TMapSlot slot) const { return FMapImage[slot]; }
    bool UseImageFiles() const { return miOptionUseImageFiles->isChecked(); }

private:
    QString FProgramFolder;
    TIniFile* FIniFile;
    TZoomPrmDlg* FZoomPrmDlg = nullptr;
    TCloseQueryDlg* FCloseQueryDlg = nullptr;
    TZoomInDlg* FZoomInDlg = nullptr;
    TAboutBox* FAboutBox = nullptr;
    TEditPaletteDlg* FEditPaletteDlg = nullptr;
    TView3DDlg* FView3DDlg = nullptr;
    THelpModeDlg* FHelpModeDlg = nullptr;
    THelpIntroDlg* FHelpIntroDlg = nullptr;

    TMainMode FMainMode = mmNone;
    TMapSlot FScanMode = slNone;
    std::array<TMapImage*, 4> FMapImage{};
    std::array<std::unique_ptr<TBmp256>, 4> FMapBmp;
    TMapNode* FCurrentNode = nullptr;
    bool FComputing = false;
    bool FInIdle = false;
    bool FEntireComplete = false;  // the Entire view holds the whole root map
    TScanState FScan;
    int& FScanRow = FScan.FScanRow;  // for a deep map: the rows done from the bottom up
    std::unique_ptr<TRowWorkers> FWorkers;
    std::vector<std::unique_ptr<TRowWorkers>> FRetiredWorkers;
    TRowsOfMap FRowsOfDeepMaps;
    std::function<TRowWorkers::TClock::time_point()> FScanClock;
    TRowWorkers::TClock::time_point FScanBegan;
    QString FScanStatus;  // the mode's text, which the progress follows
    std::shared_ptr<std::atomic<std::int32_t>> FDeepBase;  // the level base the workers found, -1 before
    std::string FMapFileName;
    bool FMapFileUnreadable = false;  // the map file on disk was never read into the tree
    bool FTreeSaveFailing = false;    // the last write of the map file after a change failed
    bool FExited = false;             // the exit has begun (confirmed, or without question): no tick runs
    // Cache files under numbers given out new in this run that could not be
    // removed: never read for the new maps.
    TStaleImageFiles FStaleImageFiles;
    std::optional<TZoomPrm> FPaletteBefore;  // the colours while the palette editor is open
    std::optional<TWaitCursor> FWaitCursor;
    std::array<std::pair<QToolButton*, QAction*>, 14> FSpeedButtons{};
    int FSpeedButtonCount = 0;
    std::unordered_map<QAction*, TCommand> FCommands;
    std::unordered_set<QObject*> FPassiveControls;  // clicks on them only show help

    std::array<TShape*, 11> FZoomBoxShape{};   // 1 to 10; index 0 is not used
    std::array<TMapNode*, 11> FZoomBoxNode{};  // 1 to 10; index 0 is not used
    int FSelectedZoomBox = 0;                  // 0: none selected
    std::function<void(QObject*)> FDisplayHelp;
    int FMouseDownX = 0;
    int FMouseDownY = 0;
    bool FResizeBoxMoved = false;  // by the drag under way, or the last one
    TBoxRect FLastBoxPlaced = InitialResizeBox();
    int FWheelAngle = 0;  // eighths of a degree turned over the box, not yet a whole notch
    // The pop-up menu waits for the right button's release; a right press
    // that dragged the resize box elsewhere opens no menu.
    TReleasePopup* FReleasePopup = nullptr;
    bool FPopupOnDrag = false;  // the menu was asked for during a drag of the resize box

public:
    // Controls, named as the window's design names them (also their objectName).
    QFrame* PanelSpeedBar;
    QFrame* PanelClient;
    QFrame* PanelStatusBar;
    QLabel* LabelStatus;
    QFrame* PanelOkCancel;
    QPushButton* ButtonOk;
    QPushButton* ButtonCancel;
    QLabel* LabelEntire;
    QLabel* LabelWide;
    QLabel* LabelCurrent;
    QFrame* PanelEntire;
    QFrame* PanelWide;
    QFrame* PanelCurrent;
    TMapImage* ImageEntire;
    TMapImage* ImageWide;
    TMapImage* ImageCurrent;
    QLabel* LabelTitle;
    QLabel* LabelR1;
    QLabel* LabelI1;
    QLabel* LabelR2;
    QLabel* LabelI2;
    QLabel* LabelSpan;
    QLabel* LabelMag;
    QLabel* LabelNestLevel;
    QLabel* LabelMaxIter;
    QLineEdit* EditTitle;
    QListWidget* ListBoxMaxIteration;
    QTimer* TimerIdle;

    std::array<TShape*, 11> ZoomBox{};  // ZoomBox1 ... ZoomBox10 at 1 to 10
    TShape* EntireGuideLineH;
    TShape* EntireGuideLineV;
    TShape* WideGuideBox;
    TShape* ResizeBox;
    TShape* ResizeBoxLT;
    TShape* ResizeBoxRT;
    TShape* ResizeBoxLB;
    TShape* ResizeBoxRB;
    TShape* ResizeBoxT;
    TShape* ResizeBoxB;
    TShape* ResizeBoxL;
    TShape* ResizeBoxR;

    QMenu* miFile;
    QMenu* miEdit;
    QMenu* miZoom;
    QMenu* miOption;
    QMenu* miHelp;
    QAction* miFileUpdateMapFile;
    QAction* miFileExit;
    QAction* miEditTitle;
    QAction* miEditChangeMaxIteration;
    QAction* miEditDeleteZoomBox;
    QAction* miEditPalette;
    QAction* miEditCopyToClipboard;
    QAction* miZoomNewZoomBox;
    QAction* miZoomDisplayZoomBox;
    QAction* miZoomIn;
    QAction* miZoomOut;
    QAction* miZoomJumpToEntire;
    QAction* miZoomAbort;
    QAction* miOptionDisplayMapWindow;
    QAction* miOptionDisplay3DWindow;
    QAction* miOptionUseImageFiles;
    QAction* miOptionSelectFont;
    QAction* miHelpIntroduction;
    QAction* miHelpMode;
    QAction* miHelpAbout;

    QMenu* PopupMenu;
    QAction* piNewZoomBox;
    QAction* piDisplayZoomBox;
    QAction* piZoomIn;
    QAction* piZoomOut;
    QAction* piJumptoEntire;
    QAction* piAbort;

    QToolButton* SpeedButtonUpdateMapFile;
    QToolButton* SpeedButtonEditTitle;
    QToolButton* SpeedButtonChangeMaxIteration;
    QToolButton* SpeedButtonDeleteZoomBox;
    QToolButton* SpeedButtonEditPalette;
    QToolButton* SpeedButtonCopyToClipboard;
    QToolButton* SpeedButtonNewZoomBox;
    QToolButton* SpeedButtonDisplayZoomBox;
    QToolButton* SpeedButtonZoomIn;
    QToolButton* SpeedButtonZoomOut;
    QToolButton* SpeedButtonJumpToEntire;
    QToolButton* SpeedButtonAbort;
    QToolButton* SpeedButtonDisplayMapWindow;
    QToolButton* SpeedButtonDisplay3DWindow;
};

}  // namespace vorlune::ui
