/*
 * Builds a dialog with one labelled drop-down of boot drives; it handles no change itself, so the
 * choice is set and read through SelFrom.
 */
#include "editors/ui/TBootFrom.h"

#include "editors/DriveEditors.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

TBootFrom::TBootFrom(QWidget *parent)
    : TDialogBase(QStringLiteral("BootFrom"), QStringLiteral("Boot Options"), parent)
{
    auto *group = new QGroupBox(QStringLiteral("Boot Drive"), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto *gl = new QVBoxLayout(group);
    auto *label = new QLabel(QStringLiteral("Boot From:"), group);
    label->setObjectName(QStringLiteral("Label1"));
    SelFrom = new QComboBox(group);
    SelFrom->setObjectName(QStringLiteral("SelFrom"));
    // Loaded once here, so positions in SelFrom follow the order of BootDriveItems().
    SelFrom->addItems(BootDriveItems());
    label->setBuddy(SelFrom);
    gl->addWidget(label);
    gl->addWidget(SelFrom);
    body()->addWidget(group);
    setMinimumWidth(260);
}
