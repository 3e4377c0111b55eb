// TFormMain: the three views, filled by copy, from a cache file or computed
// one row per tick of the idle timer, and chained as the command requires.
// A deep map's rows cost from milliseconds to seconds each: its rows are
// computed on worker threads, and each tick shows those done by then.
#include <algorithm>
#include <array>

#include <QTreeWidget>

#include "maps/exact_record.h"
#include "maps/map_file.h"
#include "render/image_cache.h"
#include "render/map_rows.h"
#include "render/palette.h"
#include "ui/auxiliary/help_mode_dlg.h"
#include "ui/common/message_box.h"
#include "ui/common/qt_text.h"
#include "ui/main/form_main.h"
#include "ui/main/scan_progress.h"
#include "ui/main/zoom_prm_dlg.h"

namespace vorlune::ui {

namespace {
constexpr QRgb kClearColor = 0xFF008000;  // dark green, as palette entry 0

// The rows of a deep map: its frame (the reference orbit, and the level base
// when the map does not know it yet) is built on the first worker, then
// every thread reads it. The base found goes to `base` for the map's record.
// The frame gives up at the workers' stop (a new map, the exit): its rows
// then give up at once, and no base is told.
TRowFunctionMaker MapRowsOf(const TZoomPrm& prm, std::shared_ptr<std::atomic<std::int32_t>> base) {
    return [prm, base](const std::atomic<bool>* stop) -> TRowFunction {
        auto rows = std::make_shared<const TMapRows>(prm, kMapWidth, kMapHeight, 1, stop);
        if (!rows->Stopped()) base->store(rows->LevelBase(), std::memory_order_release);
        return [rows](int row, std::uint8_t* levels, const std::atomic<bool>& stop) {
            return rows->Row(row, levels, &stop);
        };
    };
}
}  // namespace

TMapNode* TFormMain::MapNode(TMapSlot slot) const {
    switch (slot) {
        case slEntire: return FZoomPrmDlg ? FZoomPrmDlg->Tree().Root() : nullptr;
        case slWide: return FCurrentNode ? FCurrentNode->Parent() : nullptr;
        case slCurrent: return FCurrentNode;
        default: return nullptr;
    }
}

void TFormMain::ChangeCurrentMapNode(TMapNode* node) {
    if (!node) return;
    FCurrentNode = node;
    if (FZoomPrmDlg) FZoomPrmDlg->SelectNode(node);
}

void TFormMain::MapImageClear(TMapSlot slot) { FMapImage[slot]->Fill(kClearColor); }

std::string TFormMain::GetImageFileName(const TMapNode* node) const {
    return ImageFileName(S(FProgramFolder), node->Data.MapNo);
}

void TFormMain::BeginScan(TMapSlot slot) {
    FComputing = false;
    RetireWorkers();  // a view left unfinished (nothing in the program leaves one so; a test may)
    switch (slot) {
        case slEntire:
            ChangeScanMode(slEntire);
            HideGuideEntire();
            if (FMainMode == mmInitialize) {
                MapImageClear(slEntire);
                FComputing = true;
                FEntireComplete = false;
            }
            break;
        case slWide:
            ChangeScanMode(slWide);
            ShowGuideEntire();
            HideGuideWide();
            if (MapNode(slWide) == MapNode(slEntire)) {
                FMapBmp[slWide]->CopyFrom(*FMapBmp[slEntire]);
                ImageWide->Draw(*FMapBmp[slWide]);
            } else {
                MapImageClear(slWide);
                FComputing = MapNode(slWide) != nullptr;  // the root has no wide map
            }
            break;
        case slCurrent:
            ChangeScanMode(slCurrent);
            ShowGuideEntire();
            ShowGuideWide();
            UpdateCurrentLabels();
            if (FMainMode != mmChangeMaxIteration && MapNode(slCurrent) == MapNode(slEntire)) {
                FMapBmp[slCurrent]->CopyFrom(*FMapBmp[slEntire]);
                ImageCurrent->Draw(*FMapBmp[slCurrent]);
            } else {
                MapImageClear(slCurrent);
                FComputing = true;
            }
            break;
        default: return;
    }
    // A new iteration limit is always computed: the old limit's file may have
    // survived its deletion. A map numbered new in this run never shows the
    // file of another map that was left under its number.
    FileResult refused;
    if (FComputing && FMainMode != mmChangeMaxIteration) {
        const std::string file = GetImageFileName(MapNode(slot));
        if (FileExists(file) && !FStaleImageFiles.IsStale(file)) {
            refused = FMapBmp[slot]->LoadFromFile(file);
            if (refused) {
                FMapImage[slot]->Draw(*FMapBmp[slot]);
                FComputing = false;
            }
        }
    }
    if (FComputing) {
        const TZoomPrm& prm = MapNode(slot)->Data;
        if (prm.Deep) {
            FDeepBase = std::make_shared<std::atomic<std::int32_t>>(-1);
            const TRowFunctionMaker rows = FRowsOfDeepMaps ? FRowsOfDeepMaps(prm) : MapRowsOf(prm, FDeepBase);
            FWorkers = std::make_unique<TRowWorkers>(kMapWidth, kMapHeight, WorkerThreadCount(), rows, FScanClock);
            FScanBegan = FScanClock ? FScanClock() : TRowWorkers::TClock::now();
            FScanStatus = LabelStatus->text();
            FMapBmp[slot]->Bits.fill(0);
            FMapImage[slot]->FillPending();
        } else {
            PrepareScan(FScan, prm);
        }
        SetPalette(slot);
        FWaitCursor.emplace();
        SetTreeEnabled(false);
    }
    FScanRow = 0;
    // The box comes once the computation is ready: while it is open, the
    // desktop may end the program, and the exit then finishes this map.
    if (!refused) ShowErrorBox(Q(refused.message), this);
}

void TFormMain::Scan() {
    const TMapSlot s = FScanMode;
    if (FWorkers) {
        if (!ScanDeepRows(s)) return;
    } else {
        if (FComputing) {
            // rows 0 to 319 only: a view finished ahead (as the exit finishes the
            // root) has no row left to compute
            if (FScanRow < kMapHeight) {
                ComputeRow(FScan, *FMapBmp[s]);
                FMapImage[s]->DrawRow(*FMapBmp[s], FScanRow);  // invalidates the view
            }
        } else {
            FScanRow = kMapHeight - 1;
            FMapImage[s]->update();
        }
        ++FScanRow;
        if (FScanRow < kMapHeight) return;
    }

    // the view is finished
    if (s == slEntire) FEntireComplete = true;
    if (FComputing && UseImageFiles()) {
        if (FileResult written = SaveImageFile(s); !written) {
            ShowErrorBox(Q(written.message), this);
            if (FExited) return;  // the program was ended while the box was open
        }
    }
    FWaitCursor.reset();
    SetTreeEnabled(true);
    FComputing = false;
    switch (s) {
        case slEntire:
            if (FMainMode == mmInitialize) {
                BeginScan(slCurrent);
            } else {
                ChangeMainMode(mmReady);
                ChangeScanMode(slNone);
            }
            break;
        case slWide:
            ShowGuideWide();
            if (FMainMode == mmJump) {
                BeginScan(slCurrent);
            } else {
                ChangeMainMode(mmReady);
                ChangeScanMode(slNone);
            }
            break;
        case slCurrent:
            if (FMainMode == mmChangeMaxIteration && MapNode(slCurrent) == MapNode(slEntire)) {
                FMapBmp[slEntire]->CopyFrom(*FMapBmp[slCurrent]);
                ImageEntire->Draw(*FMapBmp[slEntire]);
            }
            SrcBmpChanged3D();
            ChangeMainMode(mmReady);
            ChangeScanMode(slNone);
            break;
        default: break;
    }
}

bool TFormMain::ScanDeepRows(TMapSlot s) {
    // Every row done is shown at once, also above one still under way: a
    // row near the set may take seconds, and the rows above it need not wait.
    std::vector<int> rows;
    const bool complete = FWorkers->TakeDone(rows);  // every row shown by the end of this tick
    TBmp256& bmp = *FMapBmp[s];
    for (int row : rows) {
        std::copy_n(FWorkers->Levels(row), kMapWidth, bmp.Bits.data() + static_cast<size_t>(row) * kMapWidth);
        FMapImage[s]->DrawRow(bmp, row);
    }
    FScanRow = FWorkers->DoneFromBottom();
    if (std::optional<std::string> failed = FWorkers->Failure()) {
        // The rows still to come stay hatched; the map never goes to its
        // cache file, and the chain goes on as after a computation.
        FWorkers.reset();
        FComputing = false;
        FScanRow = kMapHeight;
        LabelStatus->setText(FScanStatus);
        ShowErrorBox(Q(*failed), this);
        return !FExited;  // the program was ended while the box was open
    }
    if (!complete) {
        ShowScanProgress();
        return false;
    }
    FWorkers.reset();  // the threads are past their last row: no wait
    LabelStatus->setText(FScanStatus);
    LabelStatus->adjustSize();
    // A base found for the map's limit stays with it: its posters and later
    // computations colour the same counts alike, and need not find it again.
    TMapNode* node = MapNode(s);
    const std::int32_t base = FDeepBase ? FDeepBase->load(std::memory_order_acquire) : -1;
    if (node && node->Data.Deep && base >= 0 && !HasLevelBase(node->Data)) {
        SetLevelBase(node->Data, base);
        TreeChanged();
    }
    return true;
}

void TFormMain::ShowScanProgress() {
    const auto now = FScanClock ? FScanClock() : TRowWorkers::TClock::now();
    std::optional<double> ofRows;
    if (const auto began = FWorkers->RowsBegan()) ofRows = std::chrono::duration<double>(now - *began).count();
    const QString progress = ScanProgressText(FWorkers->DoneCount(), FWorkers->Height(),
                                              std::chrono::duration<double>(now - FScanBegan).count(), ofRows);
    if (progress.isEmpty()) return;
    const QString text = FScanStatus + QStringLiteral(" ") + progress;
    if (LabelStatus->text() == text) return;
    LabelStatus->setText(text);
    LabelStatus->adjustSize();
}

void TFormMain::RetireWorkers() {
    if (!FWorkers) return;
    FWorkers->Stop();
    FRetiredWorkers.push_back(std::move(FWorkers));
}

void TFormMain::StopWorkers() {
    RetireWorkers();
    for (auto& w : FRetiredWorkers) w->Stop();
    FRetiredWorkers.clear();  // each joins its threads
}

void TFormMain::Idle() {
    // A message box opened inside a tick runs the event loop, and the timer
    // keeps ticking meanwhile: those ticks must do nothing. Once the exit has
    // begun (the desktop may end the program while such a box is open), no
    // tick does anything either: the exit has written what it keeps.
    if (FInIdle || FExited) return;
    FInIdle = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{FInIdle};
    // workers of a view left earlier go once they have ended
    std::erase_if(FRetiredWorkers, [](const std::unique_ptr<TRowWorkers>& w) { return w->Finished(); });
    if (FMainMode == mmNone) InitializeEntire();
    if (Scanning() && !FExited) Scan();
}

void TFormMain::InitializeEntire() {
    const TZoomPrm p = DefaultRootZoomPrm();
    TMapTree& tree = FZoomPrmDlg->Tree();
    bool numberedOnReading = false;
    if (FileExists(FMapFileName)) {
        TMapFilesRead read = FZoomPrmDlg->LoadMapFile(FMapFileName);
        if (!read) {
            // The default root takes its place on screen; the file itself is
            // renamed aside before the map file is next written.
            FMapFileUnreadable = true;
            ShowErrorBox(Q(read.result.message), this);
            if (FExited) return;  // ended while the box was open: the file stays as it is
        }
        for (const std::string& notice : read.notices) {
            ShowErrorBox(Q(notice), this);
            if (FExited) return;  // ended while the box was open: nothing more is removed or written
        }
        // their pictures were made where their exact values put them
        for (const TMapNode* node : read.detached) DisownImageFile(node);
        // Maps of a hand-made file without a number got theirs just now.
        tree.ForEach([&](TMapNode* node) {
            if (!node->NumberedNew) return;
            DisownImageFile(node);
            numberedOnReading = true;
        });
        if (tree.Empty()) {
            // Never run without a root. The file's Map1.bmp showed the root
            // of that file's tree, not this default one.
            DisownImageFile(FZoomPrmDlg->AddZoomPrm(nullptr, kDefaultRootTitle, p));
        }
    } else {
        // The first start. A Map1.bmp already there is the default root's
        // picture: that map is the same in every run.
        FZoomPrmDlg->AddZoomPrm(nullptr, kDefaultRootTitle, p);
    }
    ChangeCurrentMapNode(MapNode(slEntire));
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    ChangeMainMode(mmInitialize);
    // the numbers just given stay with their maps in later runs
    if (numberedOnReading) TreeChanged();
    if (FExited) return;  // ended while the box of a failed write was open
    BeginScan(slEntire);
}

void TFormMain::FinishRootBeforeExit() {
    // An exit while the root is computed (the first start without a cache
    // file, or a new iteration limit for the entire map): its remaining rows
    // are computed now, so that the root's cache file never holds a partial
    // map, or the map of the old limit, that later starts would take for the
    // finished one.
    if (!FComputing || MapNode(FScanMode) != MapNode(slEntire)) return;
    // A deep root (only a hand-made map file has one) is not finished here:
    // it would keep the exit for minutes. Its cache file is then not written.
    if (FWorkers) {
        FEntireComplete = false;
        return;
    }
    TWaitCursor wait;
    for (; FScanRow < kMapHeight; ++FScanRow) ComputeRow(FScan, *FMapBmp[FScanMode]);
    FMapImage[FScanMode]->Draw(*FMapBmp[FScanMode]);
    if (FScanMode != slEntire) {
        FMapBmp[slEntire]->CopyFrom(*FMapBmp[FScanMode]);
        ImageEntire->Draw(*FMapBmp[slEntire]);
    }
    FEntireComplete = true;
}

void TFormMain::DisownImageFile(const TMapNode* node) {
    // Left by a run whose tree was lost, or by another program: not this
    // map's picture. Removed, so that no later start shows it either; if it
    // cannot be removed, it is at least never read in this run. A file
    // written for the map afterwards (vorlune-render computing maps ahead)
    // is its own and is read.
    FStaleImageFiles.Remove(GetImageFileName(node));
}

FileResult TFormMain::SaveImageFile(TMapSlot slot) {
    const std::string file = GetImageFileName(MapNode(slot));
    // Map1.bmp may be a link to any file: never to one the program keeps
    std::vector<TKeptFile> kept{{FMapFileName, "the map file"}, {ExactRecordFileName(FMapFileName), "the exact record"}};
    if (FIniFile) kept.push_back({FIniFile->FileName(), "the settings file"});
    if (FHelpModeDlg && FHelpModeDlg->HelpFile())
        kept.push_back({FHelpModeDlg->HelpFile()->FileName(), "the help text file"});
    FileResult written = vorlune::SaveImageFile(*FMapBmp[slot], file, kept);
    if (written) FStaleImageFiles.Forget(file);  // the map's own picture now
    return written;
}

}  // namespace vorlune::ui
