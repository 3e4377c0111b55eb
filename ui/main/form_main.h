// The main window: three map views computed row by row, the command modes
// with their menus and speed buttons, the readouts of the current map, and
// the start and end of a run. Its methods are split over files by concern:
// form_main.cpp (creation and layout), form_main_scan.cpp, form_main_modes.cpp,
// form_main_readouts.cpp, form_main_commands.cpp, form_main_settings.cpp.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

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

#include "app/ini_file.h"
#include "maps/map_tree.h"
#include "maps/readouts.h"
#include "render/bmp256.h"
#include "render/iteration.h"
#include "ui/common/map_image.h"

namespace vorlune::ui {

class TZoomPrmDlg;
class TCloseQueryDlg;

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

// The three map views, also the scan mode.
enum TMapSlot : std::uint8_t { slNone = 0, slEntire = 1, slWide = 2, slCurrent = 3 };

inline constexpr std::array<int, 8> MaxIterationTable = {100, 200, 300, 500, 1000, 2000, 3000, 5000};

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
    // `programFolder` ends with "/": the map file and the cache files live there.
    TFormMain(const QString& programFolder, TIniFile* iniFile, QWidget* parent = nullptr);
    ~TFormMain() override;

    void SetZoomPrmDlg(TZoomPrmDlg* dlg) { FZoomPrmDlg = dlg; }
    void SetCloseQueryDlg(TCloseQueryDlg* dlg) { FCloseQueryDlg = dlg; }

    // Progressive scan of the three views.
    TMapNode* MapNode(TMapSlot slot) const;
    void ChangeCurrentMapNode(TMapNode* node);
    bool Scanning() const { return FScanMode != slNone; }
    bool NotCommanded() const { return FMainMode == mmReady; }
    void MapImageClear(TMapSlot slot);
    std::string GetImageFileName(const TMapNode* node) const;
    void BeginScan(TMapSlot slot);
    void Scan();
    void Idle();
    void InitializeEntire();

    // Command modes and what they enable.
    void ChangeMainMode(TMainMode mode);
    void ChangeScanMode(TMapSlot slot);
    void CancelCommand();
    void UpdateMainMenu();
    void UpdatePopupMenu();
    void UpdateSpeedButton();

    void UpdateCurrentLabels();

    // Settings file, section "MainForm".
    void LoadIniFile();
    void SaveIniFile();
    void ChangeFont(const QFont& font);

    // Commands.
    void miFileUpdateMapFileClick();
    void miFileExitClick();
    void miOptionDisplayMapWindowClick();
    void miOptionUseImageFilesClick();

    // The exit confirmation and, when confirmed, the shutdown; true when the
    // window may close.
    bool FormCloseQuery();

    // Writes the tree to the map file. A map file that could not be read at
    // start-up is first renamed aside (Vrl.map.bak), so its bytes survive.
    FileResult SaveMapFile();

    TMainMode MainMode() const { return FMainMode; }
    TMapSlot ScanMode() const { return FScanMode; }
    bool Computing() const { return FComputing; }
    int ScanRow() const { return FScanRow; }
    const TBmp256& MapBmp(TMapSlot slot) const { return *FMapBmp[slot]; }
    TMapImage* MapImage(TMapSlot slot) const { return FMapImage[slot]; }
    const std::string& MapFileName() const { return FMapFileName; }
    bool UseImageFiles() const { return miOptionUseImageFiles->isChecked(); }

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

protected:
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void CreateMenus();
    void CreateSpeedBar();
    void CreateClientPanel();
    void CreateStatusBar();
    QAction* MenuItem(QMenu* menu, const char* name, const QString& caption);
    QToolButton* SpeedButton(const char* name, int left, const QString& hint, QAction* command);
    void SetReadout(QLabel* label, const std::string& text, bool rightAligned, int x);
    void ShowReadouts(const TCurrentReadouts& readouts);
    bool IsHelpMode() const { return FMainMode == mmHelpMode; }
    bool CurrentHasChildren() const;
    void SetTreeEnabled(bool enabled);
    void FinishEntireBeforeExit();

    QString FProgramFolder;
    TIniFile* FIniFile;
    TZoomPrmDlg* FZoomPrmDlg = nullptr;
    TCloseQueryDlg* FCloseQueryDlg = nullptr;

    TMainMode FMainMode = mmNone;
    TMapSlot FScanMode = slNone;
    std::array<TMapImage*, 4> FMapImage{};
    std::array<std::unique_ptr<TBmp256>, 4> FMapBmp;
    TMapNode* FCurrentNode = nullptr;
    bool FComputing = false;
    bool FInIdle = false;
    bool FEntireComplete = false;  // the Entire view holds the whole root map
    TScanState FScan;
    int& FScanRow = FScan.FScanRow;
    std::string FMapFileName;
    bool FMapFileUnreadable = false;  // the map file on disk was never read into the tree
    std::optional<TWaitCursor> FWaitCursor;
    std::array<std::pair<QToolButton*, QAction*>, 14> FSpeedButtons{};
    int FSpeedButtonCount = 0;
};

// The one main window of the running program.
extern TFormMain* FormMain;

}  // namespace vorlune::ui
