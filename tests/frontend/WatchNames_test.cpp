// Function watch names: which plot is which kind of watch, the names list a plot carries, and
// which steps supply the coefficients.
#include <QTest>

#include "WatchNames.h"

// Registering these types lets QTest data columns and QFETCH carry optional kinds and coefficient
// vectors.
Q_DECLARE_METATYPE(std::optional<WatchKind>)
Q_DECLARE_METATYPE(std::vector<double>)
Q_DECLARE_METATYPE(std::optional<std::vector<double>>)

class WatchNamesTest : public QObject {
  Q_OBJECT

private slots:
  void classify_data();
  void classify();
  void plotNamesRoundTrip_data();
  void plotNamesRoundTrip();
  void nameCounts_data();
  void nameCounts();
  void coefficients_data();
  void coefficients();
};

// Each row gives a plot name, the kind it should classify as, and the list watchList should take
// from it. An empty optional means the name is no watch, and then its list is not checked.
void WatchNamesTest::classify_data() {
  QTest::addColumn<QString>("plot");
  QTest::addColumn<std::optional<WatchKind>>("kind");
  QTest::addColumn<QString>("list");
  QTest::addRow("Caglioti") << "CagliotiFWHM(U,V,W,a,b,c)" << std::optional(WatchKind::caglioti) << "U,V,W,a,b,c";
  // Only the FWHM plot marks a Caglioti watch. Its eta plot classifies as no kind, even though it
  // has the same list.
  QTest::addRow("Caglioti's eta plot goes with its FWHM plot")
      << "CagliotiEta(U,V,W,a,b,c)" << std::optional<WatchKind>() << "";
  // "PolynomialTan" also begins with "Polynomial", yet it must come out as polynomialTan and not
  // polynomial.
  QTest::addRow("tangent polynomial is not a polynomial")
      << "PolynomialTan(ax,bx)" << std::optional(WatchKind::polynomialTan) << "ax,bx";
  QTest::addRow("polynomial") << "Polynomial(ax,bx)" << std::optional(WatchKind::polynomial) << "ax,bx";
  QTest::addRow("lognormal") << "Lognormal(mu,sigma)" << std::optional(WatchKind::lognormal) << "mu,sigma";
  QTest::addRow("gamma") << "Gamma(mu,k)" << std::optional(WatchKind::gamma) << "mu,k";
  QTest::addRow("delta") << "Delta(size)" << std::optional(WatchKind::delta) << "size";
  QTest::addRow("blanks stay in the list") << "Delta( size )" << std::optional(WatchKind::delta) << " size ";
  // A known prefix is enough to classify a name. Without a closing parenthesis or any names, the
  // list is empty.
  QTest::addRow("prefix and parenthesis only") << "Polynomial(" << std::optional(WatchKind::polynomial) << "";
  QTest::addRow("prefix only") << "Gamma" << std::optional(WatchKind::gamma) << "";
  QTest::addRow("a parameter watch") << "a0" << std::optional<WatchKind>() << "";
  // Matching is case-sensitive and starts at the first character, so a changed case or a leading
  // blank gives no kind.
  QTest::addRow("case matters") << "polynomial(a)" << std::optional<WatchKind>() << "";
  QTest::addRow("a leading blank") << " Polynomial(a)" << std::optional<WatchKind>() << "";
}

void WatchNamesTest::classify() {
  QFETCH(QString, plot);
  QFETCH(std::optional<WatchKind>, kind);
  QFETCH(QString, list);
  QCOMPARE(classifyWatchName(plot), kind);
  // watchList needs a kind, so the list is only compared for names that classify.
  if (kind) QCOMPARE(watchList(plot, *kind), list);
}

void WatchNamesTest::plotNamesRoundTrip_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<QString>("list");
  QTest::addColumn<QStringList>("plots");
  // Both Caglioti plots carry the list as given, leading blank included.
  QTest::addRow("Caglioti has two plots")
      << int(WatchKind::caglioti) << " U,V,W,a,b,c"
      << QStringList{"CagliotiFWHM( U,V,W,a,b,c)", "CagliotiEta( U,V,W,a,b,c)"};
  QTest::addRow("tangent polynomial") << int(WatchKind::polynomialTan) << "ax" << QStringList{"PolynomialTan(ax)"};
  QTest::addRow("gamma") << int(WatchKind::gamma) << "mu,k" << QStringList{"Gamma(mu,k)"};
}

