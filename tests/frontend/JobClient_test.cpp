// The job client, the session file downloads and the data download against a stand-in kernel
// that says exactly what a test needs: the job actions' states entered on each event, file
// names that try to leave the chosen folder, a file the kernel could not open, and snapshots
// that are empty, refused, cut short or oversized.
#include <atomic>
#include <cstring>
#include <memory>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "GetData.h"
#include "History.h"
#include "KernelLogin.h"
#include "MainWnd.h"
#include "ModalAnswers.h"
#include "ScriptedPeer.h"

namespace {

// The kernel's side of a new job up to the parse's "OK", then `then`.
ScriptedPeer::Conversation newJob(std::function<void(PeerLink&)> then) {
  return [then](PeerLink& p) {
    p.readLine();  // code and user
    p.readLine();  // password
    p.readLine();  // session
    p.sendLines({"OK", "loadData  Morlan", "RIF"});
    const std::string size = p.readLine();
    p.readBytes(std::stoul(size.empty() ? "0" : size));
    p.sendLines({"OK"});
    then(p);
  };
}

// A short request answered with one line, then the kernel waits for the client to close.
ScriptedPeer::Conversation answer(const std::string& reply, std::string* sessionLine = nullptr) {
  return [reply, sessionLine](PeerLink& p) {
    p.readLine();
    p.readLine();
    const std::string session = p.readLine();
    if (sessionLine) *sessionLine = session;
    p.sendLines({reply});
    p.waitForClose();
  };
}

std::string block(const std::string& bytes) { return std::to_string(bytes.size()) + "\r\n" + bytes; }

std::string doubles(std::initializer_list<double> values) {
  std::string out;
  for (double v : values) {
    char b[8];
    std::memcpy(b, &v, 8);  // the test machine is little-endian, as the wire is
    out.append(b, 8);
  }
  return out;
}

std::string int32(qint32 v) {
  char b[4];
  std::memcpy(b, &v, 4);
  return std::string(b, 4);
}

void useKernelAt(int port) {
  kernelLogin = KernelLogin{"127.0.0.1", port, "alice", "secret", false};
  sessionName = "job";
}

}  // namespace

class JobClientTest : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  void cleanup();
  void actionStates_data();
  void actionStates();
  void sessionFileNames_data();
  void sessionFileNames();
  void dataDownload_data();
  void dataDownload();
  void closingWindowStopsItsDownloads();

private:
  QTemporaryDir dir;
};

void JobClientTest::initTestCase() {
  registerHistoryTypes();
  QDir::setCurrent(dir.path());
}

void JobClientTest::cleanup() { history.clear(); }

void JobClientTest::actionStates_data() {
  // The state each event enters, over Start, Iterate, Stop, End, Clean, the two Get files and
  // the seven watches: 1 on, 0 off, - unchanged.
  QTest::addColumn<QString>("event");
  QTest::addColumn<QString>("expected");
  QTest::newRow("Ready: job connection armed") << "armed" << "1101001";
  QTest::newRow("Ready: error element") << "error" << "1101001";
  QTest::newRow("Ready: status ENDITER") << "ENDITER" << "1101001";
  QTest::newRow("Finished: status ENDMIN") << "ENDMIN" << "11-1-01";
  QTest::newRow("Iterating: iterate command sent") << "iterate" << "0010001";
  QTest::newRow("Stopped: stop acknowledged") << "stop" << "11010--";
  QTest::newRow("Ended: session ended") << "END" << "1000110";
  QTest::newRow("Lost: job connection lost") << "lost" << "-0-0---";
  QTest::newRow("Lost: continuing refused") << "refused" << "-0-0---";
}

