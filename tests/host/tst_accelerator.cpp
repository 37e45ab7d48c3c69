/*
 * Checks the accelerator driver's handling at two levels. The first class drives Accelerator with
 * scripted service states, scripted answers and a shell script in place of the installer, then
 * compares signals, service calls and messages. The second runs the real inskqemu helper as a
 * child process, with a PATH on which id, pkexec, modprobe and others are small scripts that log
 * their arguments to a record folder. What the helper did is read from those logs, from its exit
 * code and from its output. main() runs both classes and joins their results.
 */
#include "ScriptedPrompter.h"
#include "ScriptedServices.h"
#include "TestProgramFolder.h"
#include "host/Accelerator.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Records the installer's arguments; fails with a message when asked.
static void writeFakeInstaller(TestProgramFolder &f, bool fail)
{
    // The arguments are logged before the outcome is decided, so a failing run leaves a record
    // too. For a failure, %2 becomes an echo and "exit 1", and the closing "exit 0" is not
    // reached; otherwise %2 is empty.
    const QString script =
        QStringLiteral("#!/bin/sh\necho \"$@\" >> \"%1\"\n%2exit 0\n")
            .arg(f.file(QStringLiteral("installer.log")),
                 fail ? QStringLiteral("echo 'No vmx or svm flag.'\nexit 1\n") : QString());
    const QString p = f.writeFile(QStringLiteral("qemu/kqemu/inskqemu"), script.toUtf8());
    QFile::setPermissions(p, QFile::permissions(p) | QFile::ExeOwner);
}

