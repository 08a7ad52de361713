// Script files and typing help of the main window: the modified state, the question before the
// Input text is dropped, New, Open, Save, Save as, Find and the word completion.
#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextDocument>

#include "MainWnd.h"
#include "ScriptFile.h"

namespace {

// The index of the Output editor's tab in mainTabs; with any other tab current, Save and Save as
// act on the Input.
constexpr int kOutputTab = 1;

void showFileError(QWidget* parent, const QString& text) {
  QMessageBox::critical(parent, QStringLiteral("Error"), text, QMessageBox::Ok);
}

}  // namespace

MainWnd::Target MainWnd::saveTarget() const {
  return mainTabs->currentIndex() == kOutputTab ? Target::output : Target::input;
}

// True when the caller may drop the Input text: nothing changed since the last New, Open or Input
// save, the user answered No, or the save chosen with Yes was written.
bool MainWnd::maybeSave() {
  if (!modified) return true;
  QMessageBox box(QMessageBox::Question, QStringLiteral("Input file changed"),
                  QStringLiteral("The input file was modified. Would you like to save the changes?"),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
  box.setDefaultButton(QMessageBox::NoButton);
  switch (box.exec()) {
  case QMessageBox::Yes:
    // A save that did not happen stops the caller: the text is lost only on the user's No.
    return save(Target::input);
  case QMessageBox::No:
    return true;
  // Cancel, and any other way the box closes, keeps the text and stops the caller.
  default:
    return false;
  }
}

void MainWnd::onNew() {
  if (!maybeSave()) return;
  inputEdit->clear();
  // Both names go, so the next save of either text asks for a name first.
  inputFileName.clear();
  outputFileName.clear();
  setInputUnmodified();
}

void MainWnd::onOpen() {
  if (!maybeSave()) return;
  const QString name = QFileDialog::getOpenFileName(this, QStringLiteral("Open"), QDir::currentPath(),
                                                    QStringLiteral("Input files (*.inp);;All files (*.*)"));
  if (name.isEmpty()) return;
  // The file's folder becomes the working directory, where the next Open, and a Save as with no
  // name yet, start.
  QDir::setCurrent(QFileInfo(name).absolutePath());
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) {
    showFileError(this, QStringLiteral("Could not open '") + name + QStringLiteral("' for reading"));
    return;
  }
  // setPlainText counts as a change of the document, so the modified state is cleared only
  // afterwards; the old Output name is dropped because that Output came from another script.
  replaceInputText(scriptFromBytes(file.readAll()));
  inputFileName = name;
  outputFileName.clear();
  setInputUnmodified();
}

void MainWnd::onSave() { save(saveTarget()); }

void MainWnd::onSaveAs() { saveAs(saveTarget()); }

// With no name yet, saveAs asks for one, stores it and comes back here; a cancelled dialog returns
// false without writing. Only an Input save clears the modified state, since nothing here tracks
// Output edits.
bool MainWnd::save(Target target) {
  const QString& name = target == Target::output ? outputFileName : inputFileName;
  if (name.isEmpty()) return saveAs(target);
  const QString text = (target == Target::output ? outputEdit : inputEdit)->toPlainText();
  switch (saveScript(name, text)) {
  case SaveResult::cannotOpen:
    showFileError(this, QStringLiteral("Could not open '") + name + QStringLiteral("' for writing"));
    return false;
  case SaveResult::cannotWrite:
    showFileError(this, QStringLiteral("Could not write '") + name + QStringLiteral("'; the file was left as it was"));
    return false;
  case SaveResult::saved:
    break;
  }
  if (target == Target::input) setInputUnmodified();
  return true;
}

bool MainWnd::saveAs(Target target) {
  const bool output = target == Target::output;
  const QString current = output ? outputFileName : inputFileName;
  const QString filter = (output ? QStringLiteral("Output files (*.out)") : QStringLiteral("Input files (*.inp)")) +
                         QStringLiteral(";;All files (*.*)");
  const QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Save"),
                                                    current.isEmpty() ? QDir::currentPath() : current, filter);
  if (name.isEmpty()) return false;
  (output ? outputFileName : inputFileName) = name;
  return save(target);
}

void MainWnd::onFind() {
  // Read before the dialog takes the focus; focus anywhere but the Output sends the search to the
  // Input.
  const bool inOutput = outputEdit->hasFocus();
  bool ok = false;
  const QString text = QInputDialog::getText(this, QStringLiteral("Find"), QStringLiteral("Text to locate"),
                                             QLineEdit::Normal, QString(), &ok);
  if (!ok) return;
  QPlainTextEdit* target = inOutput ? outputEdit : inputEdit;
  // QTextDocument::find searches from the end of the cursor's selection; no flags means
  // case-insensitive substrings.
  const QTextCursor found = target->document()->find(text, target->textCursor());
  // A miss leaves the cursor where it was; the search does not wrap round to the start.
  if (!found.isNull()) target->setTextCursor(found);
}

void MainWnd::replaceInputText(const QString& text) { inputEdit->setPlainText(text); }

void MainWnd::setInputUnmodified() {
  modified = false;
  // Both flags: the member feeds maybeSave, and the document's flag lets onFileModified tell edits
  // from highlighter passes.
  inputEdit->document()->setModified(false);
}

void MainWnd::onFileModified() {
  // A highlighter's pass over the text (new keywords or parameters from the kernel) is reported
  // as a change of the contents too. Only an edit counts, and the document marks exactly those.
  if (!inputEdit->document()->isModified()) return;
  modified = true;
  QTextCursor c = inputEdit->textCursor();
  // A word character right after the cursor means it is inside a word, e.g. "ab|cd", not at its
  // end; no popup then.
  c.movePosition(QTextCursor::EndOfWord, QTextCursor::KeepAnchor);
  if (c.hasSelection()) {
    completer->popup()->hide();
    return;
  }
  // Nothing of the word before the cursor, as just after a space, leaves no prefix to complete.
  c.movePosition(QTextCursor::StartOfWord, QTextCursor::KeepAnchor);
  if (!c.hasSelection()) {
    completer->popup()->hide();
    return;
  }
  c.select(QTextCursor::WordUnderCursor);
  const QString prefix = c.selectedText();
  // A single letter offers nothing; "ab" is the shortest prefix that opens the popup.
  if (prefix.size() < 2) {
    completer->popup()->hide();
    return;
  }
  completer->setCompletionPrefix(prefix);
  if (completer->completionCount() == 0) {
    completer->popup()->hide();
    return;
  }
  QRect rect = inputEdit->cursorRect();
  // Wide enough for the longest match plus the scroll bar, placed at the cursor.
  rect.setWidth(completer->popup()->sizeHintForColumn(0) + completer->popup()->verticalScrollBar()->sizeHint().width());
  completer->complete(rect);
}

void MainWnd::onInputCompletion(const QString& completion) {
  QTextCursor c = inputEdit->textCursor();
  // The whole word under the cursor is replaced, so a typed prefix "ab" becomes the completion
  // instead of being doubled.
  c.select(QTextCursor::WordUnderCursor);
  c.insertText(completion);
  inputEdit->setTextCursor(c);
  completer->popup()->hide();
}
