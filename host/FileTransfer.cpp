/*
 * Handles the settings, the login and the lifetime of a separate file transfer server program. The
 * settings file is the common ground: the functions here write it, and the server receives its
 * path as the first argument. The second argument is a control socket, through which isRunning
 * looks for a server and postQuit asks it to leave, so neither needs a process handle. Starting
 * requires a password other than the built-in one; the new process is then watched only until it
 * reports that it listens, ends or the watch time runs out.
 */
#include "host/FileTransfer.h"

#include "platform/AppContext.h"
#include "platform/IniFile.h"
#include "platform/LocalSocket.h"
#include "platform/ProcessRunner.h"
#include "platform/RuntimeFolder.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"
#include "platform/ProgramSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace {
const QString kOne = QStringLiteral("1");
const QString kZero = QStringLiteral("0");
// What the server uses when the settings name no login (four capitals each).
const QString kDefaultUser = QStringLiteral("USER");
// Doubles as the mark of an unset password: ReadFtpLogin falls back to it, and
// FtpPasswordIsBuiltIn compares against it.
const QString kDefaultPassword = QStringLiteral("PASS");
} // namespace

FtpSetup FtpSetupFromSettings(const AppContext &ctx)
{
    // Only the exact text "1" switches an option on. The password is left empty, which
    // SaveFtpSetup takes as unchanged.
    FtpSetup s;
    s.full = ctx.settings.shareAll == kOne;
    s.justFolder = ctx.settings.enableFolder == kOne;
    s.sharePath = ctx.settings.shareDir;
    s.allow = ctx.settings.allow;
    return s;
}

FtpSaveResult SaveFtpSetup(AppContext &ctx, const FtpSetup &setup, QString *error)
{
    // Checked before anything is written, so this refusal changes nothing.
    if (setup.justFolder && setup.sharePath.isEmpty())
        return FtpSaveResult::NeedPath;
    // The password goes first, so a refused one leaves the other keys untouched. The kind of
    // failure is read from the opening words of the message, which ties this test to its wording;
    // without an error pointer the result is BadPassword.
    if (!setup.password.isEmpty() && !SetFtpPassword(ctx, setup.password, error))
        return error && error->startsWith(QLatin1String("Unable to write"))
                   ? FtpSaveResult::WriteFailed
                   : FtpSaveResult::BadPassword;
    const QString enable = setup.justFolder ? kOne : kZero;
    // With folder sharing off, the file gets an empty folder, while the in-memory value further
    // down keeps the entered path.
    const QString dir = setup.justFolder ? setup.sharePath : QString();
    if (!WriteSettings(ctx,
                       {SettingWrite(Settings::FtpShareAll, setup.full ? kOne : kZero),
                        SettingWrite(Settings::FtpShareDir, dir),
                        SettingWrite(Settings::FtpEnableFolder, enable),
                        SettingWrite(Settings::FtpAllow, setup.allow)},
                       error))
        return FtpSaveResult::WriteFailed;
    // Memory changes only after the file was written, so a failed write leaves the running program
    // with its former values.
    ctx.settings.shareAll = setup.full ? kOne : kZero;
    ctx.settings.enableFolder = enable;
    ctx.settings.shareDir = setup.sharePath;
    ctx.settings.allow = setup.allow;
    return FtpSaveResult::Saved;
}

FtpLogin ReadFtpLogin(const AppContext &ctx)
{
    FtpLogin l;
    l.user = ReadSetting(ctx, Settings::FtpUser);
    if (l.user.isEmpty())
        l.user = kDefaultUser;
    l.password = ReadSetting(ctx, Settings::FtpPassword);
    if (l.password.isEmpty())
        l.password = kDefaultPassword;
    bool ok = false;
    // Text that is not a number, 0 and 65536 all fail the test below and leave the default of
    // 2121.
    const int port = ReadSetting(ctx, Settings::FtpPort).toInt(&ok);
    if (ok && port > 0 && port < 65536)
        l.port = port;
    return l;
}

QStringList FtpInfoLines(const FtpLogin &login)
{
    // The single arg call fills both %1 marks with the port, because QString replaces every
    // occurrence of the lowest-numbered mark.
    return {QStringLiteral("Welcome to the Vantrel File Transfer Server."),
            QStringLiteral("The file transfer server is based on FTP.  When the guest machine "
                           "connects to the"),
            QStringLiteral("Vantrel File Transfer server via an ftp client, you will be prompted "
                           "to enter a user name and"),
            QStringLiteral("password this is as follows:"),
            QStringLiteral("User Name:  ") + login.user,
            QStringLiteral("Password:  ") + login.password, QStringLiteral("(both are uppercase)."),
            // Where a guest on user networking finds the host.
            QStringLiteral("Address:  10.0.2.2, port %1 (ftp://10.0.2.2:%1)").arg(login.port)};
}

bool FtpPasswordIsBuiltIn(const AppContext &ctx)
{
    // Going through ReadFtpLogin makes a missing password count as built-in too.
    return ReadFtpLogin(ctx).password == kDefaultPassword;
}

