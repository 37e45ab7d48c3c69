/*
 * Edits one preset's name, memory and disk size, and keeps size texts that a number field cannot
 * show. setValues stores each text beside the number shown for it, and ramText and driveText
 * compare the field with that number to decide which to return. Before setValues runs, an
 * untouched size gives an empty text.
 */
#include "creation/ui/TNewOpsys.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <climits>

static QSpinBox *numberField(const QString &name, int step, QWidget *parent)
{
    auto *s = new QSpinBox(parent);
    s->setObjectName(name);
    // The full int range means setValue never clamps, so an untouched field still equals the
    // number in Field::shown.
    s->setRange(INT_MIN, INT_MAX);
    s->setSingleStep(step);
    s->setMinimumWidth(110);
    return s;
}

TNewOpsys::TNewOpsys(QWidget *parent)
    : TDialogBase(QStringLiteral("NewOpsys"), QStringLiteral("Add New Operating System Defination"),
                  parent)
{
    auto *group = new QGroupBox(QStringLiteral("New Operating System Definition"), this);
    group->setObjectName(QStringLiteral("Group"));
    auto *form = new QFormLayout(group);
    Name = new QLineEdit(group);
    Name->setObjectName(QStringLiteral("Name"));
    Name->setMinimumWidth(260);
    form->addRow(QStringLiteral("Operating System Name:"), Name);
    Ram = numberField(QStringLiteral("Ram"), 4, group);
    auto *ramRow = new QHBoxLayout;
    ramRow->addWidget(Ram);
    ramRow->addStretch(1);
    form->addRow(QStringLiteral("Default Ram:"), ramRow);
    Drive = numberField(QStringLiteral("Drive"), 100, group);
    auto *driveRow = new QHBoxLayout;
    driveRow->addWidget(Drive);
    driveRow->addWidget(new QLabel(QStringLiteral("MB."), group));
    driveRow->addStretch(1);
    form->addRow(QStringLiteral("Default Drive Size:"), driveRow);
    body()->addWidget(group);
    setButtons({QStringLiteral("Create"), QStringLiteral("Cancel")});
    setFixedSize(sizeHint());
}

void TNewOpsys::setValues(const QString &name, const QString &ram, const QString &drive)
{
    Name->setText(name);
    // Given "512 MB", toInt fails and shown becomes 0. Left at 0, the field returns "512 MB";
    // changed to 256, it returns "256".
    m_ram = {ram, ram.trimmed().toInt()};
    m_drive = {drive, drive.trimmed().toInt()};
    Ram->setValue(m_ram.shown);
    Drive->setValue(m_drive.shown);
}

// Only the number is compared, so changing a field and then changing it back also returns the
// original text.
QString TNewOpsys::Field::text(int value) const
{
    // A stored text the field cannot show stays as it was unless changed.
    return value == shown ? original : QString::number(value);
}

QString TNewOpsys::ramText() const
{
    return m_ram.text(Ram->value());
}

QString TNewOpsys::driveText() const
{
    return m_drive.text(Drive->value());
}
