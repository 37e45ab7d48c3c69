#pragma once

#include "libvirt/DomainExport.h"
#include "libvirt/LibvirtApi.h"

#include <QWidget>

#include <memory>
#include <vector>

class HostSession;
class HostsModel;
class QMenu;
class QSplitter;
class QTreeView;
struct AppContext;

// The libvirt hosts below the VM catalogue: one node per host with its
// domains, their commands in a context menu, and sending and importing
// machines. Made only when hosts are configured, so a window without hosts
// never loads libvirt.
class THostPanel : public QWidget
{
    Q_OBJECT
public:
    THostPanel(AppContext &ctx, QWidget *parent = nullptr);
    ~THostPanel() override;

    QTreeView *HTV;
    QMenu *DomainMenu;
    HostsModel *model() const { return m_model; }

    // Reads the host list and connects to each host in the background.
    void reload();

    // The selected domain's host row and name; false when none is selected.
    bool selectedDomain(int *host, QString *name) const;
    void controlSelected(DomainAction action);
    void deleteSelected();
    void consoleSelected();
    void importSelected();
    // Sends the machine whose definition file is vmPath (asks for the host
    // and the copy).
    void sendMachine(const QString &vmPath);

signals:
    // A machine was imported into a store: the catalogue should show it.
    void machineImported(const QString &vmPath);
    // A sent machine was removed here: the catalogue should drop it.
    void localMachineRemoved(const QString &vmPath);

private:
    void contextMenu(const QPoint &pos);
    // Copies files into the host's default pool (made first with makePool),
    // defines the machine and offers to remove it here.
    void sendTo(int host, const QString &vmPath, const QList<ExportedFile> &files, bool makePool);
    void tell(const QString &text, bool error = true);
    AppContext &m_ctx;
    HostsModel *m_model;
    std::vector<std::unique_ptr<HostSession>> m_sessions;
};

// Puts panel under the catalogue tree in its splitter's first pane.
void AttachHostPanel(QSplitter *splitter, QWidget *catalogueTree, THostPanel *panel);
