/*
 * Runs the command line's work with libvirt domains: exporting a machine as domain XML,
 * controlling domains on a host, and copying machines to and from one. Arguments are checked in
 * full before a host is opened, and machine name clashes before disks are copied. Results go to
 * out, while errors, warnings and progress go to err, so out can be piped. Exit code 1 means the
 * work failed, 2 means wrong usage or an unknown domain or store. Send and import keep a list of
 * the files they have made, which undo removes when a later step fails.
 */
#include "libvirt/LibvirtCli.h"

#include "libvirt/DomainExport.h"
#include "libvirt/DomainImport.h"
#include "creation/NewVMWizard.h"
#include "libvirt/HostControl.h"
#include "libvirt/LibvirtApi.h"
#include "libvirt/LibvirtLoader.h"
#include "platform/AppContext.h"
#include "platform/AtomicWrite.h"
#include "platform/Prompter.h"
#include "vmdef/VMFile.h"

#include <memory>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace {

// "--name VALUE" taken out of args; false when the value is missing.
bool takeOption(QStringList &args, const QString &name, QString *value)
{
    // Only the first match is taken. With --out a --out b the value is a, and --out b stays in
    // args, where the caller's check for leftovers turns it into a usage error.
    const int i = args.indexOf(name);
    // An absent option is no error: *value keeps what the caller put there.
    if (i < 0)
        return true;
    if (i + 1 >= args.size())
        return false;
    *value = args.at(i + 1);
    args.remove(i, 2);
    return true;
}

// --type, --network and --bridge of export and send; false when one is
// missing its value or they do not go together.
bool takeDomainOptions(QStringList &args, DomainExportOptions *opt)
{
    // The && chain matters: options are removed from args one after the other, and the values are
    // judged only after all three are out. An empty type, network or bridge counts as not given.
    return takeOption(args, QStringLiteral("--type"), &opt->domainType) &&
           takeOption(args, QStringLiteral("--network"), &opt->network) &&
           takeOption(args, QStringLiteral("--bridge"), &opt->bridge) &&
           (opt->domainType.isEmpty() || opt->domainType == QLatin1String("qemu") ||
            opt->domainType == QLatin1String("kvm")) &&
           (opt->network.isEmpty() || opt->bridge.isEmpty());
}

// ExportDomain, saying on err why a machine cannot be a domain.
bool exportOrSay(const AppContext &ctx, const QString &vmPath, const DomainExportOptions &opt,
                 DomainExport *result, QTextStream &err)
{
    QString error;
    if (ExportDomain(ctx, vmPath, opt, result, &error))
        return true;
    err << error << "\n";
    return false;
}

} // namespace

int CliExportDomain(const AppContext &ctx, const QString &vmPath, const QStringList &options,
                    QTextStream &out, QTextStream &err)
{
    QStringList args = options;
    QString file;
    DomainExportOptions opt;
    if (!takeOption(args, QStringLiteral("--out"), &file) || !takeDomainOptions(args, &opt) ||
        !args.isEmpty()) {
        err << "Usage: vantrel-cli export NAME [--out FILE] [--type qemu|kvm] "
               "[--network NET | --bridge BRIDGE]\n";
        return 2;
    }
    DomainExport result;
    if (!exportOrSay(ctx, vmPath, opt, &result, err))
        return 1;
    QString error;
    // Warnings go to err and do not change the exit code, so out carries nothing but the XML.
    for (const QString &w : result.warnings)
        err << "warning: " << w << "\n";
    if (file.isEmpty()) {
        out << result.xml;
        return 0;
    }
    if (!WriteFileAtomically(file, result.xml.toUtf8(), &error)) {
        err << error << "\n";
        return 1;
    }
    return 0;
}

// The extern declaration in the header gives this const array external linkage; by itself a const
// at namespace scope would be visible in this file only.
const char kSendUsage[] =
    "Usage: vantrel-cli send NAME --connect URI [--pool POOL] [--copy-disks] "
    "[--type qemu|kvm] [--network NET | --bridge BRIDGE] [--remove-local [--with-disk] [--yes]]\n";

