/*
 * Lets the user edit the list of libvirt hosts. The dialog works on its own copy, m_hosts, which
 * is read from the settings when it is shown, changed by the add and remove buttons, and written
 * back only on accept. After a change refill() rebuilds the visible list, keeping its rows in the
 * same order as m_hosts.
 */
#include "libvirt/ui/THostsDialog.h"

#include "platform/AppContext.h"
#include "platform/Prompter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

THostsDialog::THostsDialog(AppContext &ctx, QWidget *parent)
    : TDialogBase(QStringLiteral("THostsDialog"), QStringLiteral("libvirt Hosts"), parent)
    , m_ctx(ctx)
{
    auto *label = new QLabel(QStringLiteral("Hosts whose libvirt machines the tree shows. libvirt "
                                            "signs in on its own (SSH keys, polkit, SASL); no "
                                            "password is kept here."),
                             this);
    label->setWordWrap(true);
    body()->addWidget(label);
    auto *row = new QHBoxLayout;
    HostList = new QListWidget(this);
    HostList->setObjectName(QStringLiteral("HostList"));
    HostList->setMinimumSize(420, 160);
    row->addWidget(HostList);
    auto *side = new QVBoxLayout;
    AddHost = new QPushButton(QStringLiteral("&Add…"), this);
    AddHost->setObjectName(QStringLiteral("AddHost"));
    RemoveHost = new QPushButton(QStringLiteral("&Remove"), this);
    RemoveHost->setObjectName(QStringLiteral("RemoveHost"));
    side->addWidget(AddHost);
    side->addWidget(RemoveHost);
    side->addStretch();
    row->addLayout(side);
    body()->addLayout(row);
    connect(AddHost, &QPushButton::clicked, this, &THostsDialog::AddHostClick);
    connect(RemoveHost, &QPushButton::clicked, this, &THostsDialog::RemoveHostClick);
}

void THostsDialog::showEvent(QShowEvent *event)
{
    m_hosts = ReadLibvirtHosts(m_ctx);
    refill();
    TDialogBase::showEvent(event);
}

void THostsDialog::refill()
{
    // Rebuilding from scratch keeps row n equal to m_hosts[n], which RemoveHostClick() relies on.
    HostList->clear();
    for (const LibvirtHost &h : m_hosts)
        HostList->addItem(QStringLiteral("%1 — %2").arg(h.name, h.uri));
}

void THostsDialog::AddHostClick()
{
    // A local daemon that answers is offered first.
    QString uri;
    QString name;
    const QList<LibvirtHost> local =
        ReachableLocalHosts(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
    for (const LibvirtHost &h : local)
        if (CheckHostUri(h.uri, m_hosts).isEmpty()) {
            uri = h.uri;
            name = h.name;
            break;
        }
    Prompter &p = *m_ctx.prompter;
    if (!p.inputBox(QStringLiteral("libvirt Host"),
                    QStringLiteral("Connection URI (qemu:///system, qemu:///session, "
                                   "qemu+ssh://user@host/system):"),
                    &uri))
        return;
    // Trimmed before the check, so the text checked is exactly the text stored.
    uri = uri.trimmed();
    const QString bad = CheckHostUri(uri, m_hosts);
    if (!bad.isEmpty()) {
        p.message(MsgType::Error, bad, MsgButtons::Ok);
        return;
    }
    if (name.isEmpty() || !local.contains(LibvirtHost{name, uri}))
        name = uri;
    if (!p.inputBox(QStringLiteral("libvirt Host"), QStringLiteral("Name shown in the tree:"),
                    &name))
        return;
    // A blank name falls back to the URI, so no entry is stored without a name.
    m_hosts << LibvirtHost{name.trimmed().isEmpty() ? uri : name.trimmed(), uri};
    refill();
}

void THostsDialog::RemoveHostClick()
{
    const int row = HostList->currentRow();
    // The current row is -1 when nothing is selected.
    if (row < 0 || row >= m_hosts.size())
        return;
    m_hosts.removeAt(row);
    refill();
}

// If writing fails, the dialog stays open with the edited list intact, so the user can try again
// or cancel.
void THostsDialog::accept()
{
    QString error;
    if (!WriteLibvirtHosts(m_ctx, m_hosts, &error)) {
        m_ctx.prompter->message(MsgType::Error, error, MsgButtons::Ok);
        return;
    }
    TDialogBase::accept();
}