void WatchNamesTest::plotNamesRoundTrip() {
  QFETCH(int, kind);
  QFETCH(QString, list);
  QFETCH(QStringList, plots);
  QCOMPARE(watchPlotNames(WatchKind(kind), list), plots);
  // Only the first plot is fed back, because for Caglioti the second one classifies as no kind.
  QCOMPARE(classifyWatchName(plots.front()), std::optional(WatchKind(kind)));
  QCOMPARE(watchList(plots.front(), WatchKind(kind)), list);
}

void WatchNamesTest::nameCounts_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<QString>("list");
  QTest::addColumn<bool>("fits");
  QTest::addRow("Caglioti, six") << int(WatchKind::caglioti) << "U,V,W,a,b,c" << true;
  QTest::addRow("Caglioti, five") << int(WatchKind::caglioti) << "U,V,W,a,b" << false;
  QTest::addRow("Caglioti, seven") << int(WatchKind::caglioti) << "U,V,W,a,b,c,d" << false;
  QTest::addRow("polynomial, one") << int(WatchKind::polynomial) << "a" << true;
  // watchNames turns an empty list into one empty name, and a count of one fits a polynomial.
  QTest::addRow("polynomial, an empty list is one empty name") << int(WatchKind::polynomial) << "" << true;
  QTest::addRow("tangent polynomial, nine") << int(WatchKind::polynomialTan) << "a,b,c,d,e,f,g,h,i" << true;
  QTest::addRow("lognormal, two") << int(WatchKind::lognormal) << "mu,sigma" << true;
  QTest::addRow("lognormal, three") << int(WatchKind::lognormal) << "mu,sigma,x" << false;
  QTest::addRow("gamma, one") << int(WatchKind::gamma) << "mu" << false;
  // The trailing comma adds an empty second name, so "size," is two names, too many for delta.
  QTest::addRow("delta, a trailing comma makes two") << int(WatchKind::delta) << "size," << false;
}

void WatchNamesTest::nameCounts() {
  QFETCH(int, kind);
  QFETCH(QString, list);
  QFETCH(bool, fits);
  // The count comes from watchNames, so its splitting rules for empty lists and commas decide
  // whether a list fits.
  QCOMPARE(watchNameCountFits(WatchKind(kind), int(watchNames(list).size())), fits);
}

void WatchNamesTest::coefficients_data() {
  QTest::addColumn<QString>("list");
  QTest::addColumn<std::optional<std::vector<double>>>("expected");
  using C = std::optional<std::vector<double>>;
  // Coefficients follow the list order: "c,a" takes c=3 and then a=1, giving {3,1}.
  QTest::addRow("list order, not step order") << "c,a" << C(std::vector<double>{3, 1});
  QTest::addRow("every name") << "a,b,c" << C(std::vector<double>{1, 2, 3});
  // Any name the step lacks, in any case or spelling, makes the whole result empty instead of
  // partial.
  QTest::addRow("a name the step lacks") << "a,d" << C();
  QTest::addRow("a blank is part of a name") << "a, b" << C();
  QTest::addRow("names are case-sensitive") << "A" << C();
  // Repeating a name also gives no coefficients, even though "a" is in the step.
  QTest::addRow("a repeated name counts once in the step") << "a,a" << C();
}

void WatchNamesTest::coefficients() {
  QFETCH(QString, list);
  QFETCH(std::optional<std::vector<double>>, expected);
  // Each step value equals the name's position (a=1, b=2, c=3), so an expected vector shows which
  // names were picked.
  const Torv::ParametersVector step = {Parameter{"a", 1}, Parameter{"b", 2}, Parameter{"c", 3}};
  QCOMPARE(watchCoefficients(watchNames(list), step), expected);
}

// These functions need no widgets, so the tests run without a QApplication.
QTEST_APPLESS_MAIN(WatchNamesTest)
#include "WatchNames_test.moc"
