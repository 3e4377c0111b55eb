/*
 * Maps controls to help topics and shows the topic text of a control in a read-only memo that
 * stays on top. SetHelpWindows has to run once the windows and their controls exist, since it
 * looks them up by object name and fills the table that DisplayHelp reads. DisplayHelp then
 * fetches the text from the help file on each call, and closing the window reports back through
 * HelpModeClick.
 */
#include "ui/auxiliary/help_mode_dlg.h"

#include <QCloseEvent>
#include <QMenu>
#include <QVBoxLayout>

#include "platform/help_text.h"
#include "ui/common/bevel_panel.h"
#include "ui/common/qt_text.h"

namespace vorlune::ui {

namespace {

constexpr int kBorderWidth = 3;  // between the panel's two bevels

// The length is passed along because a string_view need not end in a zero byte.
QString QView(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The window a control belongs to: its nearest ancestor that is a window of
// its own. A menu pops up as a window but belongs to the window it serves.
const QObject* OwnerWindow(const QObject* control) {
    // The search starts at the parent, so a window is not its own owner. For an action in a menu
    // of the main window it passes over the menu and returns the main window.
    for (const QObject* p = control->parent(); p; p = p->parent()) {
        if (p->isWidgetType() && static_cast<const QWidget*>(p)->isWindow() && !qobject_cast<const QMenu*>(p)) return p;
    }
    return nullptr;
}

}  // namespace

void ShowHelpText(QPlainTextEdit* memo, const std::string& text) { memo->setPlainText(Q(ExpandHelpLineBreaks(text))); }

QPlainTextEdit* HelpMemo(QWidget* parent, const char* name) {
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(name);
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);  // Japanese has no spaces to wrap at
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setPlainText("MemoHelp");
    return memo;
}

THelpModeDlg::THelpModeDlg(const TIniFile* helpFile, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      FHelpFile(helpFile) {
    setObjectName("HelpModeDlg");
    setWindowTitle("Help Mode");
    QFont helvetica("Helvetica");
    helvetica.setPixelSize(12);
    setFont(helvetica);
    move(0, 1);
    resize(308, 227);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* panel = new TLoweredInnerBevelPanel(this, "PanelHelp", kBorderWidth);
    PanelHelp = panel;
    layout->addWidget(PanelHelp);
    auto* inner = new QVBoxLayout(PanelHelp);
    inner->setContentsMargins(panel->InnerMargin(), panel->InnerMargin(), panel->InnerMargin(), panel->InnerMargin());
    MemoHelp = HelpMemo(PanelHelp, "MemoHelp");
    inner->addWidget(MemoHelp);
}

// Rebuilds both tables from nothing, so a repeated call leaves no old entries. Null windows are
// allowed; the controls of a topic whose window is not in the list all go to FUnresolved.
void THelpModeDlg::SetHelpWindows(std::initializer_list<QWidget*> windows) {
    FTopicOf.clear();
    FUnresolved.clear();
    for (const THelpTopic& topic : kHelpTopics) {
        QWidget* window = nullptr;
        for (QWidget* w : windows) {
            if (w && w->objectName() == QView(topic.Window)) window = w;
        }
        for (std::string_view name : topic.Controls) {
            if (name.empty()) continue;
            std::vector<const QObject*> found;
            if (window) {
                for (const QObject* o : window->findChildren<QObject*>(QView(name))) {
                    // findChildren also descends into dialogs parented to this window, where the
                    // same name may occur again; those controls belong to the dialog and are
                    // dropped.
                    if (OwnerWindow(o) == window) found.push_back(o);
                }
            }
            // Only a unique match counts: with none or two, no control gets the topic and
            // "Window.Control" is noted instead.
            if (found.size() == 1) {
                FTopicOf[found.front()] = &topic;
            } else {
                FUnresolved.push_back(std::string(topic.Window) + "." + std::string(name));
            }
        }
    }
}

void THelpModeDlg::DisplayHelp(QObject* sender) {
    // a minimized window is visible too, but nobody sees its text
    if (!isVisible() || isMinimized()) {
        // Clearing just this one bit lets a maximized window come back maximized.
        setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
    }
    auto row = FTopicOf.find(sender);
    // A sender without a topic still brings up the window, but the memo keeps its previous text.
    if (row == FTopicOf.end()) return;
    const THelpTopic& topic = *row->second;
    const std::string text = FHelpFile ? ReadHelpText(*FHelpFile, std::string(topic.Section), std::string(topic.Key))
                                       : std::string(kHelpNotFound);
    ShowHelpText(MemoHelp, text);
}

void THelpModeDlg::closeEvent(QCloseEvent* event) {
    event->accept();
    // FormClose: closing the help window ends help mode
    if (HelpModeClick) HelpModeClick(this);
}

}  // namespace vorlune::ui