namespace {

const char kConnectUsage[] =
    "Usage: vantrel-cli --connect URI list\n"
    "       vantrel-cli --connect URI start|shutdown|stop|pause|resume|reset|delete NAME\n";

struct ActionName
{
    const char *word;
    DomainAction action;
};
// stop maps to Destroy, which cuts the power at once, while shutdown asks the guest to go down.
// delete is not in the table since it is handled apart, through DeleteDomain.
const ActionName kActions[] = {
    {"start", DomainAction::Start},   {"shutdown", DomainAction::Shutdown},
    {"stop", DomainAction::Destroy},  {"pause", DomainAction::Suspend},
    {"resume", DomainAction::Resume}, {"reset", DomainAction::Reset}};

} // namespace

std::unique_ptr<LibvirtConnection> OpenHost(const AppContext &ctx, const QString &uri,
                                            QTextStream &err)
{
    QString error;
    LibvirtBackend *backend = LoadLibvirtBackend(ctx, &error);
    if (!backend) {
        err << error << "\n";
        return nullptr;
    }
    // The caller owns the connection; the backend belongs to the loader, which keeps it for later
    // calls.
    std::unique_ptr<LibvirtConnection> conn(backend->open(uri, &error));
    if (!conn)
        err << error << "\n";
    return conn;
}

int CliLibvirt(const AppContext &ctx, const QString &uri, const QStringList &arguments,
               Prompter &prompter, QTextStream &out, QTextStream &err)
{
    if (uri.isEmpty() || arguments.isEmpty()) {
        err << kConnectUsage;
        return 2;
    }
    const QString command = arguments.first();
    const QStringList args = arguments.mid(1);
    if (command == QLatin1String("list")) {
        if (!args.isEmpty()) {
            err << kConnectUsage;
            return 2;
        }
        const std::unique_ptr<LibvirtConnection> conn = OpenHost(ctx, uri, err);
        if (!conn)
            return 1;
        QList<DomainInfo> domains;
        QString error;
        if (!conn->listDomains(&domains, &error)) {
            err << error << "\n";
            return 1;
        }
        for (const DomainInfo &d : domains)
            out << DomainListLine(d) << "\n";
        return 0;
    }
    // delete has no entry in kActions, so it is marked as known here. action then keeps its
    // starting value, which the delete branch below does not read.
    bool known = command == QLatin1String("delete");
    DomainAction action = DomainAction::Start;
    for (const ActionName &a : kActions)
        if (command == QLatin1String(a.word)) {
            known = true;
            action = a.action;
        }
    if (!known || args.size() != 1 || args.first().startsWith(QLatin1String("--"))) {
        err << (known ? QString::fromLatin1(kConnectUsage)
                      : QStringLiteral("Unknown command: %1\n").arg(command));
        return 2;
    }
    const std::unique_ptr<LibvirtConnection> conn = OpenHost(ctx, uri, err);
    if (!conn)
        return 1;
    DomainInfo info;
    QString error;
    // Looked up first so that a mistyped name ends with code 2 before prompter can ask anything.
    if (!conn->domainInfo(args.first(), &info, &error)) {
        err << "No domain named " << args.first() << " on " << uri << "\n";
        return 2;
    }
    const bool done = command == QLatin1String("delete")
                          ? DeleteDomain(*conn, args.first(), prompter)
                          : ControlDomain(*conn, args.first(), action, prompter);
    return done ? 0 : 1;
}

namespace {

// "Copying NAME: 42%" on one line of the error stream.
std::function<bool(qint64, qint64)> ProgressOn(QTextStream &err, const QString &what)
{
    // Shared because std::function may copy the lambda, and the copies must agree on the last
    // figure. Starting at -1 lets 0% be printed.
    auto last = std::make_shared<int>(-1);
    return [&err, what, last](qint64 done, qint64 total) {
        // Multiplied before dividing, as done / total would be 0 until the end: 1 MiB of 3 MiB
        // gives 33. A total of 0 counts as finished.
        const int pct = total > 0 ? int(done * 100 / total) : 100;
        if (pct != *last) {
            *last = pct;
            err << "\rCopying " << what << ": " << pct << "%";
            if (pct >= 100)
                err << "\n";
            err.flush();
        }
        return true;
    };
}

} // namespace

