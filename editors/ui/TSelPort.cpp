/*
 * Edits where one serial port goes: console, host port, file or TCP/IP address. load fills every
 * panel from the settings, whichever type is stored, and port reads them all back, so values of
 * the other types survive a change of type. The checked radio button's id is the type, and
 * PTypeClick shows the panel that belongs to it. setType is the way to change the type from code,
 * because it also updates the panels.
 */
#include "editors/ui/TSelPort.h"

#include "platform/Prompter.h"
#include "platform/ui/DialogParts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// Hands back the same pointer, so a widget can be named where it is created.
template <typename W> W *named(W *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

} // namespace

TSelPort::TSelPort(Prompter *prompter, QWidget *parent)
    : TDialogBase(QStringLiteral("SelPort"), QStringLiteral("Select Port"), parent)
    , m_prompter(prompter)
{
    auto *devices = named(new QGroupBox(QStringLiteral("Devices"), this), "GroupBox1");
    auto *dl = new QHBoxLayout(devices);
    PType = named(new QGroupBox(QStringLiteral("Type"), devices), "PType");
    auto *tl = new QVBoxLayout(PType);
    PTypeButtons = new QButtonGroup(this);
    const char *const types[] = {"Console", "Physical Port", "File", "TCP/IP Port"};
    // Ids follow the array order and are the stored type; PTypeClick tests the same numbers, so a
    // reordered array needs matching changes there.
    for (int i = 0; i < 4; ++i) {
        auto *r = new QRadioButton(QLatin1String(types[i]), PType);
        r->setObjectName(QStringLiteral("PType%1").arg(i));
        PTypeButtons->addButton(r, i);
        tl->addWidget(r);
    }
    tl->addStretch(1);
    dl->addWidget(PType);

    auto *panels = new QVBoxLayout;
    Phy = named(new QWidget(devices), "Phy");
    auto *pl = new QFormLayout(Phy);
    Port = named(new QComboBox(Phy), "Port");
    Port->setMinimumContentsLength(16);
    pl->addRow(QStringLiteral("Select Port"), Port);

    Filename = named(new QWidget(devices), "Filename");
    auto *fl = new QFormLayout(Filename);
    QPath = named(new QLineEdit(Filename), "QPath");
    QPath->setMinimumWidth(240);
    Browse = named(new QPushButton(QStringLiteral(".."), Filename), "Browse");
    // Keeps Enter in a text field from opening the file picker.
    Browse->setAutoDefault(false);
    auto *frow = new QHBoxLayout;
    frow->addWidget(QPath, 1);
    frow->addWidget(Browse);
    fl->addRow(QStringLiteral("Filename:"), frow);

    TcpPanel = named(new QWidget(devices), "TcpPanel");
    auto *cl = new QFormLayout(TcpPanel);
    IP = named(new QLineEdit(TcpPanel), "IP");
    // Each octet may run from 0 to 255: "250" fits the first alternative, while "260" fits none
    // and can't be entered.
    IP->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^((25[0-5]|2[0-4]\\d|1?\\d?\\d)(\\.(?!$)|$)){0,4}$")),
        IP));
    GetPort = named(new QLineEdit(TcpPanel), "GetPort");
    GetPort->setValidator(new QIntValidator(0, 65535, GetPort));
    Listen = named(new QCheckBox(QStringLiteral("Listen on port"), TcpPanel), "Listen");
    Wait = named(new QCheckBox(QStringLiteral("Wait for connection"), TcpPanel), "Wait");
    cl->addRow(new QLabel(QStringLiteral("Redirect to the following IP address:"), TcpPanel));
    cl->addRow(IP);
    cl->addRow(QStringLiteral("TCP Port:"), GetPort);
    cl->addRow(Listen);
    cl->addRow(Wait);

    panels->addWidget(Phy);
    panels->addWidget(Filename);
    panels->addWidget(TcpPanel);
    panels->addStretch(1);
    dl->addLayout(panels, 1);
    body()->addWidget(devices);
    setMinimumSize(520, 260);

    // idClicked comes from user clicks only; checking a button from code doesn't send it.
    connect(PTypeButtons, &QButtonGroup::idClicked, this, &TSelPort::PTypeClick);
    connect(Browse, &QPushButton::clicked, this, &TSelPort::BrowseClick);
    // Nothing is checked at this point, so all three panels start hidden.
    PTypeClick();
}

void TSelPort::setType(int type)
{
    CheckButtonOrNone(PTypeButtons, type);
    PTypeClick();
}

void TSelPort::PTypeClick()
{
    // Console (0) has no panel of its own, and -1, for no checked button, hides the panels too.
    const int type = PTypeButtons->checkedId();
    Phy->setVisible(type == 1);
    Filename->setVisible(type == 2);
    TcpPanel->setVisible(type == 3);
}

void TSelPort::BrowseClick()
{
    // saveFile gets the present path and may replace it; the field is left as it was when it
    // returns false.
    QString file = QPath->text();
    if (m_prompter->saveFile(QStringLiteral("Serial Port Output File"),
                             QStringLiteral("All Files|*"), QString(), &file))
        QPath->setText(file);
}

void TSelPort::load(const QStringList &hostPorts, const SerialPortSettings &port)
{
    setType(port.type);
    // The dialog can be loaded again, so the ports of an earlier load are removed first.
    Port->clear();
    Port->addItems(hostPorts);
    // A stored port that the host doesn't list gives -1: no port is selected, and port then
    // returns an empty serial name.
    Port->setCurrentIndex(hostPorts.indexOf(port.serial));
    IP->setText(port.ip);
    GetPort->setText(port.port);
    Wait->setChecked(port.wait);
    Listen->setChecked(port.listen);
    QPath->setText(port.file);
}

// Copies the fields as they stand, without checking that those of the chosen type are filled in.
SerialPortSettings TSelPort::port() const
{
    SerialPortSettings p;
    p.type = PTypeButtons->checkedId();
    p.serial = Port->currentText();
    p.file = QPath->text();
    p.ip = IP->text();
    p.port = GetPort->text();
    p.wait = Wait->isChecked();
    p.listen = Listen->isChecked();
    return p;
}
