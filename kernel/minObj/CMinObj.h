// One fit object: a measured data set, the model bound to it and its calculated copy.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "minimiser/AbandonCheck.h"

// The source name of the exceptions the fit objects raise.
inline constexpr const char* kMinObjSource = "minObj";

class CData;
class CMinObjList;
class CVectorCOW;
class IFunction;
class IFunctionY;
class IImporter;

// Derivatives of the weighted residuals: one row per free parameter, one column per kept point
// of the largest data set, row-major.
class DerivativeMatrix {
public:
  void resize(int nrRows, int nrColumns);
  double* row(int j) { return cells.data() + static_cast<std::size_t>(j) * columns; }
  const double* row(int j) const { return cells.data() + static_cast<std::size_t>(j) * columns; }
  int getRows() const { return rows; }
  int getColumns() const { return columns; }

private:
  std::vector<double> cells;
  int rows = 0;
  int columns = 0;
};

class CMinObj {
public:
  // Derivative step used when neither the parameter nor the script gives one.
  static constexpr double kDefaultStep = 0.001;
  // Below this magnitude a value is displaced by the step itself, above by step * value.
  static constexpr double kRelativeStepThreshold = 2.5e-7;

  CMinObj();
  virtual ~CMinObj();
  CMinObj(const CMinObj&) = delete;
  CMinObj& operator=(const CMinObj&) = delete;

  // Reads the data set through importer (now owned). Throws CException when the importer fails.
  void load(std::unique_ptr<IImporter> importer, const char* path, const char* space, const char* options);
  // 0 bound; -1 the model cannot be bound to data (not a data model); -2 its data kind differs.
  int bind(IFunction* model);
  // Fixes the model's point count and sizes the work arrays for the kept points.
  void prepare();
  // Excludes the points whose first coordinate lies in [a, b].
  void excludeRange(double a, double b);

  // Forward differences of the weighted residuals with respect to every free parameter of the
  // list. Asks abandon before every evaluation; false when abandoned, the rows then partial.
  virtual bool jacobian(DerivativeMatrix& matrix, const double* ycalc0, const AbandonCheck& abandon = {});
  // Evaluates the model into ycalc0 and writes the weighted residuals (calculated - observed) / sigma.
  void residuals(double* ycalc0, double* r);
  // Evaluates the model and returns the weighted sum of squares.
  double wss();
  // Recomputes the calculated data set at the current parameter values.
  void updateFit();
  // Sums over the calculated data set.
  double fitWss();
  double fitSs();
  double wsq();
  // Writes the importer's output file at outPath and outPath + ".fit", as switched on.
  void writeOutput(const char* outPath);
  // With reuse on (the default), an evaluation at the parameter values of the last curve the
  // model calculated for this object takes that curve instead of evaluating again.
  void setReuse(bool on) { reuse = on; }

  IFunction* getModel() const { return model; }
  CData* getData() const { return data.get(); }
  CData* getFit() const { return fit.get(); }
  CMinObjList* getList() const { return list; }
  const std::string& getPath() const { return path; }
  // Kept points of the data set, 0 without one.
  int getNrPoints() const;

  void setList(CMinObjList* owner) { list = owner; }
  void setStep(double s) { step = s; }
  double getStep() const { return step; }
  void setFileFit(bool on) { fileFit = on; }
  void setFileOut(bool on) { fileOut = on; }
  void setMighell(bool on) { mighell = on; }
  bool getFileFit() const { return fileFit; }
  bool getFileOut() const { return fileOut; }
  bool getMighell() const { return mighell; }

private:
  void releaseModel();
  // Evaluates the bound model at the kept points into dest (getNrPoints() doubles); remember
  // keeps the curve as the last calculated one (derivative steps are not worth keeping).
  void evalInto(double* dest, bool remember = true);
  // Copies the last calculated curve into dest when it belongs to the current values.
  bool serveLastCurve(double* dest, int n);
  void ensurePrepared();
  double sigmaAt(int i) const;
  // Evaluates into row; a CException there leaves a row of NaN.
  void evalAtDerivativePoint(double* row, int n);
  double term(double ycalc, double y, double sigma) const;
  double defaultStep() const;
  void writeFitFile(const std::string& fitPath) const;

  IFunction* model = nullptr;       // one reference held
  IFunctionY* evaluator = nullptr;  // the same object, as the kind that evaluates y
  // Declared before the data sets, so it outlives them: an importer may own their points.
  std::unique_ptr<IImporter> importer;
  std::unique_ptr<CData> data;
  std::unique_ptr<CData> fit;
  CMinObjList* list = nullptr;
  std::vector<double> calc;
  int calcSize = 0;
  std::string path;
  std::unique_ptr<CVectorCOW> vector;
  double step = kDefaultStep;
  bool fileFit = true;
  bool fileOut = true;
  bool mighell = true;
  // The last calculated curve, the values of every parameter of the list it was calculated at,
  // and the model's evaluation count just after: a model evaluated since (for another object,
  // or a derivative step) may have written files of other values, so its curve is not served.
  bool reuse = true;
  std::vector<double> lastValues, lastCurve, currentValues;
  int lastModelEvals = -1;
};
