#include "ui/main/zoom_prm_dlg.h"

#include <QKeyEvent>
#include <QTimer>

#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "maps/map_file.h"
#include "ui/common/message_box.h"
#include "ui/common/placement.h"
#include "ui/common/qt_text.h"
#include "ui/common/release_popup.h"
#include "ui/common/title_field.h"
#include "ui/main/form_main.h"

namespace vorlune::ui {

namespace {
const char* const kSection = "Tree";
constexpr int kNodeRole = Qt::UserRole + 1;

// The in-place editor of a map's title: the view's own line edit, without
// its length limit.
class TTitleDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* edit = qobject_cast<QLineEdit*>(editor)) LiftTitleLengthLimit(edit);
        return editor;
    }
};
}  // namespace

void TMapTreeView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        event->accept();  // the context menu opens on its own event
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

TZoomPrmDlg::TZoomPrmDlg(TFormMain* formMain, TIniFile* iniFile, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      FFormMain(formMain),
      FIniFile(iniFile) {
    setObjectName("ZoomPrmDlg");
    setWindowTitle("Map Window");
    QFont helvetica("helvetica");
    helvetica.setPixelSize(13);
    setFont(helvetica);
    resize(400, 382);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PanelTreeView = new QFrame(this);
    PanelTreeView->setObjectName("PanelTreeView");
    PanelTreeView->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    layout->addWidget(PanelTreeView);
    auto* inner = new QVBoxLayout(PanelTreeView);
    inner->setContentsMargins(5, 5, 5, 5);
    TreeView = new TMapTreeView(PanelTreeView);
    TreeView->setObjectName("TreeView");
    TreeView->setHeaderHidden(true);
    TreeView->setColumnCount(1);
    TreeView->setIndentation(19);
    TreeView->setFrameStyle(QFrame::NoFrame);
    TreeView->setSortingEnabled(false);
    // every row is one line in one font: the view need not measure a
    // thousand rows to scroll to the one selected
    TreeView->setUniformRowHeights(true);
    TreeView->setItemDelegate(new TTitleDelegate(TreeView));
    TreeView->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    TreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    inner->addWidget(TreeView);

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName("PopupMenu");
    piJump = PopupMenu->addAction(QStringLiteral("ジャンプ"));
    piJump->setObjectName("piJump");
    connect(piJump, &QAction::triggered, this, &TZoomPrmDlg::piJumpClick);
    connect(PopupMenu, &QMenu::aboutToShow, this, &TZoomPrmDlg::UpdatePopupMenu);
    // the menu opens when the right button comes up
    auto* popup = new TReleasePopup(PopupMenu);
    connect(TreeView, &QWidget::customContextMenuRequested, this,
            [this, popup](const QPoint& at) { popup->Request(TreeView->viewport()->mapToGlobal(at)); });
    connect(TreeView, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) { OnItemChanged(item); });
    // Clicks reach ClickToHelp through the filter, before the tree view
    // selects or edits, so that help mode can keep them from it.
    TreeView->viewport()->installEventFilter(this);
    TreeView->installEventFilter(this);
    // The node remembers what the user did, so that adding a child to a
    // collapsed parent opens the parent again.
    connect(TreeView, &QTreeWidget::itemCollapsed, this, [](QTreeWidgetItem* item) {
        if (auto* node = reinterpret_cast<TMapNode*>(item->data(0, kNodeRole).value<quintptr>()))
            node->Expanded = false;
    });
    connect(TreeView, &QTreeWidget::itemExpanded, this, [](QTreeWidgetItem* item) {
        if (auto* node = reinterpret_cast<TMapNode*>(item->data(0, kNodeRole).value<quintptr>())) node->Expanded = true;
    });

    FTree.SetObserver(this);
    // FormCreate: the window is minimized when it is first shown
    setWindowState(Qt::WindowMinimized);
}