void JobClientTest::actionStates() {
  QFETCH(QString, event);
  QFETCH(QString, expected);
  const QMap<QString, std::string> sent{
      {"error", "<Varn>\r\n<ERR>\r\n\"Number of parameters is zero\"\r\n</ERR>\r\n</Varn>\r\n"},
      {"ENDITER", "<Varn>\r\n<STATUS>\r\nENDITER\r\n</STATUS>\r\n</Varn>\r\n"},
      {"ENDMIN", "<Varn>\r\n<STATUS>\r\nENDMIN\r\n</STATUS>\r\n</Varn>\r\n"},
      {"END", "<SESSION>\r\n<STATUS>\r\nEND\r\n</STATUS>\r\n</SESSION>\r\n"}};
  const QMap<QString, QString> logged{{"error", "Error: '\"Number of parameters is zero\"'"},
                                      {"ENDITER", "Status\t=\t'Iterations ended'"},
                                      {"ENDMIN", "Status\t=\t'Minimization finished'"},
                                      {"END", "Status\t=\t'Session ended'"},
                                      {"lost", "Socket closed"}};
  // Every row from both sides: what a state leaves alone must keep on as on and off as off.
  for (const bool before : {true, false}) {
    std::string iterateLine;
    // The client reads whatever is buffered when its job starts, so the event waits until the
    // starting states are set.
    PeerCue cue;
    {  // the peer's threads are joined at the end of this block
    std::vector<ScriptedPeer::Conversation> talks;
    if (event == "refused") {
      talks.push_back(answer("Session already exist"));
    } else {
      talks.push_back(newJob([&](PeerLink& p) {
        cue.await();
        if (sent.contains(event)) p.send(sent[event]);
        if (event == "iterate") iterateLine = p.readLine();
        if (event != "lost") p.waitForClose();
      }));
    }
    if (event == "stop") talks.push_back(answer("OK"));
    ScriptedPeer peer(talks);
    const auto release = qScopeGuard([&] { cue.give(); });  // a failed check does not leave the peer waiting
    useKernelAt(peer.port());
    MainWnd window;
    window.findChild<QPlainTextEdit*>("inputEdit")->setPlainText("par a 1");
    QList<QAction*> actions;
    for (const char* text : {"S&tart job...", "&Iterate", "Sto&p iter", "&End job...", "C&lean session",
                             "Get i&nit files...", "Get &output files...", "Watch &parameter", "Watch &Caglioti",
                             "Watch &polynomial", "Watch polynomial &tan", "Watch &lognormal", "Watch &gamma",
                             "Watch &delta"})
      for (QAction* a : window.findChildren<QAction*>())
        if (a->text() == QLatin1String(text)) actions.append(a);
    QCOMPARE(actions.size(), 14);
    const auto setAll = [&](bool on) {
      for (QAction* a : actions) a->setEnabled(on);
    };
    if (event == "armed" || event == "refused") setAll(before);
    {
      ModalAnswers answers({ModalAnswers::press(QMessageBox::No)});
      QMetaObject::invokeMethod(&window, "onStartJob");
      QCOMPARE(answers.unanswered(), event == "refused" ? 0 : 1);
    }
    if (event != "armed" && event != "refused") setAll(before);
    cue.give();
    auto* log = window.findChild<QPlainTextEdit*>("kernelOutputEdit");
    if (event == "iterate") {
      ModalAnswers answers({[](QWidget* w) {
        auto* d = qobject_cast<QInputDialog*>(w);
        d->setIntValue(3);
        d->accept();
      }});
      QMetaObject::invokeMethod(&window, "onIterate");
      QCOMPARE(answers.unanswered(), 0);
    } else if (event == "stop") {
      QMetaObject::invokeMethod(&window, "onStopIter");
    } else if (logged.contains(event)) {
      QTRY_VERIFY2(log->toPlainText().contains(logged[event]), qPrintable(log->toPlainText()));
    }
    // Start, Iterate, Stop, End, Clean, then each group.
    const QList<QList<int>> groups{{0}, {1}, {2}, {3}, {4}, {5, 6}, {7, 8, 9, 10, 11, 12, 13}};
    for (int g = 0; g < groups.size(); ++g) {
      for (int i : groups[g]) {
        const bool wanted = expected[g] == '-' ? before : expected[g] == '1';
        QVERIFY2(actions[i]->isEnabled() == wanted,
                 qPrintable(QString("%1 (%2 before)").arg(actions[i]->text()).arg(before ? "on" : "off")));
      }
    }
    }
    if (event == "iterate") QCOMPARE(iterateLine, std::string("3"));
  }
}

