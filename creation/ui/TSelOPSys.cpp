/*
 * Lets the user pick a preset name or type another; fill() loads the names, and the caller reads
 * the answer from the text of Opsys.
 */
#include "creation/ui/TSelOPSys.h"

#include "creation/OsPresets.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TSelOPSys::TSelOPSys(QWidget *parent)
    : TDialogBase(QStringLiteral("SelOPSys"), QStringLiteral("Operating system"), parent)
{
    auto *group = new QGroupBox(QStringLiteral("Operating System"), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto *gl = new QVBoxLayout(group);
    auto *label =
        new QLabel(QStringLiteral("Please specify the Virtual Machines operating system"), group);
    label->setObjectName(QStringLiteral("Label1"));
    gl->addWidget(label);
    Opsys = new QComboBox(group);
    Opsys->setObjectName(QStringLiteral("Opsys"));
    Opsys->setEditable(true);
    // Text confirmed with Enter stays in the edit field and is not added to the list of presets.
    Opsys->setInsertPolicy(QComboBox::NoInsert);
    gl->addWidget(Opsys);
    body()->addWidget(group);
    resize(380, sizeHint().height());
}

void TSelOPSys::fill(const AppContext &ctx, const QString &current)
{
    Opsys->clear();
    for (const OsPreset &p : ListOsPresets(ctx))
        Opsys->addItem(p.name);
    // Has to come last: the first item added to an empty box becomes current and puts its own name
    // into the edit field.
    Opsys->setEditText(current);
}
