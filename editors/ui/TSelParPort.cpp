/*
 * Edits where one parallel port sends its output: to the console or to a file. load puts the
 * settings into the widgets, and port reads them back. The radio button ids double as the stored
 * type, and PTypeClick shows the file row only for type 1.
 */
#include "editors/ui/TSelParPort.h"

#include "platform/Prompter.h"
#include "platform/ui/DialogParts.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TSelParPort::TSelParPort(Prompter *prompter, QWidget *parent)
    : TDialogBase(QStringLiteral("SelParPort"), QStringLiteral("Parallel Ports"), parent)
    , m_prompter(prompter)
{
    auto *devices = new QGroupBox(QStringLiteral("Devices"), this);
    devices->setObjectName(QStringLiteral("GroupBox1"));
    auto *dl = new QHBoxLayout(devices);
    PType = new QGroupBox(QStringLiteral("Type"), devices);
    PType->setObjectName(QStringLiteral("PType"));
    auto *tl = new QVBoxLayout(PType);
    PTypeButtons = new QButtonGroup(this);
    const char *const types[] = {"Console", "File"};
    for (int i = 0; i < 2; ++i) {
        auto *r = new QRadioButton(QLatin1String(types[i]), PType);
        r->setObjectName(QStringLiteral("PType%1").arg(i));
        // The id is the loop index, so the order of types fixes the stored numbers: 0 is Console,
        // 1 is File.
        PTypeButtons->addButton(r, i);
        tl->addWidget(r);
    }
    tl->addStretch(1);
    dl->addWidget(PType);

    Filename = new QWidget(devices);
    Filename->setObjectName(QStringLiteral("Filename"));
    auto *fl = new QFormLayout(Filename);
    QPath = new QLineEdit(Filename);
    QPath->setObjectName(QStringLiteral("QPath"));
    QPath->setMinimumWidth(240);
    Browse = new QPushButton(QStringLiteral(".."), Filename);
    Browse->setObjectName(QStringLiteral("Browse"));
    // Keeps Enter in the path field from opening the file picker.
    Browse->setAutoDefault(false);
    auto *row = new QHBoxLayout;
    row->addWidget(QPath, 1);
    row->addWidget(Browse);
    fl->addRow(QStringLiteral("Filename:"), row);
    auto *right = new QVBoxLayout;
    right->addWidget(Filename);
    right->addStretch(1);
    dl->addLayout(right, 1);
    body()->addWidget(devices);
    setMinimumSize(480, 180);

    connect(PTypeButtons, &QButtonGroup::idClicked, this, &TSelParPort::PTypeClick);
    connect(Browse, &QPushButton::clicked, this, &TSelParPort::BrowseClick);
    // No button is checked yet, so this starts with the file row hidden.
    PTypeClick();
}

void TSelParPort::setType(int type)
{
    CheckButtonOrNone(PTypeButtons, type);
    // idClicked reports clicks by the user only, so a type set by code has to update the file row
    // here.
    PTypeClick();
}

void TSelParPort::PTypeClick()
{
    Filename->setVisible(PTypeButtons->checkedId() == 1);
}

void TSelParPort::BrowseClick()
{
    // The current path goes in and the picked one comes out through the same variable; the field
    // changes only if saveFile returns true.
    QString file = QPath->text();
    if (m_prompter->saveFile(QStringLiteral("Parallel Port Output File"),
                             QStringLiteral("All Files|*"), QString(), &file))
        QPath->setText(file);
}

void TSelParPort::load(const ParallelPortSettings &port)
{
    setType(port.type);
    QPath->setText(port.file);
}

ParallelPortSettings TSelParPort::port() const
{
    // The type is -1 when no button is checked, and the path is returned even while its row is
    // hidden.
    return {PTypeButtons->checkedId(), QPath->text()};
}
