#include "creation/ui/TDefProWiz.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TDefProWiz::TDefProWiz(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("DefProWiz"));
    setWindowTitle(QStringLiteral("Vantrel First Run Wizard"));
    // Fixed border, no close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(698, 411);

    auto *lay = new QVBoxLayout(this);
    auto *welcome = new QLabel(QStringLiteral("Welcome to Vantrel!"), this);
    welcome->setObjectName(QStringLiteral("Welcome"));
    QFont f = welcome->font();
    f.setPointSizeF(f.pointSizeF() * 1.6);
    f.setBold(true);
    welcome->setFont(f);
    lay->addWidget(welcome);

    auto *intro =
        new QLabel(QStringLiteral("QEMU supports different third party software to enhance "
                                  "your experience.  Some details regarding them are below."),
                   this);
    intro->setObjectName(QStringLiteral("Intro"));
    intro->setWordWrap(true);
    lay->addWidget(intro);

    auto *group = new QGroupBox(QStringLiteral("KQEMU Accelerator Support"), this);
    group->setObjectName(QStringLiteral("KqemuGroup"));
    auto *gl = new QVBoxLayout(group);
    auto *text =
        new QLabel(QStringLiteral("QEMU Accelerator (KQEMU) is a driver allowing the QEMU PC "
                                  "emulator to run much faster when emulating a PC on an x86 "
                                  "host. \nKQEMU is experimental on Windows NT/2000/2003/XP. "),
                   group);
    text->setObjectName(QStringLiteral("KqemuText"));
    text->setWordWrap(true);
    gl->addWidget(text);
    Kqemu = new QCheckBox(QStringLiteral("Install && Enable KQEMU Accelerator Support."), group);
    Kqemu->setObjectName(QStringLiteral("Kqemu"));
    Kqemu->setChecked(false);
    gl->addWidget(Kqemu);
    lay->addWidget(group);

    DoUp = new QCheckBox(
        QStringLiteral("Automatically check for new Vantrel updates when Vantrel starts."), this);
    DoUp->setObjectName(QStringLiteral("DoUp"));
    DoUp->setChecked(true);
    lay->addWidget(DoUp);
    lay->addStretch(1);

    auto *bottom = new QHBoxLayout;
    auto *note =
        new QLabel(QStringLiteral("* Vantrel 6.0 only support QEMU 0.10.0 onwards."), this);
    note->setObjectName(QStringLiteral("QemuNote"));
    note->setStyleSheet(QStringLiteral("color: red;"));
    bottom->addWidget(note);
    bottom->addStretch(1);
    Finish = new QPushButton(QStringLiteral("Finish"), this);
    Finish->setObjectName(QStringLiteral("Finish"));
    Finish->setDefault(true);
    bottom->addWidget(Finish);
    lay->addLayout(bottom);
    connect(Finish, &QPushButton::clicked, this, &QDialog::accept);
}

void TDefProWiz::showEvent(QShowEvent *event)
{
    // Centred on the screen, not on the main window.
    if (QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}
