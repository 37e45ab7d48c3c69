/*
 * Lays out a single labelled list of drives and leaves it empty. Filling Drive and reading the
 * selection is up to whoever opens the dialog, through the public member, as the class has no
 * methods for either.
 */
#include "editors/ui/TSelPhysical.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

TSelPhysical::TSelPhysical(QWidget *parent)
    : TDialogBase(QStringLiteral("SelPhysical"), QStringLiteral("Select Physical Drive"), parent)
{
    auto *group = new QGroupBox(QStringLiteral("Physical Drive"), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto *gl = new QVBoxLayout(group);
    auto *label = new QLabel(QStringLiteral("Please select drive letter to use"), group);
    label->setObjectName(QStringLiteral("Label1"));
    Drive = new QComboBox(group);
    Drive->setObjectName(QStringLiteral("Drive"));
    label->setBuddy(Drive);
    gl->addWidget(label);
    gl->addWidget(Drive);
    body()->addWidget(group);
}
