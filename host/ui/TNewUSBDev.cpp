/*
 * Builds a dialog of radio buttons whose ids in one button group equal the Item values, so callers
 * set and read the kind of device by enum.
 */
#include "host/ui/TNewUSBDev.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

TNewUSBDev::TNewUSBDev(QWidget *parent)
    : TDialogBase(QStringLiteral("NewUSBDev"), QStringLiteral("Add New USB Device"), parent)
{
    auto *group = new QGroupBox(QStringLiteral("Add new"), this);
    group->setObjectName(QStringLiteral("SelItem"));
    auto *v = new QVBoxLayout(group);
    SelItem = new QButtonGroup(this);
    // The loop index becomes the button id, so these texts must stand in the order of Item.
    const QStringList items{QStringLiteral("USB Device on Host Computer"),
                            QStringLiteral("New USB Hard Disk Image"),
                            QStringLiteral("Existing USB Hard Disk Image"),
                            QStringLiteral("USB Mouse"),
                            QStringLiteral("USB Keyboard"),
                            QStringLiteral("USB Tablet")};
    for (int i = 0; i < items.size(); ++i) {
        auto *r = new QRadioButton(items.at(i), group);
        r->setObjectName(QStringLiteral("SelItem%1").arg(i));
        SelItem->addButton(r, i);
        v->addWidget(r);
    }
    body()->addWidget(group);
    select(HostDevice);
    setFixedSize(sizeHint());
}

QRadioButton *TNewUSBDev::item(Item i) const
{
    // Null when no button has this id; select() then changes nothing.
    return qobject_cast<QRadioButton *>(SelItem->button(i));
}

int TNewUSBDev::selected() const
{
    // checkedId() is -1 when nothing is checked; the constructor's select() and the exclusive
    // group keep one button checked.
    return SelItem->checkedId();
}

void TNewUSBDev::select(Item i)
{
    if (QRadioButton *r = item(i))
        r->setChecked(true);
}