TZoomPrmDlg::~TZoomPrmDlg() {
    FTree.SetObserver(nullptr);
    while (TreeView->topLevelItemCount() > 0) DeleteItems(TreeView->topLevelItem(0));
}

TMapNode* TZoomPrmDlg::AddZoomPrm(TMapNode* parent, const std::string& title, const TZoomPrm& prm) {
    return FTree.AddZoomPrm(parent, title, prm);
}

void TZoomPrmDlg::DeleteZoomPrm(TMapNode* node) {
    if (!node) return;
    TreeView->setUpdatesEnabled(false);  // one redraw for the whole subtree
    FTree.Delete(node);
    TreeView->setUpdatesEnabled(true);
}

void TZoomPrmDlg::SetTitle(TMapNode* node, const std::string& title) {
    node->Text = title;
    if (QTreeWidgetItem* item = ItemOf(node)) {
        FSettingText = true;
        item->setText(0, Q(title));
        FSettingText = false;
    }
}

TMapFilesRead TZoomPrmDlg::LoadMapFile(const std::string& fileName) {
    TreeView->setUpdatesEnabled(false);  // one update of the tree view
    TMapFilesRead r = LoadMapFiles(FTree, fileName);
    TreeView->setUpdatesEnabled(true);
    return r;
}

FileResult TZoomPrmDlg::SaveMapFile(const std::string& fileName) const { return SaveMapFiles(FTree, fileName); }

void TZoomPrmDlg::LoadIniFile() {
    // Left and Top place the frame, so that a title bar at 0, 0 is on the screen
    PlaceHiddenWindow(this, QPoint(FIniFile->ReadInteger(kSection, "Left", 0), FIniFile->ReadInteger(kSection, "Top", 0)),
                      QSize(std::max(1, FIniFile->ReadInteger(kSection, "Width", 300)),
                            std::max(1, FIniFile->ReadInteger(kSection, "Height", 400))),
                      [this] { destroy(); });
}

FileResult TZoomPrmDlg::SaveIniFile() {
    for (auto [key, value] : {std::pair{"Left", x()}, {"Top", y()}, {"Width", width()}, {"Height", height()}}) {
        FileResult r = FIniFile->WriteInteger(kSection, key, value);
        if (!r) return r;
    }
    return FileResult::Success();
}

QTreeWidgetItem* TZoomPrmDlg::ItemOf(const TMapNode* node) const {
    auto it = FItems.find(node);
    return it == FItems.end() ? nullptr : it->second;
}

void TZoomPrmDlg::SelectNode(TMapNode* node) {
    QTreeWidgetItem* item = ItemOf(node);
    if (!item) return;
    // Scrolling to an item expands all its ancestors; for a node deeper than
    // the view expands by itself the selection moves without scrolling.
    const bool deep = node->Level() > kMaxAutoExpandLevel;
    const bool autoScroll = TreeView->hasAutoScroll();
    if (deep) TreeView->setAutoScroll(false);
    TreeView->setCurrentItem(item);
    TreeView->setAutoScroll(autoScroll);
}

TMapNode* TZoomPrmDlg::SelectedNode() const {
    QTreeWidgetItem* item = TreeView->currentItem();
    return item ? reinterpret_cast<TMapNode*>(item->data(0, kNodeRole).value<quintptr>()) : nullptr;
}