// A file that can't be opened reads as an empty string, so a tool that was not run compares equal
// to "".
static QString readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class TestAccelerator : public QObject
{
    Q_OBJECT

private slots:
    // "install" is whether installing is offered; uninstalling is expected to be offered in
    // exactly the opposite case. "panel" is the status text for that state.
    void menusAndPanelFollowState_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("install");
        QTest::addColumn<QString>("panel");
        QTest::newRow("absent") << int(ServiceAbsent) << true << "";
        QTest::newRow("stopped") << int(ServiceStopped) << false << "";
        // A driver that is still starting is already shown as started, the same as a running one.
        QTest::newRow("start pending")
            << int(ServiceStartPending) << false << "KQEMU Driver Started";
        QTest::newRow("running") << int(ServiceRunning) << false << "KQEMU Driver Started";
    }
    void menusAndPanelFollowState()
    {
        QFETCH(int, state);
        QFETCH(bool, install);
        QFETCH(QString, panel);
        TestProgramFolder f(false);
        ScriptedServices services(state);
        Accelerator a(f.ctx(), &services);
        // The spies are attached before the two calls, since they record only what is emitted
        // after they exist.
        QSignalSpy menus(&a, &Accelerator::menusChanged);
        QSignalSpy status(&a, &Accelerator::statusPanelText);
        a.UpdateAccelMenus();
        a.ShowState();
        // The signal carries install first, then uninstall. For the "stopped" row this is {false,
        // true}, and the panel text is empty.
        QCOMPARE(menus.at(0), QVariantList({install, !install}));
        QCOMPARE(status.at(0), QVariantList({1, panel}));
    }

    // Install and uninstall: the question, the installer, what the user is
    // told, and never a stop before installing (it would unload KVM).
    void installAndUninstall_data()
    {
        QTest::addColumn<bool>("uninstall");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("installerFails");
        QTest::addColumn<QString>("installerArgs");
        QTest::addColumn<QStringList>("serviceCalls");
        QTest::addColumn<QStringList>("told");
        // The state is asked for twice after an installer run, whether that run succeeded or
        // failed. A refused question leads to no service call at all.
        const QStringList afterRun = {"state KQEMU", "state KQEMU"};
        QTest::newRow("install") << false << int(MsgAnswer::Yes) << false << "/INSTALL\n"
                                 << afterRun << QStringList();
        QTest::newRow("install refused")
            << false << int(MsgAnswer::No) << false << "" << QStringList() << QStringList();
        // The told text is the line the fake installer echoes before it exits with 1, so this row
        // shows that the installer's own output reaches the user.
        QTest::newRow("install fails") << false << int(MsgAnswer::Yes) << true << "/INSTALL\n"
                                       << afterRun << QStringList{"No vmx or svm flag."};
        // Uninstalling differs from installing in its order: the service is stopped first, then
        // the state is read twice.
        QTest::newRow("uninstall")
            << true << int(MsgAnswer::Yes) << false << "/REMOVE\n"
            << QStringList{"stop KQEMU", "state KQEMU", "state KQEMU"} << QStringList();
        QTest::newRow("uninstall refused")
            << true << int(MsgAnswer::No) << false << "" << QStringList() << QStringList();
    }
    void installAndUninstall()
    {
        QFETCH(bool, uninstall);
        QFETCH(int, answer);
        QFETCH(bool, installerFails);
        QFETCH(QString, installerArgs);
        QFETCH(QStringList, serviceCalls);
        QFETCH(QStringList, told);
        TestProgramFolder f(false);
        writeFakeInstaller(f, installerFails);
        ScriptedPrompter prompter;
        // The one queued answer is meant for the confirmation question, which is the first message
        // the prompter records.
        prompter.answers << MsgAnswer(answer);
        f.ctx().prompter = &prompter;
        ScriptedServices services(uninstall ? ServiceRunning : ServiceAbsent);
        Accelerator a(f.ctx(), &services);
        QSignalSpy status(&a, &Accelerator::statusPanelText);
        QSignalSpy menus(&a, &Accelerator::menusChanged);
        // The installer changes the state the menus and panel show.
        if (!installerFails && answer == int(MsgAnswer::Yes))
            services.state = uninstall ? ServiceStopped : ServiceRunning;
        // The scripted state was set to its final value just above, because the fake installer has
        // no link to ScriptedServices. For an uninstall that value is ServiceStopped, so the menus
        // still offer uninstalling afterwards.
        uninstall ? a.Acc2Click() : a.ACC1Click();

        QCOMPARE(prompter.messages.first().text,
                 uninstall
                     ? QStringLiteral("Are you sure you wish to uninstall the KQEMU accelerator "
                                      "driver ?")
                     : QStringLiteral("Are you sure you wish to install the KQEMU accelerator "
                                      "driver ?"));
        // After a refusal the log file does not exist and reads as "", which matches the empty
        // installerArgs of those rows.
        QCOMPARE(readText(f.file(QStringLiteral("installer.log"))), installerArgs);
        QCOMPARE(services.calls, serviceCalls);
        // The first message is the question itself, so only what follows it is compared with the
        // expected texts.
        QCOMPARE(prompter.messageTexts().mid(1), told);
        // Empty installerArgs marks a refused question: neither the panel nor the menus may be
        // touched, and there are no signals to look at below.
        if (installerArgs.isEmpty()) {
            QCOMPARE(status.count(), 0);
            QCOMPARE(menus.count(), 0);
            return;
        }
        // Emptied before the run, then the real state afterwards.
        QCOMPARE(status.first(), QVariantList({1, QString()}));
        QCOMPARE(status.last().at(1).toString(), Accelerator::statusTextFor(services.state));
        // When the installation fails the state is still ServiceAbsent, so the last signal must be
        // {true, false}: installing stays on offer.
        QCOMPARE(menus.last(),
                 QVariantList({services.state == ServiceAbsent, services.state != ServiceAbsent}));
    }

    // No fake installer is written here, so there is nothing to run. The attempt must neither ask
    // nor report, yet the menus must still be told the real state.
    void missingInstallerLeavesMenusTruthful()
    {
        TestProgramFolder f(false);
        ScriptedPrompter prompter;
        f.ctx().prompter = &prompter;
        ScriptedServices services(ServiceAbsent);
        Accelerator a(f.ctx(), &services);
        QSignalSpy menus(&a, &Accelerator::menusChanged);
        a.InstallWithoutQuestion();
        QVERIFY(prompter.messages.isEmpty());
        QCOMPARE(menus.last(), QVariantList({true, false}));
    }

    void stopAtExitOnlyWhenAsked_data()
    {
        QTest::addColumn<bool>("flag");
        QTest::newRow("off") << false;
        QTest::newRow("on") << true;
    }
    void stopAtExitOnlyWhenAsked()
    {
        QFETCH(bool, flag);
        TestProgramFolder f(false);
        // The setting has to be in place before StopAtExit(), which is expected to stop the
        // service and update the panel once when it is on, and to do neither when it is off.
        f.ctx().settings.stopServices = flag;
        ScriptedServices services(ServiceRunning);
        Accelerator a(f.ctx(), &services);
        QSignalSpy status(&a, &Accelerator::statusPanelText);
        a.StopAtExit();
        QCOMPARE(services.calls.contains(QStringLiteral("stop KQEMU")), flag);
        QCOMPARE(status.count(), flag ? 1 : 0);
    }
};

