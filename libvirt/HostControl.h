#pragma once

#include "libvirt/LibvirtApi.h"

#include <QString>

class Prompter;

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
// own tools make it (a directory pool in /var/lib/libvirt/images), after
// saying so; another missing pool is an error.
bool EnsurePool(LibvirtConnection &conn, const QString &pool, Prompter &prompter, QString *error);

// Start, Shut Down (ACPI), Pause, Resume. Force Off and Reset ask first,
// as for a local machine.
bool ControlDomain(LibvirtConnection &conn, const QString &name, DomainAction action,
                   Prompter &prompter);

// Undefine after the same two questions as a local machine's deletion (the
// second asks about its storage). A running or paused domain is refused.
bool DeleteDomain(LibvirtConnection &conn, const QString &name, Prompter &prompter);