void TZoomPrmDlg::keyPressEvent(QKeyEvent* event) {
    // No key closes the map window: Escape would hide it like a dialog.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TZoomPrmDlg::UpdatePopupMenu() { piJump->setEnabled(FFormMain && FFormMain->MainMode() == mmReady); }

void TZoomPrmDlg::piJumpClick() {
    if (!FFormMain || FFormMain->MainMode() != mmReady) return;
    if (TMapNode* node = SelectedNode()) FFormMain->JumpTree(node);
}

void TZoomPrmDlg::TreeViewEdited(TMapNode* node, const QString& text) {
    QTreeWidgetItem* item = ItemOf(node);
    if (auto problem = TitleProblem(S(text))) {
        // a title the map file cannot hold is refused where it is typed
        ShowErrorBox(Q(*problem), this);
        FSettingText = true;
        if (item) item->setText(0, Q(node->Text));
        FSettingText = false;
        return;
    }
    node->Text = S(text);
    if (FFormMain && node == FFormMain->MapNode(slCurrent)) FFormMain->UpdateCurrentLabels();
    // Written once the tree view has finished its edit: a failure's box must
    // not open inside the view's own handling of it.
    if (FFormMain) QTimer::singleShot(0, FFormMain, [form = FFormMain] { form->TreeChanged(); });
}

void TZoomPrmDlg::ClickToHelp(QObject* sender) {
    if (FFormMain && FFormMain->MainMode() == mmHelpMode) FFormMain->DisplayHelp(sender);
}

bool TZoomPrmDlg::eventFilter(QObject* watched, QEvent* event) {
    if (!FFormMain || FFormMain->MainMode() != mmHelpMode) return QDialog::eventFilter(watched, event);
    const auto type = event->type();
    if (watched == TreeView->viewport() &&
        (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
         type == QEvent::MouseButtonDblClick) &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // In help mode a click only explains: no selection, no in-place edit
        // of a title. (The right button's pop-up has its jump disabled.)
        if (type == QEvent::MouseButtonPress) ClickToHelp(TreeView);
        return true;
    }
    if (watched == TreeView && type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F2) {
        return true;  // the key that edits a title in place
    }
    return QDialog::eventFilter(watched, event);
}

void TZoomPrmDlg::OnItemChanged(QTreeWidgetItem* item) {
    if (FSettingText) return;
    auto* node = reinterpret_cast<TMapNode*>(item->data(0, kNodeRole).value<quintptr>());
    if (node && item->text(0) != Q(node->Text)) TreeViewEdited(node, item->text(0));
}

void TZoomPrmDlg::NodeAdded(TMapNode* node) {
    FSettingText = true;
    QTreeWidgetItem* parentItem = node->Parent() ? ItemOf(node->Parent()) : nullptr;
    auto* item = parentItem ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(TreeView);
    item->setText(0, Q(node->Text));
    item->setData(0, kNodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(node)));
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    FItems[node] = item;
    FSettingText = false;
}

void TZoomPrmDlg::NodeAboutToBeDeleted(TMapNode* node) {
    if (QTreeWidgetItem* top = ItemOf(node)) DeleteItems(top);
}

void TZoomPrmDlg::NodeExpanded(TMapNode* node) {
    // The tree view lays out expanded items by recursion: a chain of expanded
    // items thousands deep (only a hand-made map file has one) would exhaust
    // the stack. Deeper nodes stay collapsed until the user opens them.
    if (node->Level() >= kMaxAutoExpandLevel) return;
    if (QTreeWidgetItem* item = ItemOf(node)) item->setExpanded(true);
}

void TZoomPrmDlg::DeleteItems(QTreeWidgetItem* top) {
    // The subtree leaves the view in one step, so the view hears of one
    // removal only; then its items are freed leaves first, because a tree
    // item frees its children by recursion, which a very deep tree of maps
    // must not reach.
    if (QTreeWidgetItem* parent = top->parent()) {
        parent->takeChild(parent->indexOfChild(top));
    } else {
        TreeView->takeTopLevelItem(TreeView->indexOfTopLevelItem(top));
    }
    std::vector<QTreeWidgetItem*> order{top};
    for (size_t i = 0; i < order.size(); ++i) {
        for (int c = 0; c < order[i]->childCount(); ++c) order.push_back(order[i]->child(c));
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        FItems.erase(reinterpret_cast<TMapNode*>((*it)->data(0, kNodeRole).value<quintptr>()));
        delete *it;
    }
}

}  // namespace vorlune::ui