void JobClientTest::sessionFileNames_data() {
  // The listing the kernel sends after "OK"; what the chosen folder then holds; the boxes shown.
  QTest::addColumn<QByteArray>("listing");
  QTest::addColumn<QStringList>("written");
  QTest::addColumn<QStringList>("boxes");
  const auto listing = [](std::initializer_list<std::pair<const char*, const char*>> files, bool end = true) {
    std::string out;
    for (const auto& [name, content] : files) out += std::string(name) + "\r\n" + block(content);
    if (end) out += "###END\r\n";
    return QByteArray::fromStdString(out);
  };
  QTest::newRow("plain names are written")
      << listing({{"out_si.xye", "1 2\n"}, {"out_si.xye.fit", "3\n"}}) << QStringList{"out_si.xye", "out_si.xye.fit"}
      << QStringList{};
  QTest::newRow("a parent folder is refused, the rest written")
      << listing({{"../escape.txt", "x"}, {"kept.txt", "k"}}) << QStringList{"kept.txt"}
      << QStringList{"File name '../escape.txt' refused: not a plain file name"};
  QTest::newRow("an absolute path is refused")
      << listing({{"/tmp/torv-absolute.txt", "x"}}) << QStringList{}
      << QStringList{"File name '/tmp/torv-absolute.txt' refused: not a plain file name"};
  QTest::newRow("a subfolder is refused")
      << listing({{"sub/inner.txt", "x"}}) << QStringList{}
      << QStringList{"File name 'sub/inner.txt' refused: not a plain file name"};
  QTest::newRow("a backslash path is refused")
      << listing({{"..\\win.txt", "x"}}) << QStringList{}
      << QStringList{"File name '..\\win.txt' refused: not a plain file name"};
  QTest::newRow("the parent name itself is refused")
      << listing({{"..", "x"}}) << QStringList{} << QStringList{"File name '..' refused: not a plain file name"};
  QTest::newRow("an empty name is refused")
      << listing({{"", "x"}}) << QStringList{} << QStringList{"File name '' refused: not a plain file name"};
  // The kernel ends the listing after the name of a file it cannot open.
  QTest::newRow("a file the kernel cannot open is reported, not written empty")
      << QByteArray("a.txt\r\n1\r\nab.txt\r\n###END\r\n") << QStringList{"a.txt"}
      << QStringList{"The kernel could not send file 'b.txt'"};
}

void JobClientTest::sessionFileNames() {
  QFETCH(QByteArray, listing);
  QFETCH(QStringList, written);
  QFETCH(QStringList, boxes);
  QTemporaryDir outer;
  QVERIFY(QDir(outer.path()).mkpath("chosen/sub"));
  const QString chosen = outer.filePath("chosen");
  QFile::remove("/tmp/torv-absolute.txt");
  std::string sessionLine;
  ScriptedPeer peer({[&](PeerLink& p) {
    p.readLine();
    p.readLine();
    sessionLine = p.readLine();
    p.sendLines({"OK"});
    p.send(listing.toStdString());
    // The kernel closes after its listing, before the client has read it.
  }});
  useKernelAt(peer.port());
  MainWnd window;
  QList<ModalAnswers::Answer> list{[chosen](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    QVERIFY(d);
    d->setDirectory(chosen);
    d->selectFile(chosen);
    QMetaObject::invokeMethod(d, "accept");
  }};
  for (int i = 0; i < boxes.size(); ++i) list.append(ModalAnswers::press(QMessageBox::Ok));
  ModalAnswers answers(list);
  QMetaObject::invokeMethod(&window, "onGetOutFiles");
  QCOMPARE(answers.unanswered(), 0);
  QCOMPARE(answers.unexpected(), 0);
  QCOMPARE(answers.texts, boxes);
  QCOMPARE(answers.titles.first(), QString("Select folder where to save files"));
  QCOMPARE(sessionLine, std::string("job"));
  QStringList found = QDir(chosen).entryList(QDir::Files);
  found.sort();
  QCOMPARE(found, written);
  // Nothing beside or above the chosen folder, nothing in its subfolder.
  QCOMPARE(QDir(outer.path()).entryList(QDir::Files), QStringList{});
  QCOMPARE(QDir(chosen + "/sub").entryList(QDir::Files), QStringList{});
  QVERIFY(!QFile::exists("/tmp/torv-absolute.txt"));
  QVERIFY(!QFile::exists(QDir(dir.path()).filePath("escape.txt")));
  for (const QString& name : written) QVERIFY(QFileInfo(chosen + "/" + name).size() > 0);
  QCOMPARE(QDir::currentPath(), QFileInfo(chosen).canonicalFilePath());
  QDir::setCurrent(dir.path());
}

