/*
 * Asks the user for two first-run choices and holds them in the check boxes Kqemu and DoUp, which
 * the caller can read once the dialog is accepted. Finish accepts at once. Escape and the close
 * box both end in reject(), which closes the dialog after a confirmed question and records that in
 * m_cancelConfirmed. The flag describes the latest showing, because showEvent clears it.
 */
#include "creation/ui/TDefProWiz.h"
#include "platform/ui/DialogParts.h"

#include "platform/Prompter.h"

#include <QCheckBox>
#include <QCloseEvent>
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
    // Fixed border; the close box asks before giving up.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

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

    auto *group = new QGroupBox(QStringLiteral("Accelerator Support (KVM)"), this);
    group->setObjectName(QStringLiteral("KqemuGroup"));
    auto *gl = new QVBoxLayout(group);
    auto *text =
        new QLabel(QStringLiteral("On Linux the accelerator is KVM, the kernel's own module, "
                                  "which lets QEMU run a PC guest much faster on an x86 host "
                                  "that has hardware virtualisation (Intel VT-x or AMD-V). "
                                  "\nEnabling it loads the module for this processor and gives "
                                  "you access to /dev/kvm; an administrator's password may be "
                                  "asked."),
                   group);
    text->setObjectName(QStringLiteral("KqemuText"));
    text->setWordWrap(true);
    gl->addWidget(text);
    // The doubled ampersand shows as a single one; on its own it would mark a keyboard shortcut.
    Kqemu = new QCheckBox(QStringLiteral("Install && Enable KVM Accelerator Support."), group);
    Kqemu->setObjectName(QStringLiteral("Kqemu"));
    Kqemu->setChecked(false);
    gl->addWidget(Kqemu);
    lay->addWidget(group);

    DoUp = new QCheckBox(
        QStringLiteral("Automatically check for new Vantrel updates when Vantrel starts."), this);
    DoUp->setObjectName(QStringLiteral("DoUp"));
    // The defaults are set once, here. showEvent resets no check box, so a second showing keeps
    // what the user ticked.
    DoUp->setChecked(true);
    lay->addWidget(DoUp);
    lay->addStretch(1);

    auto *bottom = new QHBoxLayout;
    auto *note = new QLabel(
        QStringLiteral("* Vantrel 6.0 supports QEMU 0.10.0 onwards, today's QEMU included."), this);
    note->setObjectName(QStringLiteral("QemuNote"));
    note->setStyleSheet(QStringLiteral("color: red;"));
    bottom->addWidget(note);
    bottom->addStretch(1);
    Finish = new QPushButton(QStringLiteral("Finish"), this);
    Finish->setObjectName(QStringLiteral("Finish"));
    // Enter presses Finish, wired below to accept(), so this way out asks no question.
    Finish->setDefault(true);
    bottom->addWidget(Finish);
    lay->addLayout(bottom);
    connect(Finish, &QPushButton::clicked, this, &QDialog::accept);
    SetFixedSizeAtLeast(this, 698, 411);
}

void TDefProWiz::reject()
{
    // Whatever answer comes back, Yes alone leads on; with the rest the dialog stays open and the
    // flag stays false.
    if (m_prompter->message(MsgType::Confirmation,
                            QStringLiteral("Vantrel cannot be ran until the default settings have "
                                           "been selected are you sure you wish to cancel ?"),
                            MsgButtons::YesNo) != MsgAnswer::Yes)
        return;
    // Set before the base call, because QDialog::reject() emits rejected() and finished(), and a
    // slot on either may already read cancelConfirmed().
    m_cancelConfirmed = true;
    QDialog::reject();
}

void TDefProWiz::closeEvent(QCloseEvent *event)
{
    // The close box is a cancel: it asks like Escape.
    event->ignore();
    // The event is ignored first, so the window goes away through QDialog::reject() alone;
    // answering No leaves it on screen.
    reject();
}

void TDefProWiz::showEvent(QShowEvent *event)
{
    // A confirmed cancel from an earlier showing must not count for this one.
    m_cancelConfirmed = false;
    // Centred on the screen, not on the main window.
    if (QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}
