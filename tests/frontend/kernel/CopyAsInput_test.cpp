// Copy as Input against the real kernel: parameters refined by a real fit go into the window's
// parameter table, are copied as input, and a second job's interpreter reads them back to the
// same values, limits, fixed flags and defining expression.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>

#include "CJobClient.h"
#include "CKernelProcess.h"
#include "KernelJobLogin.h"
#include "MainWnd.h"
#include "ModuleFolder.h"
#include "ParameterTable.h"

namespace fs = std::filesystem;

namespace {

// x = 0..4 with a straight line plus noise, so a, b and their deviations are all non-trivial.
const char* const kLineData = "0 1 1\n1 3 1\n2 4 1\n3 8 1\n4 9 1\n";

const char* const kScript =
    "par a 0 min -5\n"
    "par b 1 max 10\n"
    "par !f 0.25 min 0 max 1\n"
    "par c := 2*a + f;\n"
    "loadData(\"line.xye\", TestPoly(a, b))\n";

Parameter fromRecord(const ClientParameter& r) {
  return Parameter{QString::fromStdString(r.name), r.value, r.lowerLimit, r.upperLimit, r.deviation,
                   static_cast<unsigned char>(r.flagged)};
}

}  // namespace

class CopyAsInputTest : public QObject {
  Q_OBJECT

private slots:
  void roundTripThroughTheKernel();
};

void CopyAsInputTest::roundTripThroughTheKernel() {
  if (!fs::exists(fs::path(VARN_BIN_DIR) / "Varn2") || !fs::exists(fs::path(VARN_PLUGIN_DIR) / "TextImport.so") ||
      !fs::exists(fs::path(VARN_TEST_MODULE_DIR) / "TestPoly.so"))
    QSKIP("the kernel or its modules are not part of this build");

  std::string pattern = (fs::temp_directory_path() / "torv-copy-XXXXXX").string();
  const fs::path root = ::mkdtemp(pattern.data());
  fs::create_directories(root / "data");
  std::ofstream(root / "data" / "line.xye") << kLineData;

  KernelOptions options;
  options.pluginDir = linkModules(
      root, {fs::path(VARN_PLUGIN_DIR) / "TextImport.so", fs::path(VARN_TEST_MODULE_DIR) / "TestPoly.so"});
  CKernelProcess kernel(options);
  QVERIFY2(kernel.start(), kernel.console().c_str());

  // A real fit: a and b refined with deviations, f fixed, c defined by an expression.
  CJobClient fit(loginFor(kernel, "fit"));
  QVERIFY(fit.open());
  QVERIFY2(fit.sendScript(std::string(kScript), root / "data"), fit.errorLine().c_str());
  QVERIFY(fit.command(20));
  QVERIFY(fit.command(-2));  // the parameters with the deviations of the covariance
  const std::vector<ClientParameter> refined = fit.parameters();
  QCOMPARE(refined.size(), size_t(4));
  QVERIFY(refined[0].deviation > 0);
  QVERIFY(fit.command(-1));

  MainWnd window;
  window.findChild<QPlainTextEdit*>("inputEdit")->setPlainText(QString::fromLatin1(kScript));
  auto* table = window.findChild<QTableWidget*>("parameterTable");
  table->setRowCount(int(refined.size()));
  for (int row = 0; row < table->rowCount(); ++row) fillParameterRow(*table, row, fromRecord(refined[row]));
  table->selectAll();
  for (QAction* a : window.findChildren<QAction*>())
    if (a->text() == "Copy as Input") a->trigger();
  const QString copied = QApplication::clipboard()->text();
  QVERIFY2(copied.contains("par c := 2*a + f;"), qPrintable(copied));
  QVERIFY2(copied.contains("/* esd "), qPrintable(copied));

  // The copied text as the whole script of a new job.
  CJobClient again(loginFor(kernel, "again"));
  QVERIFY(again.open());
  QVERIFY2(again.sendScript(copied.toStdString(), root / "data"), again.errorLine().c_str());
  const std::vector<ClientParameter> read = again.parameters();
  QCOMPARE(read.size(), refined.size());
  for (size_t i = 0; i < read.size(); ++i) {
    QCOMPARE(read[i].name, refined[i].name);
    // Exact equality: the copy must lose no bit of a value or limit.
    QCOMPARE(read[i].value, refined[i].value);
    QCOMPARE(read[i].lowerLimit, refined[i].lowerLimit);
    QCOMPARE(read[i].upperLimit, refined[i].upperLimit);
    QCOMPARE(read[i].flagged, refined[i].flagged);
  }
  // The kernel annotates only expression-defined parameters right after their name.
  QVERIFY(again.command(-1));
  QVERIFY2(again.result().find("par c/+ ") != std::string::npos, again.result().c_str());
  QVERIFY(again.result().find("par a/+ ") == std::string::npos);

  fs::remove_all(root);
}

QTEST_MAIN(CopyAsInputTest)
#include "CopyAsInput_test.moc"
