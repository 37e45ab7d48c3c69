#pragma once

#include "creation/VMCreation.h"
#include "libvirt/LibvirtApi.h"

#include <QString>
#include <QStringList>

#include <functional>

class Prompter;
struct AppContext;

// What the window and vantrel-cli do to a domain of a libvirt host. Questions
// and failures go through the prompter; every function returns whether the
// action was done.

// "running", "paused", "shut off", "crashed"...
QString DomainStateText(DomainState state);

// One line of `--connect URI list`: name, state and id ("-" while not
// running), tab-separated.
QString DomainListLine(const DomainInfo &info);

// Force Off and Reset ask first, as for a local machine; true when the
// action may go ahead (at once for the others).
bool ConfirmControl(const QString &name, DomainAction action, Prompter &prompter);

// The two questions of a deletion, after refusing a running or paused
// domain; *withStorage gets the second answer.
bool ConfirmDelete(const QString &name, DomainState state, Prompter &prompter, bool *withStorage);

// If the host has no pool named pool: the default pool is made as libvirt's
// own tools make it (a directory pool, DefaultPoolPath), after saying so;
// another missing pool is an error.
bool EnsurePool(LibvirtConnection &conn, const QString &pool, Prompter &prompter, QString *error);

// EnsurePool in its steps, for a window that asks the host off its thread:
// CheckPool (host), the notice (window), CreateDefaultPool (host).
enum class PoolCheck { Present, MakeDefault, Failed };
PoolCheck CheckPool(LibvirtConnection &conn, const QString &pool, QString *error);
QString DefaultPoolNotice(const QString &uri);
bool CreateDefaultPool(LibvirtConnection &conn, QString *error);
// Where libvirt's own tools put the default pool: the system's image folder,
// or the user's for a local session daemon.
QString DefaultPoolPath(const QString &uri);

// After the machine at vmPath was sent to a host: removes the local machine through the
// local Delete's questions and checks. When the disks were not copied the
// domain uses them where they are, so the disk image is kept (and said).
DeleteOutcome RemoveSentMachine(AppContext &ctx, const QString &vmPath, const QString &host,
                                bool disksCopied);
// The window's form: asks first whether to remove it at all (default No).
DeleteOutcome OfferToRemoveSentMachine(AppContext &ctx, const QString &vmPath, const QString &host,
                                       bool disksCopied);

// Start, Shut Down (ACPI), Pause, Resume. Force Off and Reset ask first,
// as for a local machine.
bool ControlDomain(LibvirtConnection &conn, const QString &name, DomainAction action,
                   Prompter &prompter);

// Undefine after the same two questions as a local machine's deletion (the
// second asks about its storage). A running or paused domain is refused.
bool DeleteDomain(LibvirtConnection &conn, const QString &name, Prompter &prompter);

// The program that shows a domain's console. virt-viewer reaches the domain
// over the host's connection itself (tunnelled for remote hosts); without it,
// remote-viewer is given the display's address from the running domain's
// XML (liveXml). error says why neither can show it.
struct ConsoleViewer
{
    QString program;
    QStringList arguments;
    QString error;
};
ConsoleViewer ConsoleViewerFor(const QString &uri, const QString &domain, const QString &liveXml,
                               const std::function<QString(const QString &)> &findProgram);
