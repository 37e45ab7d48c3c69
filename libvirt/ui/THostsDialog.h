#pragma once

#include "libvirt/HostList.h"
#include "platform/ui/TDialogBase.h"

class QListWidget;
class QPushButton;
struct AppContext;

// "libvirt Hosts": the hosts shown in the tree, each a name and a URI.
class THostsDialog : public TDialogBase
{
    Q_OBJECT
public:
    THostsDialog(AppContext &ctx, QWidget *parent = nullptr);

    QListWidget *HostList;
    QPushButton *AddHost;
    QPushButton *RemoveHost;

    // The list as edited; written to the settings on OK.
    QList<LibvirtHost> hosts() const { return m_hosts; }

public slots:
    void AddHostClick();
    void RemoveHostClick();
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refill();
    AppContext &m_ctx;
    QList<LibvirtHost> m_hosts;
};
