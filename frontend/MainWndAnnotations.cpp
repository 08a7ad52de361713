// Kernel annotations out of the scripts, parameters back in as declarations, and the clearing
// of everything earlier runs left in the window.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTableWidget>

#include "History.h"
#include "KernelComments.h"
#include "MainWnd.h"
#include "ParameterTable.h"
#include "plot/PlotAlbum.h"

void MainWnd::onClearComments() {
  replaceInputText(removeKernelComments(inputEdit->toPlainText()));
  modified = true;
}

void MainWnd::onOutputToInput() {
  replaceInputText(removeKernelComments(outputEdit->toPlainText()));
  modified = true;
}

void MainWnd::onCopyAsInput() {
  // The expressions come from the script the job ran (the Input) or the refined one it returned.
  const QString scripts[] = {inputEdit->toPlainText(), outputEdit->toPlainText()};
  QString text;
  for (const QTableWidgetSelectionRange& range : parameterTable->selectedRanges()) {
    for (int row = range.topRow(); row <= range.bottomRow(); ++row) {
      if (const std::optional<Parameter> p = rowParameter(*parameterTable, row)) {
        QString expression;
        for (const QString& script : scripts) {
          if (!p->fixed || !expression.isEmpty()) break;
          expression = findDefiningExpression(script, p->name);
        }
        text += parameterDeclaration(*p, expression);
      } else {
        QString cells[parameterColumns];
        for (int column = 0; column < parameterColumns; ++column)
          if (const QTableWidgetItem* item = parameterTable->item(row, column)) cells[column] = item->text();
        text += parameterDeclaration(cells);
      }
    }
  }
  QApplication::clipboard()->setText(text);
}

void MainWnd::onClearGraphs() {
  iterationBase = 0;
  outputEdit->clear();
  kernelOutputEdit->clear();
  iterationSpin->setMaximum(0);
  iterationCountLabel->setText(QStringLiteral(" of 0;"));
  stepSpin->setMaximum(0);
  stepCountLabel->setText(QStringLiteral(" of 0."));
  for (PlotAlbum* album : {objectsAlbum, minimizationAlbum, parametersAlbum, functionsAlbum}) album->clearScenes();
  parameterTable->setRowCount(0);
  history.clear();
}
