/*
 * Lets the user type a host device's name and ids, or fill all three fields from the scan dialog.
 * ScanHostClick runs that dialog through the prompter and, once it is accepted, copies the entry
 * of the chosen row.
 */
#include "host/ui/TUSBPhy.h"

#include "host/ui/TUSBList.h"
#include "platform/AppContext.h"
#include "platform/Prompter.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

TUSBPhy::TUSBPhy(AppContext &ctx, QWidget *parent)
    : TDialogBase(QStringLiteral("USBPhy"), QStringLiteral("Physical Device"), parent)
    , m_ctx(ctx)
{
    auto *group = new QGroupBox(QStringLiteral("Physical Device"), this);
    auto *grid = new QGridLayout(group);
    auto edit = [group](const QString &name) {
        auto *e = new QLineEdit(group);
        e->setObjectName(name);
        return e;
    };
    PName = edit(QStringLiteral("PName"));
    PName->setMinimumWidth(240);
    grid->addWidget(new QLabel(QStringLiteral("Product Name:"), group), 0, 0);
    grid->addWidget(PName, 0, 1);
    ScanHost = new QPushButton(QStringLiteral("Scan Host"), group);
    ScanHost->setObjectName(QStringLiteral("ScanHost"));
    // Keeps Enter in one of the edit fields from pressing Scan Host, which a dialog's push buttons
    // otherwise do by default.
    ScanHost->setAutoDefault(false);
    grid->addWidget(ScanHost, 0, 2);
    VenID = edit(QStringLiteral("VenID"));
    grid->addWidget(new QLabel(QStringLiteral("Vendor ID:"), group), 1, 0);
    grid->addWidget(VenID, 1, 1);
    ProdID = edit(QStringLiteral("ProdID"));
    grid->addWidget(new QLabel(QStringLiteral("Product ID"), group), 2, 0);
    grid->addWidget(ProdID, 2, 1);
    body()->addWidget(group);
    connect(ScanHost, &QPushButton::clicked, this, &TUSBPhy::ScanHostClick);
    setFixedSize(sizeHint());
}

void TUSBPhy::ScanHostClick()
{
    if (!m_list || m_ctx.prompter->execDialog(m_list) != QDialog::Accepted)
        return;
    const int i = m_list->LB->currentRow();
    const UsbScanList &s = m_list->scan();
    // OK can be pressed with no row chosen, which gives -1. Only names is checked for length, so
    // the id lists must stay as long as it is. On each early return the typed fields keep their
    // text.
    if (i < 0 || i >= s.names.size())
        return;
    PName->setText(s.names.at(i));
    VenID->setText(s.vendorIds.at(i));
    ProdID->setText(s.productIds.at(i));
}
