/*
 * Downloads a small name=value text with a helper process and offers the version it names when
 * that is higher than the program's own. Control runs from startAutomatic() or
 * CheckForUpdates2Click() through start() to the signals of the process, and a good download goes
 * on to GrabberDoneStream(). m_fetch marks a running check, and m_manual decides whether an end
 * without an offer is told to the user. Each check that ends clears m_manual and emits
 * checkDone(), except one cut off by the destructor.
 */
#include "host/UpdateCheck.h"

#include "platform/AppContext.h"
#include "platform/IniFile.h"
#include "platform/Prompter.h"
#include "platform/Shell.h"
#include "platform/ProgramSettings.h"

#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

namespace {
// The helper gives up after 30 s without progress; this ends a helper that
// hangs regardless.
constexpr int kHelperLimitMs = 60000;
} // namespace

// The C locale is tried first, so "1.500" is 1.5 even for a user whose full stop groups thousands.
// "1,5" fails there and becomes 1.5 only under a locale with a decimal comma. *value is written on
// success alone, so the caller's default survives bad text.
bool ParseVersionNumber(const QString &text, double *value)
{
    bool ok = false;
    const QString t = text.trimmed();
    double v = QLocale::c().toDouble(t, &ok);
    if (!ok)
        v = QLocale().toDouble(t, &ok);
    if (ok)
        *value = v;
    return ok;
}

