// Watches in the main window: the seven dialogs, watches drawn over a filled history, and their
// growth with each parameter block (the colour ramp, classification, invalid plot names, steps
// that do not supply a watch, a gamma shape without a finite Gamma).
#include <cmath>

#include <QAction>
#include <QInputDialog>
#include <QMessageBox>
#include <QTest>

#include "History.h"
#include "MainWnd.h"
#include "ModalAnswers.h"
#include "plot/PlotAlbum.h"
#include "plot/PlotCurve.h"
#include "plot/PlotScene.h"

namespace {

// What a dialog showed and what the user typed into it; an empty optional cancels.
struct Typed {
  // Each list holds one entry per showing of a dialog, in the order shown: its window title, its
  // label, and the text it held before anything was typed.
  QStringList titles;
  QStringList prompts;
  QStringList initial;
};

// The answer records the dialog first, then cancels on an empty optional or types the text and
// accepts. A modal that is not a QInputDialog is left alone and recorded nowhere.
ModalAnswers::Answer type(const std::optional<QString>& text, Typed* seen) {
  return [text, seen](QWidget* w) {
    auto* d = qobject_cast<QInputDialog*>(w);
    if (!d) return;
    seen->titles.append(d->windowTitle());
    seen->prompts.append(d->labelText());
    seen->initial.append(d->textValue());
    if (!text) {
      d->reject();
      return;
    }
    d->setTextValue(*text);
    d->accept();
  };
}

// Parameters are made from a name and a value alone. A step lists only the names a test needs, so
// watches whose names are missing from it can be checked.
IterationStep step(std::initializer_list<std::pair<const char*, double>> values) {
  IterationStep s;
  for (const auto& [name, value] : values) s.params.append(Parameter{QString::fromLatin1(name), value});
  return s;
}

// Gives the red component of each curve in the scene's order; these tests tell the ramp's colours
// apart by red alone.
QList<int> reds(const PlotScene* scene) {
  QList<int> out;
  for (const PlotCurve* c : scene->curves) out.append(c->colour.red());
  return out;
}

}  // namespace

// Needed so the list of typed answers can be a QTest data column.
Q_DECLARE_METATYPE(QList<std::optional<QString>>)

class MainWndWatchesTest : public QObject {
  Q_OBJECT

private slots:
  void init();
  void cleanup();
  void dialogs_data();
  void dialogs();
  void existingWatchIsNotMadeTwice();
  void parameterWatchOverHistory();
  void functionWatchOverHistory();
  void rampAfterThreeBlocks();
  void classification_data();
  void classification();
  void leadingBlankGetsNoCurves();
  void gammaPolesSkipTheirCurves();

private:
  PlotAlbum* functions() { return window->findChild<PlotAlbum*>("functionsAlbum"); }
  PlotAlbum* parameters() { return window->findChild<PlotAlbum*>("parametersAlbum"); }
  // Runs a watch slot with the user's answers; returns what the dialogs showed.
  Typed watch(void (MainWnd::*slot)(), const QList<std::optional<QString>>& texts) {
    Typed seen;
    QList<ModalAnswers::Answer> answers;
    for (const auto& t : texts) answers.append(type(t, &seen));
    ModalAnswers modal(answers);
    (window.get()->*slot)();
    [&] { QCOMPARE(modal.unanswered(), 0); }();
    [&] { QCOMPARE(modal.unexpected(), 0); }();
    return seen;
  }
  // Adds the step to the last iteration's block, starting one when history is empty, then calls
  // updateWatches as the arrival of a new block would.
  void block(IterationStep s) {
    if (history.isEmpty()) history.append(QVector<IterationStep>());
    history.last().append(std::move(s));
    window->updateWatches();
  }

  std::unique_ptr<MainWnd> window;
};