void JobClientTest::dataDownload_data() {
  // What the kernel sends after the session line; the log line, or none when the curves came
  // (then the number of objects and of points of the first).
  QTest::addColumn<QByteArray>("sent");
  QTest::addColumn<QString>("logged");
  QTest::addColumn<int>("objects");
  QTest::addColumn<int>("points");
  const auto bytes = [](const std::string& s) { return QByteArray::fromStdString(s); };
  QTest::newRow("no fit objects") << bytes("OK\r\n" + int32(8) + doubles({0})) << "" << 0 << 0;
  QTest::newRow("two objects in wire order")
      << bytes("OK\r\n" + int32(8 * 12) + doubles({2, 2, 10, 20, 1, 2, 1.5, 2.5, 1, 30, 3, 3.25}))
      << "" << 2 << 2;
  QTest::newRow("session not active")
      << bytes("Session alice\\job not found\n\r\n") << "Error on get data: 'OK' expected, got 'Session alice\\job not found'"
      << -1 << 0;
  QTest::newRow("closed inside the third vector")
      << bytes("OK\r\n" + int32(8 * 8) + doubles({1, 2, 10, 20, 1, 2, 1.5})) << "Error on get data: insufficient data available"
      << -1 << 0;
  QTest::newRow("closed at once: no data yet") << bytes("OK\r\n") << "Error on get data: no data available" << -1 << 0;
  QTest::newRow("size beyond the bound") << bytes("OK\r\n" + int32(0x7ffffff8) + doubles({1}))
                                         << "Error on get data: invalid data size" << -1 << 0;
  QTest::newRow("more points than the size announces")
      << bytes("OK\r\n" + int32(8 * 3) + doubles({1, 1e9, 0})) << "Error on get data: invalid number of points" << -1 << 0;
  QTest::newRow("more objects than the size announces")
      << bytes("OK\r\n" + int32(8 * 2) + doubles({5, 0})) << "Error on get data: invalid number of fit objects" << -1
      << 0;
}

void JobClientTest::dataDownload() {
  QFETCH(QByteArray, sent);
  QFETCH(QString, logged);
  QFETCH(int, objects);
  QFETCH(int, points);
  std::string requestLine;
  ScriptedPeer peer({[&](PeerLink& p) {
    requestLine = p.readLine();
    p.readLine();
    p.readLine();
    p.send(sent.toStdString());
  }});
  // The download works on its own copies: changing the program's login later changes nothing.
  GetData download(4, 2, KernelLogin{"127.0.0.1", peer.port(), "alice", "secret", false}, "job", nullptr);
  QSignalSpy done(&download, &GetData::done);
  QSignalSpy logs(&download, &GetData::log);
  download.start();
  QVERIFY(download.wait(20000));
  QCOMPARE(requestLine, std::string("1alice"));
  if (objects < 0) {
    QCOMPARE(done.count(), 0);
    QCOMPARE(logs.count(), 1);
    QCOMPARE(logs.first().first().toString(), logged);
    return;
  }
  QCOMPARE(logs.count(), 0);
  QCOMPARE(done.count(), 1);
  QCOMPARE(done.first().at(1).toInt(), 4);
  QCOMPARE(done.first().at(2).toInt(), 2);
  const auto result = done.first().at(3).value<Torv::MinObjects>();
  QCOMPARE(int(result.size()), objects);
  if (objects == 2) {
    QCOMPARE(int(result[0].x.size()), points);
    QCOMPARE(result[0].x, (QVector<double>{10, 20}));
    QCOMPARE(result[0].data, (QVector<double>{1, 2}));
    QCOMPARE(result[0].fit, (QVector<double>{1.5, 2.5}));
    QCOMPARE(result[1].x, QVector<double>{30});
    QCOMPARE(result[1].data, QVector<double>{3});
    QCOMPARE(result[1].fit, QVector<double>{3.25});
  }
}

void JobClientTest::closingWindowStopsItsDownloads() {
  // A kernel that takes the request and never answers.
  std::atomic<bool> requested{false};
  std::atomic<bool> released{false};
  ScriptedPeer peer({[&](PeerLink& p) {
    p.readLine();
    p.readLine();
    p.readLine();
    requested = true;
    p.waitForClose();
    released = true;
  }});
  useKernelAt(peer.port());
  auto window = std::make_unique<MainWnd>();
  QMetaObject::invokeMethod(window.get(), "updateIter");
  QCOMPARE(window->findChildren<GetData*>().size(), 1);
  QTRY_VERIFY(requested);  // the download now waits for the kernel's reply
  window.reset();  // joins the download: its connection is closed when this returns
  QTRY_VERIFY(released);
  QCOMPARE(history.size(), 1);
}

QTEST_MAIN(JobClientTest)
#include "JobClient_test.moc"