void ProtectSettingsWithPassword(const AppContext &ctx)
{
    // Without a password there is nothing to hide, and the file keeps its mode.
    if (ReadSetting(ctx, Settings::FtpPassword).isEmpty())
        return;
    const QString ini = SettingsFile(ctx);
    struct stat st;
    const QByteArray native = QFile::encodeName(ini);
    // lstat does not follow a symbolic link, so a link is left alone, as is a file already closed
    // to others. The mask keeps only the owner's bits: 0644 becomes 0600 and 0755 becomes 0700.
    if (::lstat(native.constData(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0)
        ::chmod(native.constData(), st.st_mode & 0700);
}

bool SetFtpPassword(const AppContext &ctx, const QString &password, QString *error)
{
    if (password.isEmpty()) {
        if (error)
            *error = QStringLiteral("The password must not be empty");
        return false;
    }
    // Storing the built-in password would gain nothing, since start would still refuse to run.
    if (password == kDefaultPassword) {
        if (error)
            *error = QStringLiteral("Please choose a password other than the built-in one");
        return false;
    }
    // Readable by its owner only before the password is in it; later writes
    // keep the mode.
    const QString ini = SettingsFile(ctx);
    const QByteArray native = QFile::encodeName(ini);
    // Creates the file if needed and, lacking O_TRUNC, keeps the settings already in it.
    // O_NOFOLLOW makes the open fail if the name is a symbolic link.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // The mode given to open applies only to a new file, so an existing one needs fchmod. Using
    // the descriptor changes the very file that was opened.
    const bool ok = fd >= 0 && ::fchmod(fd, 0600) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!ok) {
        if (error)
            *error = UnableToWriteMessage(ini);
        return false;
    }
    return WriteSetting(ctx, Settings::FtpPassword, password, error);
}

QString MsgFtpNeedsPassword()
{
    return QStringLiteral("The file transfer server was not started: it still has the built-in "
                          "password, which every user of this computer could log in with. Set "
                          "a password of your own in \"Configure File Transfer Server\" first.");
}

bool FtpInfoWanted(const AppContext &ctx)
{
    return !ReadSetting(ctx, Settings::NoFtpInfo);
}

bool FtpInfoAccepted(const AppContext &ctx, bool disable, QString *error)
{
    // Without the tick this succeeds and leaves the settings untouched.
    return !disable || WriteSetting(ctx, Settings::NoFtpInfo, true, error);
}

FileTransferServer::FileTransferServer(AppContext &ctx, QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
{}

QString FileTransferServer::controlSocketPath()
{
    // A folder of the user's alone: in a shared one another user could
    // answer for the server or take its name.
    const QString folder = PrivateRuntimeFolder();
    // An empty result means there is no private folder to put the socket in.
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + QLatin1String(WindowTitle);
}

bool FileTransferServer::isRunning()
{
    // Being able to connect is the whole test; nothing is sent, and the connection ends with this
    // object.
    LocalSocket s;
    return s.connectToServer(controlSocketPath());
}

bool FileTransferServer::postQuit()
{
    LocalSocket s;
    if (!s.connectToServer(controlSocketPath()))
        return false;
    // The exchange is one line each way: "quit" out, "ok" back. The three-second limit below
    // applies to each wait for more data, not to the whole reply.
    s.write("quit\n");
    if (!s.waitForBytesWritten(2000))
        return false;
    // The server confirms before it closes.
    while (!s.canReadLine() && s.waitForReadyRead(3000)) {
    }
    // A timeout or a closed connection leaves an empty or partial line here, which counts as no
    // confirmation.
    return s.readLine().trimmed() == "ok";
}

void FileTransferServer::start()
{
    if (FtpPasswordIsBuiltIn(m_ctx)) {
        m_ctx.prompter->message(MsgType::Error, MsgFtpNeedsPassword(), MsgButtons::Ok);
        return;
    }
    // Done before the launch, so the file is closed to others by the time the server reads its
    // password.
    ProtectSettingsWithPassword(m_ctx);
    if (isRunning()) {
        m_ctx.prompter->message(MsgType::Information,
                                QStringLiteral("The file transfer server is already running."),
                                MsgButtons::Ok);
        return;
    }
    auto *runner = new ProcessRunner(this);
    // Shared because the handlers below still use the text after start has returned.
    auto said = std::make_shared<QString>();
    // Stops watching; the server itself keeps running.
    auto finish = [runner] {
        // Disconnecting first keeps a later end of the output from being reported as a failed
        // start. Deletion is deferred because this can run inside one of the runner's own signals.
        runner->disconnect();
        runner->deleteLater();
    };
    // Output may arrive in pieces, so it is collected and searched as a whole. The line counts
    // only once its newline is there: "Listening on 21" waits, and a following "21" with a newline
    // completes it.
    connect(runner, &ProcessRunner::output, runner, [said, finish](const QString &t) {
        *said += t;
        // Once it listens, a later exit is a stop, not a failed start.
        for (const QString &line : said->split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("Listening on ")) &&
                said->indexOf(QLatin1Char('\n'), said->indexOf(line)) >= 0) {
                finish();
                return;
            }
    });
    // Reached only while the watch is on, so the output closed before the server was listening.
    // Its collected words become the explanation.
    connect(runner, &ProcessRunner::outputClosed, this, [this, said, finish] {
        finish();
        const QString text = said->trimmed();
        emit startFailed(text);
        m_ctx.prompter->message(MsgType::Error,
                                QStringLiteral("The file transfer server did not start.") +
                                    (text.isEmpty() ? QString() : QStringLiteral("\n\n") + text),
                                MsgButtons::Ok);
    });
    if (!runner->start(m_ctx.helperProgram(QStringLiteral("VTFTServ")),
                       {SettingsFile(m_ctx), controlSocketPath()}, ProcessPriority::Normal)) {
        // A missing server program is not reported.
        finish();
        return;
    }
    // Silence for the whole watch time counts as a good start. With the runner as context, the
    // timer is dropped if the runner is deleted earlier.
    QTimer::singleShot(m_watchMs, runner, finish);
}

void FileTransferServer::FTPStopClick()
{
    if (!postQuit())
        m_ctx.prompter->message(MsgType::Error, QStringLiteral("Unable to stop the FTP Server!"),
                                MsgButtons::Ok);
}
