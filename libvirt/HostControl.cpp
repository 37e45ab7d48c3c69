#include "libvirt/HostControl.h"

#include "platform/Prompter.h"

QString DomainStateText(DomainState state)
{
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

QString DomainListLine(const DomainInfo &info)
{
    QString name = info.name;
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
    return question.isEmpty() ||
           prompter.message(MsgType::Confirmation, question, MsgButtons::YesNo) == MsgAnswer::Yes;
}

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

bool EnsurePool(LibvirtConnection &conn, const QString &pool, Prompter &prompter, QString *error)
{
    QStringList pools;
    if (!conn.poolNames(&pools, error))
        return false;
    if (pools.contains(pool))
        return true;
    if (pool != QLatin1String("default")) {
        *error = QStringLiteral("%1 has no storage pool named %2").arg(conn.uri(), pool);
        return false;
    }
    prompter.message(MsgType::Information,
                     QStringLiteral("%1 has no storage pool \"default\"; it is made in "
                                    "/var/lib/libvirt/images, as libvirt's own tools do.")
                         .arg(conn.uri()),
                     MsgButtons::Ok);
    return conn.createDirectoryPool(pool, QStringLiteral("/var/lib/libvirt/images"), error);
}
