#pragma once

#include <QStringList>

#include <memory>

class QTextStream;
class LibvirtConnection;
class Prompter;
struct AppContext;
struct ProgramLayout;

// vantrel-cli export NAME [--out FILE] [--type qemu|kvm] [--network NET | --bridge BR]
// on the machine already selected in ctx. Returns the exit code.
int CliExportDomain(const AppContext &ctx, const QString &vmPath, const QStringList &options,
                    QTextStream &out, QTextStream &err);

// vantrel-cli --connect URI list|start|shutdown|stop|pause|resume|reset|delete NAME
// Questions go through prompter. Returns the exit code.
int CliLibvirt(const AppContext &ctx, const QString &uri, const QStringList &args,
               Prompter &prompter, QTextStream &out, QTextStream &err);

// The library loaded and the host at uri opened; null after saying why on err.
std::unique_ptr<LibvirtConnection> OpenHost(const AppContext &ctx, const QString &uri,
                                            QTextStream &err);

// vantrel-cli send NAME --connect URI [--pool POOL] [--copy-disks] [--type T]
// [--network NET | --bridge BR] [--remove-local], on the machine at vmPath;
// --remove-local then deletes it here with the local Delete's questions
// (--with-disk and --yes are the caller's answers in prompter).
extern const char kSendUsage[];
int CliSendMachine(AppContext &ctx, const QString &vmPath, const QStringList &options,
                   Prompter &prompter, QTextStream &out, QTextStream &err);

// vantrel-cli import DOMAIN --connect URI [--store NAME] [--copy-disks]; prints
// the new definition file.
int CliImportDomain(AppContext &ctx, const QStringList &arguments, QTextStream &out,
                    QTextStream &err);