int CliSendMachine(AppContext &ctx, const QString &vmPath, const QStringList &options,
                   Prompter &prompter, QTextStream &out, QTextStream &err)
{
    QStringList args = options;
    QString uri, pool;
    DomainExportOptions opt;
    // Defined on the host directly: the display password may go along.
    opt.includeSecrets = true;
    // removeAll accepts a repeated flag, unlike the options with values. --with-disk and --yes are
    // not taken here, so the caller must have removed them from options or the leftover check
    // fails.
    const bool copy = args.removeAll(QStringLiteral("--copy-disks")) > 0;
    const bool removeLocal = args.removeAll(QStringLiteral("--remove-local")) > 0;
    if (!takeOption(args, QStringLiteral("--connect"), &uri) ||
        !takeOption(args, QStringLiteral("--pool"), &pool) || !takeDomainOptions(args, &opt) ||
        !args.isEmpty() || uri.isEmpty() || (!pool.isEmpty() && !copy)) {
        err << kSendUsage;
        return 2;
    }
    DomainExport result;
    QString error;
    // Refuse what cannot be a domain before the host is asked anything.
    if (!exportOrSay(ctx, vmPath, opt, &result, err))
        return 1;
    const std::unique_ptr<LibvirtConnection> conn = OpenHost(ctx, uri, err);
    if (!conn)
        return 1;
    if (opt.domainType.isEmpty()) {
        // What the host offers: KVM where it has it.
        QString caps;
        if (conn->capabilities(&caps, &error))
            opt.domainType = DomainTypeFor(
                caps, LibvirtArch(
                          ReadVMKey(vmPath, QStringLiteral("General"), QStringLiteral("Arc")),
                          ReadVMKey(vmPath, QStringLiteral("Hardware"), QStringLiteral("CPUArc"))));
        if (opt.domainType.isEmpty()) {
            err << uri << " cannot run machines of this architecture.\n";
            return 1;
        }
        // The first export had no type, so the XML is made again now that one is known.
        if (!exportOrSay(ctx, vmPath, opt, &result, err))
            return 1;
    }
    DomainInfo existing;
    // Asked before any upload, so a name already in use costs no copying.
    if (conn->domainInfo(VMNameOfPath(vmPath), &existing, &error)) {
        err << uri << " already has a domain named " << VMNameOfPath(vmPath) << "\n";
        return 1;
    }
    QStringList copied; // volumes made here, removed again when the send fails
    auto undo = [&] {
        QString e;
        for (const QString &v : copied)
            conn->deleteVolume(v, &e);
    };
    if (copy && !result.files.isEmpty()) {
        if (pool.isEmpty())
            pool = QStringLiteral("default");
        if (!EnsurePool(*conn, pool, prompter, &error)) {
            err << error << "\n";
            return 1;
        }
        for (const ExportedFile &f : result.files) {
            QString hostPath;
            // The machine's name goes in front so that equal file names of two machines do not
            // meet in one pool: web with /vm/web/disk.img becomes web-disk.img.
            const QString volume =
                VMNameOfPath(vmPath) + QLatin1Char('-') + f.path.section(QLatin1Char('/'), -1);
            if (!conn->uploadVolume(pool, volume, f.format, f.path, ProgressOn(err, volume),
                                    &hostPath, &error)) {
                err << "\n" << error << "\n";
                undo();
                return 1;
            }
            // Listed only after a complete upload; uploadVolume deletes its own partial volume
            // when it fails.
            copied << hostPath;
            opt.sources.insert(f.key, hostPath);
        }
        if (!exportOrSay(ctx, vmPath, opt, &result, err)) {
            undo();
            return 1;
        }
    }
    for (const QString &w : result.warnings)
        err << "warning: " << w << "\n";
    QString name;
    if (!conn->defineXml(result.xml, &name, &error)) {
        err << error << "\n";
        undo();
        return 1;
    }
    // From here on undo is not used: the domain exists on the host and needs its volumes, even if
    // the local deletion fails.
    out << name << "\n";
    if (!removeLocal)
        return 0;
    // RemoveSentMachine is given ctx but no prompter, so this call's prompter is put into ctx for
    // its duration and the former one is put back.
    Prompter *kept = ctx.prompter;
    ctx.prompter = &prompter;
    const DeleteOutcome r = RemoveSentMachine(ctx, vmPath, uri, copy && !copied.isEmpty());
    ctx.prompter = kept;
    if (r == DeleteOutcome::Declined)
        err << VMNameOfPath(vmPath) << " is kept here as well.\n";
    // A declined deletion still counts as success, since the send itself is done.
    return r == DeleteOutcome::Deleted || r == DeleteOutcome::Declined ? 0 : 1;
}

