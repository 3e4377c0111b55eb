// The map window: the tree of maps in a tree view whose items follow the
// core's tree, titles edited in place, and the jump item of its pop-up menu.
#pragma once

#include <unordered_map>

#include <QAction>
#include <QDialog>
#include <QFrame>
#include <QMenu>
#include <QTreeWidget>

#include "maps/map_files.h"
#include "maps/map_tree.h"
#include "platform/ini_file.h"

namespace vorlune::ui {

class TFormMain;

// Nodes at this depth and below are not expanded by the program.
inline constexpr int kMaxAutoExpandLevel = 200;

// A tree view whose right button opens the pop-up menu without moving the
// selection, so that a jump goes to the map last chosen with the left button.
class TMapTreeView : public QTreeWidget {
    Q_OBJECT
public:
    using QTreeWidget::QTreeWidget;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

class TZoomPrmDlg : public QDialog, private TMapTreeObserver {
    Q_OBJECT
public:
    TZoomPrmDlg(TFormMain* formMain, TIniFile* iniFile, QWidget* parent = nullptr);
    ~TZoomPrmDlg() override;

    TMapTree& Tree() { return FTree; }

    TMapNode* AddZoomPrm(TMapNode* parent, const std::string& title, const TZoomPrm& prm);
    // Removes the map with its whole subtree; the tree view is redrawn once.
    void DeleteZoomPrm(TMapNode* node);
    // Gives a map a new title, in the tree and in the tree view.
    void SetTitle(TMapNode* node, const std::string& title);
    // The map file with its exact record beside it (maps/map_files.h).
    TMapFilesRead LoadMapFile(const std::string& fileName);
    FileResult SaveMapFile(const std::string& fileName) const;
    void LoadIniFile();
    FileResult SaveIniFile();

    void SelectNode(TMapNode* node);
    TMapNode* SelectedNode() const;
    QTreeWidgetItem* ItemOf(const TMapNode* node) const;

    void UpdatePopupMenu();
    void piJumpClick();
    // An in-place edit of a title ended with the text `text`.
    void TreeViewEdited(TMapNode* node, const QString& text);
    // A left click on the tree view: in help mode it shows the tree view's
    // text, and nothing else happens to the tree.
    void ClickToHelp(QObject* sender);

    QFrame* PanelTreeView;
    TMapTreeView* TreeView;
    QMenu* PopupMenu;
    QAction* piJump;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void NodeAdded(TMapNode* node) override;
    void NodeAboutToBeDeleted(TMapNode* node) override;
    void NodeExpanded(TMapNode* node) override;
    void OnItemChanged(QTreeWidgetItem* item);
    void DeleteItems(QTreeWidgetItem* top);

    TFormMain* FFormMain;
    TIniFile* FIniFile;
    TMapTree FTree;  // FMaxMapNo lives in it
    std::unordered_map<const TMapNode*, QTreeWidgetItem*> FItems;
    bool FSettingText = false;
};

}  // namespace vorlune::ui