bool IsWebAddress(const QString &url)
{
    // StrictMode refuses malformed text where the tolerant mode would repair it. The host is
    // tested as well, because an address can have a scheme and a path but no host.
    const QUrl u(url.trimmed(), QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    return u.isValid() && !u.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

VersionFile ParseVersionFile(const QByteArray &body)
{
    VersionFile f;
    const QStringList lines = QString::fromUtf8(body).split(
        QRegularExpression(QStringLiteral("\r\n|\r|\n")), Qt::SkipEmptyParts);
    // The split drops empty lines, so a body of line breaks alone counts as empty too.
    f.hasLines = !lines.isEmpty();
    bool seenVersion = false, seenDetails = false, seenUrl = false;
    for (const QString &line : lines) {
        // Only the first = separates: "url=a?b=c" gives the value "a?b=c".
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString name = line.left(eq).trimmed().toLower();
        const QString value = line.mid(eq + 1).trimmed();
        if (name == QLatin1String("version") && !seenVersion) {
            // Set even when the number turns out bad: "version=abc" followed by "version=2" leaves
            // versionValid false, and the second line is ignored.
            seenVersion = true;
            f.versionValid = ParseVersionNumber(value, &f.version);
        } else if (name == QLatin1String("details") && !seenDetails) {
            seenDetails = true;
            f.details = value;
        } else if (name == QLatin1String("url") && !seenUrl) {
            seenUrl = true;
            f.url = value;
        }
    }
    return f;
}

UpdateCheck::UpdateCheck(AppContext &ctx, QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
{}

UpdateCheck::~UpdateCheck()
{
    // A check still running ends without an answer.
    if (m_fetch) {
        // Disconnected before the kill, so that finished() cannot call into an object that is
        // being destroyed.
        m_fetch->disconnect(this);
        m_fetch->kill();
        m_fetch->waitForFinished(1000);
    }
}

void UpdateCheck::startAutomatic()
{
    if (m_ctx.settings.updatesOn && !m_ctx.settings.updateUrl.isEmpty())
        start(m_ctx.settings.updateUrl);
}

void UpdateCheck::CheckForUpdates2Click()
{
    const QString url = ReadSetting(m_ctx, Settings::UpdateUrl);
    // Set before anything can go wrong, because fail() speaks only when it is set.
    m_manual = true;
    // A check the user asked for always answers, also when it cannot start.
    if (url.isEmpty()) {
        fail(QStringLiteral("no address to check is set ([Updates] \"URL\" in %1).")
                 .arg(SettingsFile(m_ctx)));
        return;
    }
    if (!m_fetch) // one check at a time; the running one now answers aloud
        start(url);
}

void UpdateCheck::start(const QString &url)
{
    if (!IsWebAddress(url)) {
        fail(QStringLiteral("the address is not an http or https address."));
        return;
    }
    const QString helper = m_ctx.helperProgram(QStringLiteral("vtfetch"));
    m_fetch = new QProcess(this);
    auto *limit = new QTimer(m_fetch);
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, m_fetch, [this] { m_fetch->kill(); });
    // m_fetch is emptied before the result is handled, so isBusy() is already false when
    // checkDone() is emitted. deleteLater() leaves the process and its child timer usable for the
    // reads and the isActive() test below. A single-shot timer is inactive once it has fired,
    // which tells a helper killed for time from one that failed by itself.
    connect(m_fetch, &QProcess::finished, this, [this, limit](int code, QProcess::ExitStatus how) {
        QProcess *fetch = std::exchange(m_fetch, nullptr);
        fetch->deleteLater();
        const QString why = QString::fromLocal8Bit(fetch->readAllStandardError()).trimmed();
        if (how == QProcess::NormalExit && code == 0)
            GrabberDoneStream(fetch->readAllStandardOutput());
        else if (!limit->isActive())
            fail(QStringLiteral("the server did not answer in time."));
        else
            fail(why.isEmpty() ? QStringLiteral("the download failed.") : why);
    });
    // A program that cannot be started does not emit finished(), so such a check has to be ended
    // here.
    connect(m_fetch, &QProcess::errorOccurred, this, [this, helper](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart)
            return; // the end is reported by finished()
        QProcess *fetch = std::exchange(m_fetch, nullptr);
        fetch->deleteLater();
        fail(QStringLiteral("cannot run %1 (%2).").arg(helper, fetch->errorString()));
    });
    limit->start(kHelperLimitMs);
    // The address is one argument; no shell sees it.
    m_fetch->start(helper, {url.trimmed()});
}

void UpdateCheck::fail(const QString &why)
{
    // Silent at start-up; a check the user asked for gets an answer.
    if (m_manual)
        m_ctx.prompter->tell(MsgType::Information,
                             QStringLiteral("Unable to check for updates: ") + why);
    // Cleared before the signal, so the next check is silent again unless the user asks for it.
    m_manual = false;
    emit checkDone();
}

void UpdateCheck::CheckForUpdates1Click(bool wasChecked)
{
    const bool on = !wasChecked;
    QString error;
    if (!WriteSetting(m_ctx, Settings::UpdatesOn, on, &error)) {
        m_ctx.prompter->message(MsgType::Error, error, MsgButtons::Ok);
        return;
    }
    // Reached only after a successful write; a failed one leaves startAutomatic() with the old
    // choice.
    m_ctx.settings.updatesOn = on;
}

void UpdateCheck::GrabberDoneStream(const QByteArray &body)
{
    const VersionFile file = ParseVersionFile(body);
    if (!file.hasLines) {
        fail(QStringLiteral("the server's answer was empty."));
        return;
    }
    if (!file.versionValid) {
        fail(QStringLiteral("the offered version is not a number."));
        return;
    }
    // The provider is called only for a higher version, so a dialog made on demand is not built
    // for an equal or lower one.
    QObject *dialog =
        file.version > m_ctx.settings.version && m_dialogProvider ? m_dialogProvider() : nullptr;
    if (dialog) {
        // Without details, 2.5 is shown as "Version 2.5", or as "Version 2,5" where the decimal
        // sign is a comma.
        dialog->setProperty(
            "versionText",
            !file.details.isEmpty()
                ? file.details
                : QStringLiteral("Version ") +
                      QLocale().toString(file.version, 'g', QLocale::FloatingPointShortest));
        dialog->setProperty("noUpdates", !ReadSetting(m_ctx, Settings::UpdatesOn));
        const int result = m_ctx.prompter->execDialog(dialog);
        // The box means the opposite of UpdatesOn, hence the negations. It is stored whichever way
        // the dialog was closed.
        const bool noUp = dialog->property("noUpdates").toBool();
        QString error;
        if (WriteSetting(m_ctx, Settings::UpdatesOn, !noUp, &error)) {
            m_ctx.settings.updatesOn = !noUp;
        } else {
            m_ctx.prompter->message(MsgType::Error, error, MsgButtons::Ok);
        }
        // 1 is the value of QDialog::Accepted. The url comes from the downloaded text, so it is
        // tested before it reaches the shell; an empty one fails the test and nothing opens.
        if (result == 1 && IsWebAddress(file.url) && m_ctx.shell)
            m_ctx.shell->open(file.url.trimmed());
    } else if (m_manual) {
        m_ctx.prompter->tell(MsgType::Information,
                             QStringLiteral("You have the latest version of Vantrel"));
    }
    m_manual = false;
    emit checkDone();
}
