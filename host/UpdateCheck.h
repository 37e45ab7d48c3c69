#pragma once

#include <functional>

#include <QObject>
#include <QString>

struct AppContext;
class QProcess;
class QTimer;

// The version file: name=value lines, names without letter case, the first
// line of a name counts.
struct VersionFile
{
    bool hasLines = false;
    bool versionValid = true; // a "Version" that is not a number is not
    double version = 0;       // missing: 0
    QString details;
    QString url;
};
VersionFile ParseVersionFile(const QByteArray &body);

// A version as a number: written with a full stop, or with the user's
// decimal separator.
bool ParseVersionNumber(const QString &text, double *value);
// True for http and https addresses, the only ones fetched or opened.
bool IsWebAddress(const QString &url);

// The update check: downloads [Updates] "URL" with the system's proxy and
// offers a newer version in the Update dialog.
class UpdateCheck : public QObject
{
    Q_OBJECT
public:
    explicit UpdateCheck(AppContext &ctx, QObject *parent = nullptr);
    ~UpdateCheck() override;

    // The Update dialog, shown through the prompter. It has the properties
    // "versionText" (the line under the question) and "noUpdates" (the box
    // "Do not check for updates in future").
    void setDialog(QObject *upConf)
    {
        m_dialogProvider = [upConf] { return upConf; };
    }
    // The dialog made when it is first needed.
    void setDialogProvider(std::function<QObject *()> provider)
    {
        m_dialogProvider = std::move(provider);
    }

    // At start-up: only when updates are on and the address is set.
    void startAutomatic();
    // "Check For Updates".
    void CheckForUpdates2Click();
    // "Check for Updates on startup": wasChecked is the mark before the click.
    void CheckForUpdates1Click(bool wasChecked);
    // A complete download.
    void GrabberDoneStream(const QByteArray &body);

    bool isBusy() const { return m_fetch != nullptr; }
    bool manualCheck() const { return m_manual; }

signals:
    // A check ended (answered, failed or offered).
    void checkDone();

private:
    void start(const QString &url);
    void fail(const QString &why);

    AppContext &m_ctx;
    // The download helper (vtfetch) of the running check.
    QProcess *m_fetch = nullptr;
    std::function<QObject *()> m_dialogProvider;
    bool m_manual = false;
};
