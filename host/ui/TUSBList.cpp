/*
 * Lists the host's USB devices and keeps the list current while the dialog is open. Showing the
 * dialog, toggling the check box and the source's changed signal lead to HIDEnumerate, which
 * rebuilds the list widget and m_scan together. A row number in the widget is therefore also the
 * index into the scan lists, both for showAccess and for a caller reading scan() after the dialog
 * closes.
 */
#include "host/ui/TUSBList.h"

#include "platform/UsbHostDevices.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TUSBList::TUSBList(UsbDeviceSource *source, QWidget *parent)
    : TDialogBase(QStringLiteral("USBList"), QStringLiteral("Detected USB Devices"), parent)
    , m_source(source)
{
    LB = new QListWidget(this);
    LB->setObjectName(QStringLiteral("LB"));
    LB->setMinimumSize(420, 220);
    body()->addWidget(LB);
    ShowAll = new QCheckBox(QStringLiteral("Show all USB devices"), this);
    ShowAll->setObjectName(QStringLiteral("ShowAll"));
    body()->addWidget(ShowAll);
    AccessNote = new QLabel(this);
    AccessNote->setObjectName(QStringLiteral("AccessNote"));
    AccessNote->setWordWrap(true);
    AccessNote->setStyleSheet(QStringLiteral("color: #a00000"));
    body()->addWidget(AccessNote);
    OkBtn = buttons()->button(QDialogButtonBox::Ok);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));

    connect(LB, &QListWidget::itemDoubleClicked, this, &TUSBList::LBDblClick);
    connect(LB, &QListWidget::currentRowChanged, this, &TUSBList::showAccess);
    connect(ShowAll, &QCheckBox::toggled, this, &TUSBList::HIDEnumerate);
    if (m_source)
        connect(m_source, &UsbDeviceSource::changed, this, &TUSBList::HIDDeviceChange);
    setFixedSize(sizeHint());
}

void TUSBList::showEvent(QShowEvent *event)
{
    HIDEnumerate();
    TDialogBase::showEvent(event);
}

void TUSBList::HIDDeviceChange()
{
    // Only while the dialog is open.
    if (isVisible())
        HIDEnumerate();
}

void TUSBList::HIDEnumerate()
{
    // Clearing the rows also drops the selection, so after a refresh the user has to pick the
    // device again.
    LB->clear();
    m_scan = BuildUsbScanList(m_source ? m_source->enumerate(ShowAll->isChecked())
                                       : QList<UsbHostDevice>());
    LB->addItems(m_scan.lines);
    // Called directly so that a note about a device from the old list goes away even if no row
    // change is signalled.
    showAccess();
}

void TUSBList::showAccess()
{
    const int i = LB->currentRow();
    // With no current row the problem text stays empty, which hides the note.
    const QString problem = i >= 0 ? UsbAccessProblem(m_scan.devNodes.value(i)) : QString();
    AccessNote->setText(problem);
    AccessNote->setVisible(!problem.isEmpty());
}

void TUSBList::LBDblClick()
{
    OkBtn->click();
}
