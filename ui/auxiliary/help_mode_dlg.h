// The help window of help mode: a click on a control, in any window, shows
// here what the control is for. Which control shows which text is the table
// of help_topics.h; the texts come from the help text file.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <vector>

#include <QDialog>
#include <QFrame>
#include <QPlainTextEdit>

#include "platform/ini_file.h"
#include "ui/auxiliary/help_topics.h"

namespace vorlune::ui {

// Puts a text of the help text file into a memo, its "<cr>" made line breaks.
void ShowHelpText(QPlainTextEdit* memo, const std::string& text);

// The read-only, word-wrapping memo both help windows show their text in.
QPlainTextEdit* HelpMemo(QWidget* parent, const char* name);

class THelpModeDlg : public QDialog {
    Q_OBJECT
public:
    explicit THelpModeDlg(const TIniFile* helpFile, QWidget* parent = nullptr);

    // The windows whose controls the table names, known by their objectName.
    // Each named control is looked up once, here.
    void SetHelpWindows(std::initializer_list<QWidget*> windows);
    // "Window.Control" for each control of the table that none of the
    // windows holds exactly once.
    const std::vector<std::string>& UnresolvedControls() const { return FUnresolved; }
    const TIniFile* HelpFile() const { return FHelpFile; }

    // Set by the creator: the main window's help-mode command, which the
    // close box runs with this window as the sender.
    std::function<void(QObject*)> HelpModeClick;

    // Shows this window if it is hidden and the text of the clicked object;
    // an object the table does not name leaves the text as it is.
    void DisplayHelp(QObject* sender);

    QFrame* PanelHelp;
    QPlainTextEdit* MemoHelp;

protected:
    void closeEvent(QCloseEvent* event) override;

public slots:
    // Escape does nothing: help mode ends by its command or the close box.
    void reject() override {}

private:
    const TIniFile* FHelpFile;
    std::unordered_map<const QObject*, const THelpTopic*> FTopicOf;
    std::vector<std::string> FUnresolved;
};

}  // namespace vorlune::ui