// The real installer helper against stand-in system tools on PATH.
class TestInstallerHelper : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_bin, m_rec, m_device, m_modules, m_cpuinfo;

    // Writes an executable shell script into the fake tool folder. An existing script of that name
    // is overwritten, which lets a test replace a tool that init() has set up.
    void writeTool(const QString &name, const QString &body)
    {
        const QString p = m_bin + QLatin1Char('/') + name;
        QFile f(p);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + body.toUtf8());
        f.close();
        QFile::setPermissions(p, QFile::permissions(p) | QFile::ExeOwner);
    }
    // Returns what a fake tool logged, one line for each call, or an empty string if it was not
    // called.
    QString recorded(const QString &tool) { return readText(m_rec + QLatin1Char('/') + tool); }

    struct Run
    {
        int code;
        QString output;
    };
    // Runs the helper with one argument against the fake tools and paths. It returns the exit code
    // and the combined output, and kills a helper that takes longer than 20 seconds.
    Run run(const QString &arg, const QStringList &env = {})
    {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        // The fake tools come first and hide the real ones of the same name; the system folders
        // remain for the ordinary commands the scripts need, such as touch and rm.
        e.insert(QStringLiteral("PATH"), m_bin + QStringLiteral(":/usr/bin:/bin"));
        e.insert(QStringLiteral("INSKQEMU_CPUINFO"), m_cpuinfo);
        e.insert(QStringLiteral("INSKQEMU_DEVICE"), m_device);
        e.insert(QStringLiteral("INSKQEMU_MODULES"), m_modules);
        // The fake tools find their log folder through this variable, which they inherit from the
        // helper.
        e.insert(QStringLiteral("REC"), m_rec);
        // Each entry is split at its first "=", so a value may hold further ones. These come last
        // and therefore win over the defaults above.
        for (const QString &kv : env)
            e.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
        p.setProcessEnvironment(e);
        // Error output is merged in, so a message is found whichever stream the helper uses.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(VT_BIN_DIR "/qemu/kqemu/inskqemu"), {arg});
        if (!p.waitForFinished(20000))
            p.kill();
        return {p.exitCode(), QString::fromUtf8(p.readAll())};
    }

