/*
 * Puts the user's questions and error messages around operations on a libvirt connection: changing
 * a domain's state, deleting it, making sure a storage pool exists, removing a local machine once
 * it is defined on a host, and choosing a console program. The Confirm and Check functions only
 * decide; ControlDomain, DeleteDomain and EnsurePool call them first and touch the host only if
 * they allow it. Removing a sent machine goes through the ordinary local DeleteVM, with the
 * prompter in AppContext replaced for the length of that call when the disks were not copied.
 * ConsoleViewerFor runs nothing: it returns a program with its arguments, or an error text.
 */
#include "libvirt/HostControl.h"

#include "platform/AppContext.h"
#include "platform/Prompter.h"
#include "vmdef/VMFile.h"

#include <QStandardPaths>
#include <QUrl>
#include <QXmlStreamReader>

QString DomainStateText(DomainState state)
{
    // There is no default case, so a compiler that checks enum switches can point out a state
    // added later. Unknown, and a value outside the enum, reach the return at the end.
    switch (state) {
    case DomainState::Running:
        return QStringLiteral("running");
    case DomainState::Paused:
        return QStringLiteral("paused");
    case DomainState::ShutOff:
        return QStringLiteral("shut off");
    case DomainState::Crashed:
        return QStringLiteral("crashed");
    case DomainState::Other:
        return QStringLiteral("other");
    case DomainState::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

// Builds one line of three tab-separated fields: name, state and id, with "-" for a negative id. A
// name holding a, a tab and b, running with id 3, gives a\tb, then running, then 3, so a reader
// can split on real tabs.
QString DomainListLine(const DomainInfo &info)
{
    QString name = info.name;
    // The backslash has to be escaped first; done later, it would double the backslashes that the
    // tab and newline escapes have just put in.
    name.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('\t'), QLatin1String("\\t"))
        .replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return name + QLatin1Char('\t') + DomainStateText(info.state) + QLatin1Char('\t') +
           (info.id < 0 ? QStringLiteral("-") : QString::number(info.id));
}

bool ConfirmControl(const QString &name, DomainAction action, Prompter &prompter)
{
    QString question;
    if (action == DomainAction::Destroy)
        question = QStringLiteral("Terminating a Virtual Machine can cause data loss - continue ?");
    else if (action == DomainAction::Reset)
        question = QStringLiteral("Reset %1? Work not saved in the guest is lost.").arg(name);
    // An empty question means the action needs no consent, so everything except Destroy and Reset
    // passes without a prompt.
    return question.isEmpty() ||
           prompter.message(MsgType::Confirmation, question, MsgButtons::YesNo) == MsgAnswer::Yes;
}

// False means either that the user declined or that the host refused. A refusal has already been
// shown here, so a caller need not report it again.
bool ControlDomain(LibvirtConnection &conn, const QString &name, DomainAction action,
                   Prompter &prompter)
{
    if (!ConfirmControl(name, action, prompter))
        return false;
    QString error;
    if (!conn.control(name, action, &error)) {
        prompter.message(MsgType::Error, QStringLiteral("%1: %2").arg(name, error), MsgButtons::Ok);
        return false;
    }
    return true;
}

// Only Running and Paused are refused; the other states, Unknown included, go on to the questions.
// *withStorage is written only when the first question is answered with yes, so it has a meaning
// only if the result is true.
bool ConfirmDelete(const QString &name, DomainState state, Prompter &prompter, bool *withStorage)
{
    if (state == DomainState::Running || state == DomainState::Paused) {
        prompter.message(MsgType::Error,
                         QStringLiteral("%1 is %2; shut it down before deleting it.")
                             .arg(name, DomainStateText(state)),
                         MsgButtons::Ok);
        return false;
    }
    if (prompter.message(MsgType::Confirmation,
                         QStringLiteral("Are you Sure you wish to delete this virtual machine ?"),
                         MsgButtons::YesNo) != MsgAnswer::Yes)
        return false;
    *withStorage =
        prompter.message(MsgType::Confirmation,
                         QStringLiteral("Do you wish to delete the main virtual disk image also ?"),
                         MsgButtons::YesNo) == MsgAnswer::Yes;
    return true;
}

bool DeleteDomain(LibvirtConnection &conn, const QString &name, Prompter &prompter)
{
    // The state is asked from the host first because ConfirmDelete decides on it; if that fails,
    // no question is put and nothing is undefined.
    DomainInfo info;
    QString error;
    bool storage = false;
    if (!conn.domainInfo(name, &info, &error)) {
        prompter.message(MsgType::Error, error, MsgButtons::Ok);
        return false;
    }
    if (!ConfirmDelete(name, info.state, prompter, &storage))
        return false;
    QStringList removed;
    if (!conn.undefine(name, storage, &removed, &error)) {
        prompter.message(MsgType::Error, error, MsgButtons::Ok);
        return false;
    }
    return true;
}

// Creates nothing. Failed is the one result that comes with *error; MakeDefault is returned only
// for a missing pool called "default", since a pool of another name has no known directory to be
// made in.
PoolCheck CheckPool(LibvirtConnection &conn, const QString &pool, QString *error)
{
    QStringList pools;
    if (!conn.poolNames(&pools, error))
        return PoolCheck::Failed;
    if (pools.contains(pool))
        return PoolCheck::Present;
    if (pool != QLatin1String("default")) {
        *error = QStringLiteral("%1 has no storage pool named %2").arg(conn.uri(), pool);
        return PoolCheck::Failed;
    }
    return PoolCheck::MakeDefault;
}

QString DefaultPoolPath(const QString &uri)
{
    const QUrl url(uri);
    if (url.path() == QLatin1String("/session") && url.host().isEmpty())
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
               QStringLiteral("/libvirt/images");
    return QStringLiteral("/var/lib/libvirt/images");
}

QString DefaultPoolNotice(const QString &uri)
{
    return QStringLiteral("%1 has no storage pool \"default\"; it is made in %2, as libvirt's "
                          "own tools do.")
        .arg(uri, DefaultPoolPath(uri));
}

bool CreateDefaultPool(LibvirtConnection &conn, QString *error)
{
    return conn.createDirectoryPool(QStringLiteral("default"), DefaultPoolPath(conn.uri()), error);
}

// True means the pool was there or has just been made. The notice about a new default pool only
// informs and offers no choice; creation follows as soon as it returns.
bool EnsurePool(LibvirtConnection &conn, const QString &pool, Prompter &prompter, QString *error)
{
    switch (CheckPool(conn, pool, error)) {
    case PoolCheck::Present:
        return true;
    case PoolCheck::Failed:
        return false;
    case PoolCheck::MakeDefault:
        break;
    }
    prompter.message(MsgType::Information, DefaultPoolNotice(conn.uri()), MsgButtons::Ok);
    return CreateDefaultPool(conn, error);
}

namespace {

// KeepDiskPrompter recognises the question by this text alone, so it must match the first line of
// what the asker sends, letter for letter. If the two differ, the question reaches the user and
// the disk can be deleted.
const char kDiskQuestion[] = "Do you wish to delete the main virtual disk image also ?";

// The local Delete's prompter, except that a disk the domain still uses is
// never offered for deletion.
class KeepDiskPrompter : public Prompter
{
public:
    // Keeps a reference to the inner prompter, which therefore has to outlive this object.
    KeepDiskPrompter(Prompter &inner, const QString &host, bool hasDisk)
        : m_inner(inner)
        , m_host(host)
        , m_hasDisk(hasDisk)
    {}
    MsgAnswer message(MsgType type, const QString &text, MsgButtons buttons) override
    {
        // Only the first line is compared, so further lines after the question do not hide it.
        // Other messages go to the inner prompter, and their answers come back unchanged.
        if (text.section(QLatin1Char('\n'), 0, 0) != QLatin1String(kDiskQuestion))
            return m_inner.message(type, text, buttons);
        // A machine without a disk has nothing to keep, and nothing to say.
        if (m_hasDisk)
            m_inner.message(MsgType::Information,
                            QStringLiteral("The disk image is kept: the domain on %1 uses it where "
                                           "it is.")
                                .arg(m_host),
                            MsgButtons::Ok);
        // The answer is No without asking, whether or not the notice was shown.
        return MsgAnswer::No;
    }
    // This and the overrides below hand their call straight on, because the disk question arrives
    // through message only.
    bool inputBox(const QString &c, const QString &p, QString *v) override
    {
        return m_inner.inputBox(c, p, v);
    }
    bool passwordBox(const QString &c, const QString &p, QString *v) override
    {
        return m_inner.passwordBox(c, p, v);
    }
    bool browseForFolder(const QString &t, QString *f) override
    {
        return m_inner.browseForFolder(t, f);
    }
    bool openFile(const QString &t, const QString &f, const QString &d, QString *o) override
    {
        return m_inner.openFile(t, f, d, o);
    }
    bool saveFile(const QString &t, const QString &f, const QString &d, QString *o) override
    {
        return m_inner.saveFile(t, f, d, o);
    }
    int execDialog(QObject *dialog) override { return m_inner.execDialog(dialog); }

private:
    Prompter &m_inner;
    QString m_host;
    bool m_hasDisk;
};

} // namespace

// With copied disks the domain has its own images, so the normal delete may offer the local one.
// Otherwise the domain still uses the local image, and the disk question must be answered with No
// on the user's behalf.
DeleteOutcome RemoveSentMachine(AppContext &ctx, const QString &vmPath, const QString &host,
                                bool disksCopied)
{
    if (disksCopied)
        return DeleteVM(ctx, vmPath);
    Prompter *inner = ctx.prompter;
    // The HDA key is read before DeleteVM runs, while the definition still exists. It decides only
    // whether the notice about the kept image appears.
    KeepDiskPrompter keep(
        *inner, host,
        !ReadVMKey(vmPath, QStringLiteral("Drives"), QStringLiteral("HDA")).isEmpty());
    ctx.prompter = &keep;
    const DeleteOutcome r = DeleteVM(ctx, vmPath);
    // keep lives on this stack frame, so ctx must have its own prompter back before the function
    // returns.
    ctx.prompter = inner;
    return r;
}

DeleteOutcome OfferToRemoveSentMachine(AppContext &ctx, const QString &vmPath, const QString &host,
                                       bool disksCopied)
{
    // The preselected answer is No. Both values go into a single arg call, so a machine name that
    // contains %2 is not itself filled in with the host.
    if (ctx.prompter->message(MsgType::Confirmation,
                              QStringLiteral("%1 is now defined on %2. Remove the local machine "
                                             "%1?")
                                  .arg(VMNameOfPath(vmPath), host),
                              MsgButtons::YesNoDefaultNo) != MsgAnswer::Yes)
        return DeleteOutcome::Declined;
    return RemoveSentMachine(ctx, vmPath, host, disksCopied);
}

// A non-empty program in the result means arguments are ready to use; otherwise error says why
// there are none. virt-viewer is preferred because it takes the connection URI and the domain name
// and finds the display itself, so liveXml is read only for remote-viewer.
ConsoleViewer ConsoleViewerFor(const QString &uri, const QString &domain, const QString &liveXml,
                               const std::function<QString(const QString &)> &findProgram)
{
    ConsoleViewer v;
    v.program = findProgram(QStringLiteral("virt-viewer"));
    if (!v.program.isEmpty()) {
        // The "--" ends the options, so a domain name starting with a dash is still taken as a
        // name.
        v.arguments = {QStringLiteral("--connect"), uri, QStringLiteral("--"), domain};
        return v;
    }
    v.program = findProgram(QStringLiteral("remote-viewer"));
    if (v.program.isEmpty()) {
        v.error = QStringLiteral("Opening a console needs virt-viewer or remote-viewer (Debian "
                                 "packages virt-viewer); neither is installed.");
        return v;
    }
    // The first display the running domain has, with the port the host gave it.
    QString type, port, listen;
    QXmlStreamReader r(liveXml);
    // Stops at the first vnc or spice element and passes over other graphics types. Malformed XML
    // also ends the loop, leaving type empty unless a display was found before the error.
    while (!r.atEnd() && type.isEmpty()) {
        r.readNext();
        if (!r.isStartElement() || r.name() != QLatin1String("graphics"))
            continue;
        const QXmlStreamAttributes a = r.attributes();
        if (a.value(QLatin1String("type")) != QLatin1String("vnc") &&
            a.value(QLatin1String("type")) != QLatin1String("spice"))
            continue;
        type = a.value(QLatin1String("type")).toString();
        port = a.value(QLatin1String("port")).toString();
        listen = a.value(QLatin1String("listen")).toString();
    }
    if (type.isEmpty()) {
        // A missing port converts to 0, and libvirt writes -1 for one not assigned yet; the next
        // test takes both as no port.
        v.error = QStringLiteral("%1 has no VNC or SPICE display to show.").arg(domain);
    } else if (port.toInt() <= 0) {
        v.error = QStringLiteral("%1 is not running: its display has no port yet.").arg(domain);
    } else {
        const QString host = QUrl(uri).host();
        const bool loopback = listen.isEmpty() || listen.startsWith(QLatin1String("127.")) ||
                              listen == QLatin1String("::1") ||
                              listen == QLatin1String("localhost");
        const bool any = listen == QLatin1String("0.0.0.0") || listen == QLatin1String("::");
        QString address;
        if (host.isEmpty())
            address = loopback || any ? QStringLiteral("127.0.0.1") : listen;
        else if (any)
            address = host;
        else if (!loopback)
            address = listen;
        if (address.isEmpty()) {
            v.error = QStringLiteral("The display of %1 is reachable on %2 only; remote-viewer "
                                     "cannot tunnel to it. Install virt-viewer, which can.")
                          .arg(domain, host);
        } else {
            if (address.contains(QLatin1Char(':')))
                address = QLatin1Char('[') + address + QLatin1Char(']');
            v.arguments = {type + QStringLiteral("://") + address + QLatin1Char(':') + port};
            return v;
        }
    }
    // Every path to this point has set error; remote-viewer was found, but clearing program keeps
    // a caller from starting it without an address.
    v.program.clear();
    return v;
}
