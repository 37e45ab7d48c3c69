#pragma once

#include <QObject>
#include <QString>

struct AppContext;
class ServiceControl;

// The accelerator service "KQEMU" (KVM on this host): its state in the
// status panel and the Install/Uninstall menu items, the installer helper,
// and the stop when the program ends.
class Accelerator : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *ServiceName = "KQEMU";
    static constexpr const char *StartedText = "KQEMU Driver Started";

    Accelerator(AppContext &ctx, ServiceControl *services, QObject *parent = nullptr);

    int GetServiceState();
    // The status panel text for a state: started unless absent or stopped.
    static QString statusTextFor(int state);

    // Start-up: the status panel from the state.
    void ShowState();
    // Install enabled only when the service is absent, Uninstall otherwise.
    void UpdateAccelMenus();
    // The menu items; the first-run wizard installs without the question.
    void ACC1Click();
    void Acc2Click();
    void InstallWithoutQuestion();
    // The end of the program: stops the service when the setting asks.
    void StopAtExit();

    // Runs program with the argument text and waits (at most timeoutMs) for
    // it to end, its output collected in *output. False when it could not be
    // started; *exitOk tells whether it ended with status 0.
    static bool RunVisibleAndWait(const QString &program, const QString &arguments, QString *output,
                                  bool *exitOk, int timeoutMs = 10 * 60 * 1000);

    QString installerPath() const;

signals:
    void statusPanelText(int panel, const QString &text);
    void menusChanged(bool installEnabled, bool uninstallEnabled);

private:
    void runInstaller(const QString &argument);

    AppContext &m_ctx;
    ServiceControl *m_services;
};