private slots:
    // Runs before every data row. Logs and module files are removed so that one row can't see
    // another's calls, and the device is removed so that it does not look installed already. The
    // tools are written anew, which also undoes a modprobe replaced by removeKeepsModulesInUse().
    void init()
    {
        QDir root(m_dir.path());
        QDir(root.filePath(QStringLiteral("rec"))).removeRecursively();
        QDir(root.filePath(QStringLiteral("sys"))).removeRecursively();
        root.mkpath(QStringLiteral("bin"));
        root.mkpath(QStringLiteral("rec"));
        root.mkpath(QStringLiteral("sys"));
        m_bin = root.filePath(QStringLiteral("bin"));
        m_rec = root.filePath(QStringLiteral("rec"));
        m_modules = root.filePath(QStringLiteral("sys"));
        m_device = root.filePath(QStringLiteral("kvm"));
        m_cpuinfo = root.filePath(QStringLiteral("cpuinfo"));
        QFile::remove(m_device);
        // A caller who is not root, unless pkexec made it so.
        writeTool(QStringLiteral("id"),
                  "case \"$1\" in\n"
                  "-u) if [ -n \"$FAKE_ROOT\" ]; then echo 0; else echo 1000; fi ;;\n"
                  "-un) echo alice ;;\n"
                  "-nG) echo alice ;;\n"
                  "*) exit 1 ;;\nesac\n");
        // Logs first, so a refused request leaves a record too. A refusal exits with 126, as
        // pkexec does when the dialog is dismissed; otherwise the command runs with FAKE_ROOT set,
        // which makes the fake id answer 0.
        writeTool(QStringLiteral("pkexec"), "echo \"$@\" >> \"$REC/pkexec\"\n"
                                            "[ -n \"$PKEXEC_REFUSE\" ] && exit 126\n"
                                            "FAKE_ROOT=1 exec \"$@\"\n");
        // Loading a module makes the device node appear, as udev would.
        writeTool(QStringLiteral("modprobe"),
                  "echo \"$@\" >> \"$REC/modprobe\"\n"
                  "if [ -n \"$MODPROBE_FAIL\" ]; then\n"
                  "  echo \"modprobe: ERROR: could not insert '$1': Operation not supported\" >&2\n"
                  "  exit 1\nfi\n"
                  "[ \"$1\" = -r ] || touch \"$INSKQEMU_DEVICE\"\n");
        writeTool(QStringLiteral("setfacl"), "echo \"$@\" >> \"$REC/setfacl\"\n");
        writeTool(QStringLiteral("usermod"), "echo \"$@\" >> \"$REC/usermod\"\n");
    }

    // "flags" goes into the CPU description and "env" switches on failures in the fake tools.
    // "pkexec" and "modprobe" are the expected logs, and "said" is text the output must contain.
    void install_data()
    {
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QStringList>("env");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("pkexec");
        QTest::addColumn<QString>("modprobe");
        QTest::addColumn<QString>("said");
        // The vmx flag selects kvm_intel, and the user's name is handed to the privileged step,
        // where the fake id would still say alice.
        QTest::newRow("intel") << "fpu vmx sse2" << QStringList() << 0
                               << "/INSTALL-ROOT kvm_intel alice\n"
                               << "kvm_intel\n"
                               << "";
        QTest::newRow("amd") << "fpu svm" << QStringList() << 0 << "/INSTALL-ROOT kvm_amd alice\n"
                             << "kvm_amd\n"
                             << "";
        // Without either flag the helper gives up before asking for rights, so both logs stay
        // empty.
        QTest::newRow("no flag") << "fpu sse2" << QStringList() << 1 << ""
                                 << ""
                                 << "no vmx or svm flag";
        // vmx shown but the firmware keeps it off: loading fails.
        QTest::newRow("firmware off")
            << "vmx" << QStringList{"MODPROBE_FAIL=1"} << 1 << "/INSTALL-ROOT kvm_intel alice\n"
            << "kvm_intel\n"
            << "firmware (BIOS/UEFI)";
        // The request is logged but nothing runs with raised rights, so modprobe has no record.
        // Compare the row above, where the rights are granted and the module load itself fails.
        QTest::newRow("rights refused")
            << "vmx" << QStringList{"PKEXEC_REFUSE=1"} << 1 << "/INSTALL-ROOT kvm_intel alice\n"
            << ""
            << "Administrator rights were not granted";
    }
    void install()
    {
        QFETCH(QString, flags);
        QFETCH(QStringList, env);
        QFETCH(int, code);
        QFETCH(QString, pkexec);
        QFETCH(QString, modprobe);
        QFETCH(QString, said);
        // Written in the layout of /proc/cpuinfo, with only the processor number and the flags
        // line.
        QFile c(m_cpuinfo);
        QVERIFY(c.open(QIODevice::WriteOnly));
        c.write("processor\t: 0\nflags\t\t: " + flags.toUtf8() + "\n");
        c.close();
        const Run r = run(QStringLiteral("/INSTALL"), env);
        QCOMPARE(r.code, code);
        QVERIFY2(r.output.contains(said), qPrintable(r.output));
        // The first word pkexec gets is the path of the program to run, which differs between
        // build folders. It is cut off, leaving for example "/INSTALL-ROOT kvm_intel alice".
        QCOMPARE(recorded(QStringLiteral("pkexec")).replace(QRegularExpression("^\\S+ "), ""),
                 pkexec);
        QCOMPARE(recorded(QStringLiteral("modprobe")), modprobe);
        // On success the user gets read and write access to the device through an access list
        // entry. For the failing rows this log is not compared.
        if (code == 0)
            QCOMPARE(recorded(QStringLiteral("setfacl")),
                     QStringLiteral("-m u:alice:rw %1\n").arg(m_device));
    }

    void alreadyUsableAsksNothing()
    {
        // Opening for writing creates the file, which stays after the temporary object closes it.
        // The test's user can read and write it, so the helper finds a usable device and has
        // nothing to install.
        QFile(m_device).open(QIODevice::WriteOnly);
        const Run r = run(QStringLiteral("/INSTALL"));
        QCOMPARE(r.code, 0);
        QVERIFY(recorded(QStringLiteral("pkexec")).isEmpty());
    }

    // A module that an emulator holds stays; an unused one is unloaded.
    void removeKeepsModulesInUse_data()
    {
        // The count is that of kvm_intel; the count of kvm is 1 in both rows, because the vendor
        // module holds it.
        QTest::addColumn<QString>("refcnt");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("modprobe");
        // The log shows the order as well: the vendor module goes first, since kvm can't be
        // unloaded while kvm_intel uses it.
        QTest::newRow("unused") << "0" << 0 << "-r kvm_intel\n-r kvm\n";
        QTest::newRow("in use") << "2" << 1 << "";
    }
    void removeKeepsModulesInUse()
    {
        QFETCH(QString, refcnt);
        QFETCH(int, code);
        QFETCH(QString, modprobe);
        // Builds the two refcnt files the helper reads. For the "in use" row kvm holds 1 and
        // kvm_intel holds 2.
        for (const char *m : {"kvm", "kvm_intel"}) {
            QDir(m_modules).mkpath(QLatin1String(m));
            QFile rc(m_modules + QLatin1Char('/') + QLatin1String(m) + QStringLiteral("/refcnt"));
            QVERIFY(rc.open(QIODevice::WriteOnly));
            rc.write(QByteArray(m) == "kvm" ? "1\n" : refcnt.toUtf8() + "\n");
        }
        // kvm's own count is its vendor module: it goes once that is gone.
        writeTool(QStringLiteral("modprobe"),
                  "echo \"$@\" >> \"$REC/modprobe\"\n"
                  "[ \"$2\" = kvm_intel ] && rm -r \"$INSKQEMU_MODULES/kvm_intel\" && "
                  "echo 0 > \"$INSKQEMU_MODULES/kvm/refcnt\"\nexit 0\n");
        const Run r = run(QStringLiteral("/REMOVE"));
        QCOMPARE(r.code, code);
        // For the "in use" row the log must be empty: the helper has to refuse before it unloads
        // anything, not halfway through.
        QCOMPARE(recorded(QStringLiteral("modprobe")), modprobe);
        if (code != 0)
            QVERIFY2(r.output.contains(QLatin1String("in use by a running emulator")),
                     qPrintable(r.output));
    }
};

// Written out because QTEST_MAIN handles a single test class and there are two here.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int status = 0;
    {
        // The scope destroys the first test object before the second class starts.
        TestAccelerator t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        TestInstallerHelper t;
        // qExec returns the number of failed tests, so the results are joined with OR: 2 from the
        // first class and 0 from the second still give a nonzero exit status.
        status |= QTest::qExec(&t, argc, argv);
    }
    return status;
}

#include "tst_accelerator.moc"
