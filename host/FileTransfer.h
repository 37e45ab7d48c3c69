#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

struct AppContext;
class ProcessRunner;

// What the set-up dialog shows and saves ("FileTransfer" keys).
struct FtpSetup
{
    bool full = false;       // "Share All" = "1"
    bool justFolder = false; // "Enable Folder" = "1"
    QString sharePath;       // "Share Dir"
    QString allow;           // "Allow"
    QString password;        // "Password"; empty: unchanged
};

// The in-memory values as the dialog shows them.
FtpSetup FtpSetupFromSettings(const AppContext &ctx);

enum class FtpSaveResult { Saved, NeedPath, WriteFailed, BadPassword };
// "Save": refuses folder sharing without a folder ("Please select a path to
// share"), else writes the keys and updates the in-memory values.
FtpSaveResult SaveFtpSetup(AppContext &ctx, const FtpSetup &setup, QString *error);

// The login the server asks for and where a guest finds it.
struct FtpLogin
{
    QString user;
    QString password;
    int port = 2121;
};
FtpLogin ReadFtpLogin(const AppContext &ctx);
// The information box text, one entry per line.
QStringList FtpInfoLines(const FtpLogin &login);

// The login still has the built-in password, which every local user knows.
bool FtpPasswordIsBuiltIn(const AppContext &ctx);
// Stores a password of the user's own as "Password"; vantrel.ini is made
// readable by its owner only first. Refuses an empty and the built-in one.
bool SetFtpPassword(const AppContext &ctx, const QString &password, QString *error);
// A vantrel.ini that holds a password is readable by its owner only.
void ProtectSettingsWithPassword(const AppContext &ctx);
// Why the server is not started with the built-in password.
QString MsgFtpNeedsPassword();

// The information box is shown unless [General] "No Info" is "1".
bool FtpInfoWanted(const AppContext &ctx);
// The box's OK: with "Do NOT show this message again" writes "No Info" = "1".
bool FtpInfoAccepted(const AppContext &ctx, bool disable, QString *error);

// Starts and stops the server program. The running server is found through
// its local socket, named after its window title.
class FileTransferServer : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *WindowTitle = "Vantrel File Transfer Server";

    explicit FileTransferServer(AppContext &ctx, QObject *parent = nullptr);

    // The socket's path, in the user's private runtime folder; handed to the
    // server program as its second argument.
    static QString controlSocketPath();
    static bool isRunning();
    // Asks the running server to quit; false when none answered.
    static bool postQuit();

    // Starts the server program unless one runs (then says so) or the
    // password is still the built-in one (then says so: MsgFtpNeedsPassword).
    // When the program ends within a few seconds (a taken port), its words
    // are shown.
    void start();
    // "Unable to stop the FTP Server!" when no server answers.
    void FTPStopClick();

    // How long a start is watched for an early end.
    void setStartWatchMs(int ms) { m_watchMs = ms; }

signals:
    // The started program ended early: what it said.
    void startFailed(const QString &output);

private:
    AppContext &m_ctx;
    int m_watchMs = 5000;
};