// Each test gets an empty history and a fresh window that is exposed on screen.
void MainWndWatchesTest::init() {
  history.clear();
  window = std::make_unique<MainWnd>();
  window->show();
  QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void MainWndWatchesTest::cleanup() {
  window.reset();
  history.clear();
}

// Each row gives the action to trigger and what is typed at each showing, where an empty optional
// cancels. It also gives the title, prompt and starting text expected at every showing, and the
// plot names each album ends with. A wrong number of names shows the dialog again, while
// cancelling or an empty text makes no plot.
void MainWndWatchesTest::dialogs_data() {
  QTest::addColumn<QString>("action");
  QTest::addColumn<QList<std::optional<QString>>>("typed");
  QTest::addColumn<QString>("title");
  QTest::addColumn<QString>("prompt");
  QTest::addColumn<QString>("initial");
  QTest::addColumn<QStringList>("parameterPlots");
  QTest::addColumn<QStringList>("functionPlots");
  using T = QList<std::optional<QString>>;
  const std::optional<QString> cancel;

  // The parameter name is trimmed before its plot is named.
  QTest::addRow("parameter, trimmed") << "Watch &parameter" << T{" a0 "} << "Watch parameter"
                                      << "Enter the name of the parameter" << "" << QStringList{"a0"} << QStringList{};
  QTest::addRow("parameter, cancelled") << "Watch &parameter" << T{cancel} << "Watch parameter"
                                        << "Enter the name of the parameter" << "" << QStringList{} << QStringList{};
  // Five names bring the dialog back. Six make two plots, each named by its kind followed by the
  // typed text in parentheses.
  QTest::addRow("Caglioti, asked again after five names")
      << "Watch &Caglioti" << T{"U,V,W,a,b", "U,V,W,a,b,c"} << "Watch Caglioti"
      << "Caglioti function parameters (U, V, W, a, b and c)" << "U,V,W,a,b,c" << QStringList{}
      << QStringList{"CagliotiFWHM(U,V,W,a,b,c)", "CagliotiEta(U,V,W,a,b,c)"};
  QTest::addRow("Caglioti, cancelled after a wrong count")
      << "Watch &Caglioti" << T{"U", cancel} << "Watch Caglioti"
      << "Caglioti function parameters (U, V, W, a, b and c)" << "U,V,W,a,b,c" << QStringList{} << QStringList{};
  QTest::addRow("polynomial") << "Watch &polynomial" << T{"p0,p1,p2"} << "Watch polynomial"
                              << "Polynomial function coefficients" << "ax,bx,cx,dx" << QStringList{}
                              << QStringList{"Polynomial(p0,p1,p2)"};
  QTest::addRow("polynomial, empty text ends it")
      << "Watch &polynomial" << T{""} << "Watch polynomial" << "Polynomial function coefficients" << "ax,bx,cx,dx"
      << QStringList{} << QStringList{};
  QTest::addRow("polynomial tan") << "Watch polynomial &tan" << T{"ax,bx,cx,dx"} << "Watch polynomial tan"
                                  << "Polynomial of tangent function coefficients" << "ax,bx,cx,dx" << QStringList{}
                                  << QStringList{"PolynomialTan(ax,bx,cx,dx)"};
  // The plot takes the typed names, not the ones offered as starting text.
  QTest::addRow("lognormal, its coefficients named as the size models read them")
      << "Watch &lognormal" << T{"m", "M,V"} << "Watch lognormal"
      << "Lognormal parameters (mu, sigma: mean and standard deviation of ln D)" << "mu,sigma" << QStringList{}
      << QStringList{"Lognormal(M,V)"};
  QTest::addRow("gamma") << "Watch &gamma" << T{"mu,k"} << "Watch gamma" << "Gamma parameters (mean, shape)"
                         << "mu,k" << QStringList{} << QStringList{"Gamma(mu,k)"};
  QTest::addRow("delta, asked again after two names")
      << "Watch &delta" << T{"a,b", "D"} << "Watch delta" << "Delta parameter (size)" << "size" << QStringList{}
      << QStringList{"Delta(D)"};
}

// The action is found by its text; if several actions share that text, the last one is used.
void MainWndWatchesTest::dialogs() {
  QFETCH(QString, action);
  QFETCH(QList<std::optional<QString>>, typed);
  QFETCH(QString, title);
  QFETCH(QString, prompt);
  QFETCH(QString, initial);
  QFETCH(QStringList, parameterPlots);
  QFETCH(QStringList, functionPlots);

  QAction* a = nullptr;
  for (QAction* candidate : window->findChildren<QAction*>())
    if (candidate->text() == action) a = candidate;
  QVERIFY(a);
  a->setEnabled(true);  // the job client enables the watches while a job runs

  Typed seen;
  QList<ModalAnswers::Answer> answers;
  for (const auto& t : typed) answers.append(type(t, &seen));
  ModalAnswers modal(answers);
  a->trigger();
  QCOMPARE(modal.unanswered(), 0);
  QCOMPARE(modal.unexpected(), 0);
  // Every showing, the first and the repeated ones, starts from the initial text.
  QCOMPARE(seen.titles, QStringList(typed.size(), title));
  QCOMPARE(seen.prompts, QStringList(typed.size(), prompt));
  QCOMPARE(seen.initial, QStringList(typed.size(), initial));
  QCOMPARE(parameters()->sceneNames(), parameterPlots);
  QCOMPARE(functions()->sceneNames(), functionPlots);
}

// The a0 scene is added by hand and the FWHM plot is closed, so each later watch finds an existing
// plot. Neither the second Caglioti watch nor the a0 watch adds a scene, and the hand-made a0
// scene stays without curves.
void MainWndWatchesTest::existingWatchIsNotMadeTwice() {
  watch(&MainWnd::onWatchCaglioti, {"U,V,W,a,b,c"});
  parameters()->addScene("a0");
  // The eta plot alone already makes the Caglioti watch exist.
  functions()->onClose();
  QCOMPARE(functions()->sceneNames(), QStringList{"CagliotiEta(U,V,W,a,b,c)"});
  watch(&MainWnd::onWatchCaglioti, {"U,V,W,a,b,c"});
  watch(&MainWnd::onWatchParameter, {"a0"});
  QCOMPARE(functions()->sceneNames(), QStringList{"CagliotiEta(U,V,W,a,b,c)"});
  QCOMPARE(parameters()->sceneNames(), QStringList{"a0"});
  QCOMPARE(parameters()->findScene("a0")->curves.size(), std::size_t(0));
}

void MainWndWatchesTest::parameterWatchOverHistory() {
  // There are three iterations, and the second lacks a0. The points therefore sit at x 0, 0 and 2,
  // the index of each step's iteration block.
  history = {{step({{"a0", 1.5}, {"b", 9}}), step({{"a0", 1.25}})}, {step({{"b", 8}})}, {step({{"a0", 1.125}})}};
  watch(&MainWnd::onWatchParameter, {"a0"});
  PlotScene* scene = parameters()->findScene("a0");
  QVERIFY(scene);
  QCOMPARE(scene->curves.size(), std::size_t(1));
  const PlotCurve* curve = scene->curves.front();
  // One point per step that has the parameter, at the step's iteration.
  QCOMPARE(curve->points, (std::vector<QPointF>{{0, 1.5}, {0, 1.25}, {2, 1.125}}));
  // A single curve is drawn in full red, with filled symbol 1 and line style 1.
  QCOMPARE(curve->colour, QColor(255, 0, 0));
  QCOMPARE(curve->symbol, 1);
  QCOMPARE(curve->symbolFilled, 1);
  QCOMPARE(curve->lineStyle, 1);

  // A new block appends at the job's current iteration (0 before any job has counted).
  block(step({{"b", 7}, {"a0", 1.0625}}));
  QCOMPARE(curve->points.back(), QPointF(0, 1.0625));
  QCOMPARE(curve->points.size(), std::size_t(4));
}

void MainWndWatchesTest::functionWatchOverHistory() {
  // The second step lacks W: it adds no curve.
  const auto cag = [](double w) { return step({{"U", 0}, {"V", 0}, {"W", w}, {"a", 0.5}, {"b", 0}, {"c", 0}}); };
  // Two steps carry all six names, so each plot gets two curves. Red is 255 * k / n truncated, for
  // k = 1..n, so the older curve is at 127 and the newer at 255.
  history = {{cag(0.01), step({{"U", 1}})}, {cag(0.04)}};
  watch(&MainWnd::onWatchCaglioti, {"U,V,W,a,b,c"});
  PlotScene* fwhm = functions()->findScene("CagliotiFWHM(U,V,W,a,b,c)");
  PlotScene* eta = functions()->findScene("CagliotiEta(U,V,W,a,b,c)");
  QVERIFY(fwhm && eta);
  QCOMPARE(reds(fwhm), (QList<int>{127, 255}));
  QCOMPARE(reds(eta), (QList<int>{127, 255}));
  // A flat width of sqrt(W) and a flat eta of a.
  for (std::size_t k = 0; k < 2; ++k) {
    // Each curve has 180 points, at x 0 to 179.
    QCOMPARE(fwhm->curves[k]->points.size(), std::size_t(180));
    QCOMPARE(fwhm->curves[k]->points.back(), QPointF(179, std::sqrt(k == 0 ? 0.01 : 0.04)));
    QCOMPARE(eta->curves[k]->points[90], QPointF(90, 0.5));
  }
}

// A watch made before any step has no curves. Each block adds one curve and recolours the rest
// along the ramp: three curves sit at red 85, 170 and 255, all opaque.
void MainWndWatchesTest::rampAfterThreeBlocks() {
  watch(&MainWnd::onWatchPolynomial, {"ax,bx,cx,dx"});
  PlotScene* scene = functions()->findScene("Polynomial(ax,bx,cx,dx)");
  QVERIFY(scene);
  QCOMPARE(scene->curves.size(), std::size_t(0));
  block(step({{"ax", 1}, {"bx", 0}, {"cx", 0}, {"dx", 0}}));
  QCOMPARE(reds(scene), QList<int>{255});
  block(step({{"ax", 2}, {"bx", 0}, {"cx", 0}, {"dx", 0}}));
  block(step({{"ax", 3}, {"bx", 0.5}, {"cx", 0}, {"dx", 1e-4}}));
  QCOMPARE(reds(scene), (QList<int>{85, 170, 255}));
  for (const PlotCurve* c : scene->curves) QCOMPARE(c->colour.alpha(), 255);
  // 3 + 0.5 x + 1e-4 x^3 at x = 10.
  QCOMPARE(scene->curves.back()->points[10], QPointF(10, 3 + 5 + 0.1));
}

// Scenes are added by hand, so updateWatches must classify them by the name before the parenthesis
// and count the names inside. A wrong count shows one Error box with the text. A plot that cannot
// be served is skipped without a box.
void MainWndWatchesTest::classification_data() {
  QTest::addColumn<QStringList>("plots");
  QTest::addColumn<int>("curves");
  QTest::addColumn<QPointF>("first");
  QTest::addColumn<QString>("error");
  const QPointF none;
  // a = 1, b = 2 in the step: c0/t + c1 at 2theta = 1 for the tangent polynomial.
  const double t1 = std::tan(0.5 * 0.017453293);
  QTest::addRow("tangent polynomial extended as such")
      << QStringList{"PolynomialTan(a,b)"} << 1 << QPointF(1, 1 / t1 + 2) << "";
  // The plain polynomial starts at x = 0 with the value a = 1.
  QTest::addRow("polynomial") << QStringList{"Polynomial(a,b)"} << 1 << QPointF(0, 1) << "";
  // The delta bar sits at x equal to size, 12.5, starting at height 0.
  QTest::addRow("delta bar") << QStringList{"Delta(size)"} << 1 << QPointF(12.5, 0) << "";
  // The FWHM plot alone draws nothing and raises no error.
  QTest::addRow("Caglioti without its eta plot is skipped")
      << QStringList{"CagliotiFWHM(a,b,c,d,e,f)"} << 0 << none << "";
  QTest::addRow("Caglioti, five names")
      << QStringList{"CagliotiFWHM(a,b,U,V,W)", "CagliotiEta(a,b,U,V,W)"} << 0 << none
      << "Invalid Caglioti function watch: a,b,U,V,W";
  QTest::addRow("lognormal, one name") << QStringList{"Lognormal(a)"} << 0 << none
                                       << "Invalid lognormal function watch: a";
  QTest::addRow("gamma, three names") << QStringList{"Gamma(a,b,size)"} << 0 << none
                                      << "Invalid gamma function watch: a,b,size";
  QTest::addRow("delta, two names") << QStringList{"Delta(a,b)"} << 0 << none << "Invalid delta function watch: a,b";
  // Without a parenthesis, the whole plot name is taken as a parameter name, which the step lacks.
  QTest::addRow("a name without its parenthesis is looked up as written and skipped")
      << QStringList{"Polynomiala"} << 0 << none << "";
  QTest::addRow("a step without the name adds nothing") << QStringList{"Polynomial(a,x)"} << 0 << none << "";
}

void MainWndWatchesTest::classification() {
  QFETCH(QStringList, plots);
  QFETCH(int, curves);
  QFETCH(QPointF, first);
  QFETCH(QString, error);
  for (const QString& name : plots) functions()->addScene(name);
  // A box is expected only in the error rows; in the other rows any box counts as unexpected.
  ModalAnswers modal(error.isEmpty() ? QList<ModalAnswers::Answer>{}
                                     : QList<ModalAnswers::Answer>{ModalAnswers::press(QMessageBox::Ok)});
  block(step({{"a", 1}, {"b", 2}, {"size", 12.5}}));
  QCOMPARE(modal.unexpected(), 0);
  QCOMPARE(modal.unanswered(), 0);
  QCOMPARE(modal.titles, error.isEmpty() ? QStringList{} : QStringList{"Error"});
  QCOMPARE(modal.texts, error.isEmpty() ? QStringList{} : QStringList{error});
  // The first plot is the one checked, which is the FWHM plot for the Caglioti pairs.
  const PlotScene* scene = functions()->findScene(plots.front());
  QCOMPARE(int(scene->curves.size()), curves);
  if (curves > 0) {
    QCOMPARE(scene->curves.front()->points.front(), first);
    QCOMPARE(scene->curves.front()->colour, QColor(255, 0, 0));
  }
}

// The Caglioti text is not trimmed, unlike a parameter name, so the plots keep the leading blank.
// " U" then matches no parameter, and neither the history nor a new block gives a curve.
void MainWndWatchesTest::leadingBlankGetsNoCurves() {
  const IterationStep s = step({{"U", 0}, {"V", 0}, {"W", 0.01}, {"a", 0}, {"b", 0}, {"c", 0}});
  history = {{s}};
  watch(&MainWnd::onWatchCaglioti, {" U,V,W,a,b,c"});
  QCOMPARE(functions()->sceneNames(), (QStringList{"CagliotiFWHM( U,V,W,a,b,c)", "CagliotiEta( U,V,W,a,b,c)"}));
  block(s);
  for (const QString& name : functions()->sceneNames()) QCOMPARE(functions()->findScene(name)->curves.size(), std::size_t(0));
}

// Shapes 0 and 200 give no finite Gamma as a double, so those blocks draw nothing and the window
// stays open. The block with shape 2 then draws the only curve, in full red.
void MainWndWatchesTest::gammaPolesSkipTheirCurves() {
  watch(&MainWnd::onWatchGamma, {"mu,k"});
  PlotScene* scene = functions()->findScene("Gamma(mu,k)");
  QVERIFY(scene);
  block(step({{"mu", 10}, {"k", 0}}));
  block(step({{"mu", 10}, {"k", 200}}));
  QCOMPARE(scene->curves.size(), std::size_t(0));
  QVERIFY(window->isVisible());
  block(step({{"mu", 10}, {"k", 2}}));
  QCOMPARE(reds(scene), QList<int>{255});
  // The same watch made again over that history also leaves the two poles out.
  functions()->onClose();
  // Three names bring the dialog back before two are accepted, and the rebuilt plot again holds
  // one curve.
  watch(&MainWnd::onWatchGamma, {"mu,k,x", "mu,k"});
  QCOMPARE(reds(functions()->findScene("Gamma(mu,k)")), QList<int>{255});
}

QTEST_MAIN(MainWndWatchesTest)
#include "MainWndWatches_test.moc"