int CliImportDomain(AppContext &ctx, const QStringList &arguments, QTextStream &out,
                    QTextStream &err)
{
    QStringList args = arguments;
    QString uri, store;
    const bool copy = args.removeAll(QStringLiteral("--copy-disks")) > 0;
    if (!takeOption(args, QStringLiteral("--connect"), &uri) ||
        !takeOption(args, QStringLiteral("--store"), &store) || args.size() != 1 ||
        args.first().startsWith(QLatin1String("--")) || uri.isEmpty()) {
        err << "Usage: vantrel-cli import DOMAIN --connect URI [--store NAME] [--copy-disks]\n";
        return 2;
    }
    // Without --store the first store is used. -1 stands for no stores at all or, from indexOf, an
    // unknown name.
    int storeIndex =
        store.isEmpty() ? (ctx.storeNames.isEmpty() ? -1 : 0) : ctx.storeNames.indexOf(store);
    if (storeIndex < 0) {
        err << "No VM store named " << store << "\n";
        return 2;
    }
    const std::unique_ptr<LibvirtConnection> conn = OpenHost(ctx, uri, err);
    if (!conn)
        return 1;
    QString xml, error;
    if (!conn->domainXml(args.first(), &xml, &error)) {
        err << "No domain named " << args.first() << " on " << uri << "\n";
        return 2;
    }
    DomainImport plan;
    if (!ReadDomainForImport(xml, &plan, &error)) {
        err << error << "\n";
        return 1;
    }
    // The plan gives the name before anything is downloaded, so a clash ends here with nothing to
    // undo.
    const QString clash = CheckVMFileFree(ctx, storeIndex, plan.name);
    if (!clash.isEmpty()) {
        err << clash << "\n";
        return 1;
    }
    QHash<QString, QString> sources;
    QStringList fetched; // files made here, removed again when the import fails
    auto undo = [&] {
        for (const QString &f : fetched)
            QFile::remove(f);
    };
    if (copy) {
        const QString folder = StoreFolder(ctx, storeIndex);
        for (const ImportedFile &f : plan.files) {
            if (!f.hardDisk)
                continue;
            const QString local = QDir(folder).filePath(f.path.section(QLatin1Char('/'), -1));
            // This also stops two disks whose paths differ but whose file names match: the second
            // finds the first one's copy, and undo removes that copy.
            if (QFileInfo::exists(local)) {
                err << local << " already exists.\n";
                undo();
                return 1;
            }
            if (!conn->downloadVolume(f.path, local, ProgressOn(err, f.path), &error)) {
                err << "\n" << error << "\n";
                undo();
                return 1;
            }
            fetched << local;
            sources.insert(f.key, local);
        }
    }
    DomainImport done;
    // sources is empty without --copy-disks; otherwise it maps the key of each copied disk to its
    // local file.
    if (!ImportDomain(ctx, xml, storeIndex, sources, &done, &error)) {
        err << error << "\n";
        undo();
        return 1;
    }
    for (const QString &l : done.losses)
        err << "note: " << l << "\n";
    out << done.vmPath << "\n";
    return 0;
}
