// The kernel login: its file format, its defaults, and its one process-wide copy.
#include "KernelLogin.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>

// The process-wide login and session name. loadLogin fills kernelLogin at start-up.
KernelLogin kernelLogin;
QString sessionName;

namespace {

// The number of lines needed to read one field per line. With fewer, parseLogin splits the text on
// white space instead.
constexpr int kLoginFields = 5;

// A function-local static that stays empty until loginFilePath first resolves it.
QString& resolvedLoginPath() {
  static QString path;
  return path;
}

KernelLogin defaultLogin() {
  return KernelLogin{QStringLiteral("localhost"), kDefaultKernelPort, QStringLiteral("username"),
                     QStringLiteral("tulipbox"), false};
}

}  // namespace

QString loginFilePath() {
  QString& path = resolvedLoginPath();
  // Resolved on the first call only, so later changes of the current folder do not move the file.
  if (path.isEmpty()) path = QDir::current().absoluteFilePath(QStringLiteral("login.ini"));
  return path;
}

KernelLogin parseLogin(const QByteArray& text) {
  const QString all = QString::fromLocal8Bit(text);
  QStringList fields = all.split('\n');
  // A trailing line feed leaves an empty last piece. For example, "h\n1\nu\np\nfalse\n" splits
  // into six pieces, and five remain after this.
  if (!fields.isEmpty() && fields.last().isEmpty()) fields.removeLast();
  // Files with CR LF line ends would otherwise keep a CR at the end of every field.
  for (QString& f : fields)
    if (f.endsWith('\r')) f.chop(1);
  if (fields.size() < kLoginFields) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    fields = all.split(blanks, Qt::SkipEmptyParts);
  }
  // Missing fields read as empty strings.
  const auto field = [&fields](int i) { return i < fields.size() ? fields[i] : QString(); };
  KernelLogin login;
  login.host = field(0);
  login.port = field(1).trimmed().toInt();  // 0 when it is not a number
  login.user = field(2);
  login.passwd = field(3);
  // Any text except exactly "false", including a missing field, makes the login fixed.
  login.fixedLogin = field(4).trimmed() != QLatin1String("false");
  return login;
}

bool saveLogin(const KernelLogin& login) {
  QSaveFile file(loginFilePath());
  if (!file.open(QIODevice::WriteOnly)) return false;
  // Owner only before the password goes in.
  if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
    // cancelWriting followed by commit discards the temporary file and leaves any existing login
    // file as it was. commit then returns false.
    file.cancelWriting();
    file.commit();
    return false;
  }
  const QString text = login.host + '\n' + QString::number(login.port) + '\n' + login.user + '\n' + login.passwd +
                       '\n' + (login.fixedLogin ? QStringLiteral("true") : QStringLiteral("false")) + '\n';
  const QByteArray bytes = text.toLocal8Bit();
  // A short write or a failed flush takes the same discard path, so a partly written file never
  // replaces the old one.
  if (file.write(bytes) != bytes.size() || !file.flush()) {
    file.cancelWriting();
    file.commit();
    return false;
  }
  return file.commit();
}

void loadLogin() {
  QFile file(loginFilePath());
  // A file that opens is used as it is, even when it is empty. Only a file that cannot be opened
  // brings in the defaults.
  if (file.open(QIODevice::ReadOnly)) {
    kernelLogin = parseLogin(file.readAll());
    return;
  }
  kernelLogin = defaultLogin();
  saveLogin(kernelLogin);  // no message: the defaults stay in effect either way
}
