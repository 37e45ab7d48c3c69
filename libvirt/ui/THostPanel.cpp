/*
 * Shows libvirt hosts and their domains in a tree and carries out the commands on a domain, as
 * well as moving machines to and from a host. reload() pairs each host row with a HostSession,
 * whose signals feed the model, so a host's row number also serves as its index in m_sessions.
 * Commands read the current tree row, ask the user through the prompter, then hand
 * HostSession::run two lambdas: the first works with the connection on the session's thread, the
 * second receives success or error text and may touch widgets. Import and send chain such runs,
 * and the results travel between the lambdas in shared pointers.
 */
#include "libvirt/ui/THostPanel.h"

#include "libvirt/DomainExport.h"
#include "libvirt/DomainImport.h"
#include "libvirt/HostControl.h"
#include "libvirt/HostList.h"
#include "libvirt/HostSession.h"
#include "libvirt/HostsModel.h"
#include "libvirt/LibvirtLoader.h"
#include "creation/NewVMWizard.h"
#include "platform/AppContext.h"
#include "platform/Prompter.h"
#include "vmdef/VMFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QSplitter>
#include <QStandardPaths>
#include <QTreeView>
#include <QVBoxLayout>

#include <memory>

THostPanel::THostPanel(AppContext &ctx, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_model(new HostsModel(this))
{
    setObjectName(QStringLiteral("HostPanel"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    HTV = new QTreeView(this);
    HTV->setObjectName(QStringLiteral("HTV"));
    HTV->setModel(m_model);
    HTV->setHeaderHidden(true);
    // Lets the view assume one height for all rows instead of measuring them separately.
    HTV->setUniformRowHeights(true);
    HTV->setEditTriggers(QAbstractItemView::NoEditTriggers);
    HTV->setContextMenuPolicy(Qt::CustomContextMenu);
    lay->addWidget(HTV);
    connect(HTV, &QWidget::customContextMenuRequested, this, &THostPanel::contextMenu);
    // Opens a host's node when domains are inserted below it. Only a parent that has no parent of
    // its own passes the test, so rows inserted deeper down don't trigger an expand.
    connect(m_model, &QAbstractItemModel::rowsInserted, HTV, [this](const QModelIndex &parent) {
        if (!parent.parent().isValid())
            HTV->expand(parent);
    });

    DomainMenu = new QMenu(this);
    DomainMenu->setObjectName(QStringLiteral("DomainMenu"));
    // One entry per plain power command. They differ only in the DomainAction passed on, so a new
    // one needs a line here and a rule for its name in contextMenu().
    const struct
    {
        const char *name, *text;
        DomainAction action;
    } actions[] = {{"DomainStart", "&Start", DomainAction::Start},
                   {"DomainShutdown", "Shut &Down", DomainAction::Shutdown},
                   {"DomainForceOff", "&Force Off", DomainAction::Destroy},
                   {"DomainPause", "&Pause", DomainAction::Suspend},
                   {"DomainResume", "&Resume", DomainAction::Resume},
                   {"DomainReset", "Rese&t", DomainAction::Reset}};
    for (const auto &a : actions) {
        QAction *act = DomainMenu->addAction(QString::fromUtf8(a.text));
        // contextMenu() finds the actions by these object names to enable or disable them; a name
        // changed here must be changed there too.
        act->setObjectName(QLatin1String(a.name));
        // Copied out of the table because the lambda outlives it: actions is a local array that is
        // gone when the constructor returns.
        const DomainAction what = a.action;
        connect(act, &QAction::triggered, this, [this, what] { controlSelected(what); });
    }
    DomainMenu->addSeparator();
    QAction *console = DomainMenu->addAction(QStringLiteral("Open &Console"));
    console->setObjectName(QStringLiteral("DomainConsole"));
    connect(console, &QAction::triggered, this, &THostPanel::consoleSelected);
    QAction *import = DomainMenu->addAction(QStringLiteral("&Import from libvirt…"));
    import->setObjectName(QStringLiteral("DomainImport"));
    connect(import, &QAction::triggered, this, &THostPanel::importSelected);
    DomainMenu->addSeparator();
    QAction *del = DomainMenu->addAction(QStringLiteral("De&lete"));
    del->setObjectName(QStringLiteral("DomainDelete"));
    connect(del, &QAction::triggered, this, &THostPanel::deleteSelected);
}

// Defined here, where HostSession is a complete type. The header only declares that class, and the
// unique_ptrs in m_sessions need its full definition to destroy it.
THostPanel::~THostPanel() = default;

// Shows text with a single Ok button. The default for error is true, so a plain notice has to pass
// false explicitly.
void THostPanel::tell(const QString &text, bool error)
{
    m_ctx.prompter->message(error ? MsgType::Error : MsgType::Information, text, MsgButtons::Ok);
}

// Rebuilds everything from the stored host list. With no hosts it hides the panel and returns
// before the backend is loaded.
void THostPanel::reload()
{
    // The old sessions' handlers hold row numbers of the previous list, so the sessions go before
    // the model receives the new hosts.
    m_sessions.clear();
    const QList<LibvirtHost> hosts = ReadLibvirtHosts(m_ctx);
    m_model->setHosts(hosts);
    setVisible(!hosts.isEmpty());
    if (hosts.isEmpty())
        return;
    QString error;
    // Loaded once and shared by all sessions. The error text is kept because the loop shows it on
    // every host row if loading failed.
    LibvirtBackend *backend = LoadLibvirtBackend(m_ctx, &error);
    for (int row = 0; row < hosts.size(); ++row) {
        // The backend is the same for all rows, so m_sessions ends up either empty or with one
        // session per host in row order. That is what makes m_sessions.at(host) valid elsewhere;
        // skipping a single host here would shift the indexes of those after it.
        if (!backend) {
            m_model->setHostMessage(row, error);
            continue;
        }
        auto session = std::make_unique<HostSession>(backend, hosts.at(row));
        HostSession *s = session.get();
        // The handlers are connected before open(), so nothing the session reports while opening
        // is missed. With m_model as context object, a signal emitted on another thread is handled
        // on the model's thread.
        connect(s, &HostSession::listed, m_model,
                [this, row](const QList<DomainInfo> &d) { m_model->setDomains(row, d); });
        connect(s, &HostSession::failed, m_model,
                [this, row](const QString &m) { m_model->setHostMessage(row, m); });
        // A closed connection also empties the domain list, so the host doesn't go on showing
        // machines whose state is no longer followed.
        connect(s, &HostSession::closed, m_model, [this, row](const QString &m) {
            m_model->setDomains(row, {});
            m_model->setHostMessage(row, m);
        });
        connect(s, &HostSession::domainChanged, m_model,
                [this, row](const DomainEvent &e) { m_model->applyEvent(row, e); });
        s->open();
        m_sessions.push_back(std::move(session));
    }
}

// Gives the host row and domain name of the current tree row. A host node has no parent and is
// refused.
bool THostPanel::selectedDomain(int *host, QString *name) const
{
    const QModelIndex i = HTV->currentIndex();
    if (!i.isValid() || !i.parent().isValid())
        return false;
    *host = i.data(HostsModel::HostRole).toInt();
    *name = i.data(HostsModel::DomainRole).toString();
    // The range check matters when the backend failed to load: the model then still has host rows,
    // but m_sessions is empty and the callers index it without a further test.
    return *host >= 0 && *host < int(m_sessions.size());
}

void THostPanel::contextMenu(const QPoint &pos)
{
    const QModelIndex i = HTV->indexAt(pos);
    if (!i.isValid() || !i.parent().isValid())
        return;
    // The menu's commands go by the current row through selectedDomain(), so the row under the
    // pointer must become current first. Otherwise they would act on whichever domain was selected
    // before.
    HTV->setCurrentIndex(i);
    const auto state = DomainState(i.data(HostsModel::StateRole).toInt());
    const bool on = state == DomainState::Running, paused = state == DomainState::Paused;
    // Running allows pause, paused allows resume, and both allow shutdown, force off, reset and
    // console. Start and delete need a domain that is neither. The import action and the
    // separators match no name and keep their state, so import is offered for any domain.
    for (QAction *a : DomainMenu->actions()) {
        const QString n = a->objectName();
        if (n == QLatin1String("DomainStart"))
            a->setEnabled(!on && !paused);
        else if (n == QLatin1String("DomainPause"))
            a->setEnabled(on);
        else if (n == QLatin1String("DomainResume"))
            a->setEnabled(paused);
        else if (n == QLatin1String("DomainShutdown") || n == QLatin1String("DomainForceOff") ||
                 n == QLatin1String("DomainReset") || n == QLatin1String("DomainConsole"))
            a->setEnabled(on || paused);
        else if (n == QLatin1String("DomainDelete"))
            a->setEnabled(!on && !paused);
    }
    // The position is in viewport coordinates, so it is the viewport, not the tree widget, that
    // maps it to the screen.
    DomainMenu->popup(HTV->viewport()->mapToGlobal(pos));
}

void THostPanel::controlSelected(DomainAction action)
{
    int host = -1;
    QString name;
    // The order of the two tests counts: selectedDomain() fills in name, which the confirmation
    // then uses.
    if (!selectedDomain(&host, &name) || !ConfirmControl(name, action, *m_ctx.prompter))
        return;
    // The lambdas run after this method has returned, so they capture name and action by value.
    // Success shows no message; changes of state reach the tree through the session's
    // domainChanged signal.
    m_sessions.at(size_t(host))
        ->run(
            [name, action](LibvirtConnection &c, QString *e) { return c.control(name, action, e); },
            [this, name](bool ok, const QString &e) {
                if (!ok)
                    tell(QStringLiteral("%1: %2").arg(name, e));
            });
}

void THostPanel::deleteSelected()
{
    int host = -1;
    QString name;
    if (!selectedDomain(&host, &name))
        return;
    const int at = m_model->findDomain(host, name);
    bool storage = false;
    // The confirmation is given the domain's state from the model and writes the user's choice
    // about storage into the flag, which undefine() then receives.
    if (!ConfirmDelete(name, m_model->domain(host, at).state, *m_ctx.prompter, &storage))
        return;
    m_sessions.at(size_t(host))
        ->run(
            [name, storage](LibvirtConnection &c, QString *e) {
                QStringList removed;
                return c.undefine(name, storage, &removed, e);
            },
            [this](bool ok, const QString &e) {
                if (!ok)
                    tell(e);
            });
}

void THostPanel::consoleSelected()
{
    int host = -1;
    QString name;
    if (!selectedDomain(&host, &name))
        return;
    const QString uri = m_model->host(host).uri;
    // Shared by both routes below. It captures uri and name by value because on the second route
    // it runs only after the session has answered. An error from the viewer choice is shown
    // instead of starting a program.
    auto open = [this, uri, name](const QString &liveXml) {
        const ConsoleViewer v = ConsoleViewerFor(uri, name, liveXml, [](const QString &program) {
            return QStandardPaths::findExecutable(program);
        });
        if (!v.error.isEmpty())
            tell(v.error);
        else if (!QProcess::startDetached(v.program, v.arguments))
            tell(QStringLiteral("%1 could not be started.").arg(v.program));
    };
    // virt-viewer finds the display itself; remote-viewer needs its address.
    if (!QStandardPaths::findExecutable(QStringLiteral("virt-viewer")).isEmpty()) {
        open(QString());
        return;
    }
    // The first lambda fills this string and the second reads it, both after this method has
    // returned, so a local QString would be gone by then.
    auto xml = std::make_shared<QString>();
    m_sessions.at(size_t(host))
        ->run([name, xml](LibvirtConnection &c,
                          QString *e) { return c.liveDomainXml(name, xml.get(), e); },
              [this, xml, open](bool ok, const QString &e) {
                  if (ok)
                      open(*xml);
                  else
                      tell(e);
              });
}

// Works in two session runs: the first fetches the domain's XML, its completion checks the plan
// and lists the copies, the second downloads them, and its completion creates the machine. Checks
// that can refuse the import come before the download, so a refusal leaves no files behind.
void THostPanel::importSelected()
{
    int host = -1;
    QString name;
    if (!selectedDomain(&host, &name) || m_ctx.storeNames.isEmpty())
        return;
    Prompter &p = *m_ctx.prompter;
    QString store = m_ctx.storeNames.first();
    // A single store is used without asking. With several, the first is the suggested answer.
    if (m_ctx.storeNames.size() > 1 &&
        !p.inputBox(QStringLiteral("Import from libvirt"),
                    QStringLiteral("VM store to import %1 into (%2):")
                        .arg(name, m_ctx.storeNames.join(QStringLiteral(", "))),
                    &store))
        return;
    // The prompt takes free text, so the answer may name no store; it must match a name exactly,
    // including case.
    const int storeIndex = m_ctx.storeNames.indexOf(store);
    if (storeIndex < 0) {
        tell(QStringLiteral("No VM store named %1").arg(store));
        return;
    }
    const bool copy = p.message(MsgType::Confirmation,
                                QStringLiteral("Copy the domain's disks into the VM store? (No: "
                                               "the machine uses them where they are.)"),
                                MsgButtons::YesNo) == MsgAnswer::Yes;
    HostSession *session = m_sessions.at(size_t(host)).get();
    auto xml = std::make_shared<QString>();
    session->run(
        [name, xml](LibvirtConnection &c, QString *e) { return c.domainXml(name, xml.get(), e); },
        [this, session, xml, storeIndex, copy, host](bool ok, const QString &e) {
            if (!ok) {
                tell(e);
                return;
            }
            DomainImport plan;
            QString error;
            if (!ReadDomainForImport(*xml, &plan, &error)) {
                tell(error);
                return;
            }
            // An empty string means the name is free. It is checked before any copying because
            // disk downloads can take long.
            error = CheckVMFileFree(m_ctx, storeIndex, plan.name);
            if (!error.isEmpty()) {
                tell(error);
                return;
            }
            const QString folder = StoreFolder(m_ctx, storeIndex);
            // Maps a file's key in the domain to its new local path, for ImportDomain. It stays
            // empty when nothing is copied.
            auto sources = std::make_shared<QHash<QString, QString>>();
            QList<QPair<QString, QString>> copies; // host path, local file
            if (copy)
                for (const ImportedFile &f : plan.files)
                    if (f.hardDisk) {
                        // Keeps only the last part of the host path: "/data/images/web.qcow2"
                        // becomes "web.qcow2" in the store folder.
                        const QString local =
                            QDir(folder).filePath(f.path.section(QLatin1Char('/'), -1));
                        // An existing file is never overwritten. This also lets the failure paths
                        // below remove the copied files without touching one that was there
                        // before. Nothing has been downloaded yet, so returning here needs no
                        // cleanup.
                        if (QFileInfo::exists(local)) {
                            tell(local + QStringLiteral(" already exists."));
                            return;
                        }
                        copies << qMakePair(f.path, local);
                        sources->insert(f.key, local);
                    }
            QPointer<HostsModel> model(m_model);
            // This run also happens with an empty copies list; the loop then does nothing and the
            // import follows directly.
            session->run(
                [copies, model, host](LibvirtConnection &c, QString *e) {
                    QStringList done;
                    for (const auto &cp : copies) {
                        auto progress = [model, host, cp](qint64 d, qint64 t) {
                            // Progress arrives on the session's thread, so the update is posted to
                            // the model's thread. The QPointer is tested when the posted call
                            // runs, since the model may be gone by then.
                            QMetaObject::invokeMethod(model.data(), [model, host, cp, d, t] {
                                if (model)
                                    model->setHostMessage(host,
                                                          QStringLiteral("copying %1: %2%")
                                                              .arg(cp.first)
                                                              .arg(t > 0 ? d * 100 / t : 100));
                            });
                            return true;
                        };
                        if (!c.downloadVolume(cp.first, cp.second, progress, e)) {
                            // Removes the files completed before the failure, so a failed import
                            // doesn't leave half a set of disks in the store.
                            for (const QString &f : done)
                                QFile::remove(f);
                            return false;
                        }
                        done << cp.second;
                    }
                    return true;
                },
                [this, xml, storeIndex, sources, copies, host](bool ok, const QString &e) {
                    // Replaces the last progress text, whether the copying succeeded or failed.
                    m_model->setHostMessage(host, QString());
                    if (!ok) {
                        tell(e);
                        return;
                    }
                    DomainImport done;
                    QString error;
                    if (!ImportDomain(m_ctx, *xml, storeIndex, *sources, &done, &error)) {
                        // Only files downloaded by this import are listed in copies. If the user
                        // chose to use the disks where they are, the list is empty and nothing is
                        // removed.
                        for (const auto &cp : copies)
                            QFile::remove(cp.second);
                        tell(error);
                        return;
                    }
                    if (!done.losses.isEmpty())
                        tell(QStringLiteral("%1 was imported. Without an equivalent "
                                            "here:\n%2")
                                 .arg(done.name, done.losses.join(QLatin1Char('\n'))),
                             false);
                    emit machineImported(done.vmPath);
                });
        });
}

// Checks the machine and settles the questions, then leaves the transfer to sendTo(). When disks
// are to be copied, the host's pool is examined in a session run first.
void THostPanel::sendMachine(const QString &vmPath)
{
    if (!IsVmPath(vmPath)) {
        tell(QStringLiteral("Please select a virtual machine to send"));
        return;
    }
    if (m_sessions.empty()) {
        tell(QStringLiteral("Add a host in Options, libvirt Hosts… first."));
        return;
    }
    Prompter &p = *m_ctx.prompter;
    int host = 0;
    // A lone host is taken as row 0 without asking. The index found in names below is a host row,
    // because names is filled in row order.
    if (m_sessions.size() > 1) {
        QStringList names;
        for (int i = 0; i < m_model->hostCount(); ++i)
            names << m_model->host(i).name;
        QString chosen = names.first();
        if (!p.inputBox(QStringLiteral("Send to libvirt Host"),
                        QStringLiteral("Host (%1):").arg(names.join(QStringLiteral(", "))),
                        &chosen))
            return;
        host = names.indexOf(chosen);
        if (host < 0) {
            tell(QStringLiteral("No host named %1").arg(chosen));
            return;
        }
    }
    DomainExportOptions opt;
    DomainExport plan;
    QString error;
    // A trial export: it reports problems before the host is touched and yields the list of files
    // to offer for copying. Its XML isn't used, as sendTo() exports again once the paths on the
    // host are known.
    if (!ExportDomain(m_ctx, vmPath, opt, &plan, &error)) {
        tell(error);
        return;
    }
    const bool copy =
        !plan.files.isEmpty() &&
        p.message(MsgType::Confirmation,
                  QStringLiteral("Copy the machine's disks into the host's storage pool "
                                 "\"default\"? (No: the host uses them at their paths here.)"),
                  MsgButtons::YesNo) == MsgAnswer::Yes;
    if (!copy) {
        // Without files nothing is uploaded, so the domain refers to the disks by their present
        // paths and no pool is needed.
        sendTo(host, vmPath, {}, false);
        return;
    }
    // The pool is looked at on the session's thread; only the notice is shown here.
    auto check = std::make_shared<PoolCheck>(PoolCheck::Failed);
    const QString uri = m_model->host(host).uri;
    const QList<ExportedFile> files = plan.files;
    m_sessions.at(size_t(host))
        ->run(
            [check](LibvirtConnection &c, QString *e) {
                *check = CheckPool(c, QStringLiteral("default"), e);
                // A pool that has yet to be made counts as success here; the completion tells the
                // two cases apart through check.
                return *check != PoolCheck::Failed;
            },
            [this, check, uri, host, vmPath, files](bool ok, const QString &e) {
                if (!ok) {
                    tell(e);
                    return;
                }
                if (*check == PoolCheck::MakeDefault)
                    tell(DefaultPoolNotice(uri), false);
                sendTo(host, vmPath, files, *check == PoolCheck::MakeDefault);
            });
}

void THostPanel::sendTo(int host, const QString &vmPath, const QList<ExportedFile> &files,
                        bool makePool)
{
    HostSession *session = m_sessions.at(size_t(host)).get();
    const QString vmName = VMNameOfPath(vmPath);
    QPointer<HostsModel> model(m_model);
    // Filled on the session's thread and read in the completion: the host's capabilities, and for
    // each uploaded file its key with the path it got on the host.
    auto caps = std::make_shared<QString>();
    auto hostPaths = std::make_shared<QHash<QString, QString>>();
    session->run(
        [caps, files, hostPaths, vmName, model, host, makePool](LibvirtConnection &c, QString *e) {
            if (makePool && !CreateDefaultPool(c, e))
                return false;
            // Fetched before the uploads, so a failure here leaves no volumes to delete.
            if (!c.capabilities(caps.get(), e))
                return false;
            for (const ExportedFile &f : files) {
                QString hostPath;
                auto progress = [model, host, f](qint64 d, qint64 t) {
                    QMetaObject::invokeMethod(model.data(), [model, host, f, d, t] {
                        if (model)
                            model->setHostMessage(host, QStringLiteral("copying %1: %2%")
                                                            .arg(f.path)
                                                            .arg(t > 0 ? d * 100 / t : 100));
                    });
                    return true;
                };
                if (!c.uploadVolume(QStringLiteral("default"),
                                    vmName + QLatin1Char('-') +
                                        f.path.section(QLatin1Char('/'), -1),
                                    f.format, f.path, progress, &hostPath, e)) {
                    // Cleanup errors go into a separate string, so e still holds the reason the
                    // upload failed.
                    QString ignored;
                    for (const QString &v : *hostPaths)
                        c.deleteVolume(v, &ignored);
                    return false;
                }
                hostPaths->insert(f.key, hostPath);
            }
            return true;
        },
        [this, session, caps, hostPaths, vmName, vmPath, host](bool ok, const QString &e) {
            m_model->setHostMessage(host, QString());
            if (!ok) {
                tell(e);
                return;
            }
            // The machine's file is read again here, on the window's thread.
            DomainExportOptions opt;
            // Makes the exported XML point to the uploaded volumes. With no uploads the map is
            // empty.
            opt.sources = *hostPaths;
            opt.includeSecrets = true; // defined directly, never shown
            opt.domainType = DomainTypeFor(
                *caps,
                LibvirtArch(
                    ReadVMKey(vmPath, QStringLiteral("General"), QStringLiteral("Arc")),
                    ReadVMKey(vmPath, QStringLiteral("Hardware"), QStringLiteral("CPUArc"))));
            DomainExport result;
            QString error;
            // An empty type means no match for this architecture. The error set here makes the
            // next condition skip the export and report it.
            if (opt.domainType.isEmpty())
                error = QStringLiteral("The host cannot run machines of this architecture.");
            if (!error.isEmpty() || !ExportDomain(m_ctx, vmPath, opt, &result, &error)) {
                tell(error);
                return;
            }
            const QString xml = result.xml;
            const QStringList warnings = result.warnings;
            // The same map under another name, not a second copy. It serves the cleanup if
            // defining fails and later tells whether disks were copied.
            auto copied = hostPaths;
            session->run(
                [xml, copied](LibvirtConnection &c, QString *e) {
                    QString name;
                    if (c.defineXml(xml, &name, e))
                        return true;
                    QString ignored;
                    for (const QString &v : *copied)
                        c.deleteVolume(v, &ignored);
                    return false;
                },
                [this, warnings, vmName, vmPath, host, copied](bool ok, const QString &e) {
                    if (!ok) {
                        tell(e);
                        return;
                    }
                    if (!warnings.isEmpty())
                        tell(QStringLiteral("%1 was sent. Without a domain equivalent:\n%2")
                                 .arg(vmName, warnings.join(QLatin1Char('\n'))),
                             false);
                    // Reached only after the host has accepted the definition, so the local
                    // machine isn't offered for removal after a failed send. The last argument
                    // says whether the host has its own copies of the disks.
                    const DeleteOutcome r = OfferToRemoveSentMachine(
                        m_ctx, vmPath, m_model->host(host).name, !copied->isEmpty());
                    if (r == DeleteOutcome::Deleted || r == DeleteOutcome::FileKept)
                        emit localMachineRemoved(vmPath);
                });
        });
}

// Replaces the tree's place in the splitter with a vertical column holding the tree above the
// panel. With the tree at index 0, the column goes in at 0 and pushes the tree to 1; adding the
// tree to the column then takes it out of the outer splitter, so the other panes keep their
// indexes.
void AttachHostPanel(QSplitter *splitter, QWidget *catalogueTree, THostPanel *panel)
{
    const int at = splitter->indexOf(catalogueTree);
    auto *column = new QSplitter(Qt::Vertical);
    column->setObjectName(QStringLiteral("TreeColumn"));
    column->setChildrenCollapsible(false);
    splitter->insertWidget(at, column);
    column->addWidget(catalogueTree);
    column->addWidget(panel);
    // Stretch factors apply to widgets already in the splitter, so they follow the two addWidget
    // calls. Extra height is shared 3 to 1 in favour of the tree.
    column->setStretchFactor(0, 3);
    column->setStretchFactor(1, 1);
}
