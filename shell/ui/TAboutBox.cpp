/*
 * Builds the About dialog in its constructor: icon and product name on top, the notices in the
 * middle, an OK button below. The notices come from a static function, so the text can be had
 * without a dialog. The icon is not set during construction and arrives through a separate call.
 */
#include "shell/ui/TAboutBox.h"
#include "platform/ui/DialogParts.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QtGlobal>

TAboutBox::TAboutBox(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    // The two row layouts start without a parent; addLayout hands them to this one, which the
    // dialog owns.
    auto *lay = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    ProgramIcon = new QLabel(this);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    // The fixed size keeps the place of the icon free while none is set, so the name beside it
    // does not move.
    ProgramIcon->setFixedSize(32, 32);
    top->addWidget(ProgramIcon);
    ProductName = new QLabel(QStringLiteral("<b>Vantrel</b> version 6.0"), this);
    ProductName->setObjectName(QStringLiteral("ProductName"));
    top->addWidget(ProductName, 1);
    lay->addLayout(top);

    Notices = new QTextBrowser(this);
    // The object name differs from the member name: a findChild or style sheet selector has to use
    // Comments.
    Notices->setObjectName(QStringLiteral("Comments"));
    Notices->setReadOnly(true);
    Notices->setOpenExternalLinks(false);
    // Set as plain text, so the address in the notices is shown as ordinary characters and does
    // not become a link.
    Notices->setPlainText(noticeText());
    lay->addWidget(Notices, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    // Enter presses this button, which closes the dialog with the Accepted result.
    OKButton->setDefault(true);
    bottom->addWidget(OKButton);
    bottom->addStretch(1);
    lay->addLayout(bottom);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    SetFixedSizeAtLeast(this, 480, 380);
}

void TAboutBox::setProgramIcon(const QIcon &icon)
{
    // A null icon yields a null pixmap and leaves the label empty.
    ProgramIcon->setPixmap(icon.pixmap(32, 32));
}

QString TAboutBox::noticeText()
{
    // qVersion gives the version of the Qt library loaded at run time, which can be newer than the
    // one compiled against.
    return QStringLiteral(
               "Vantrel 6.0 - a manager for the QEMU processor emulator.\n"
               "\n"
               "QEMU is a separate program by Fabrice Bellard and the QEMU contributors, "
               "licensed under the GNU General Public License version 2. Vantrel starts it "
               "as an outside program and contains no part of it.\n"
               "\n"
               "This program uses the Qt toolkit %1 (Qt Core, Gui, Widgets, Network and "
               "Serial Port), Copyright (C) The Qt Company Ltd. and other contributors, used "
               "under the GNU Lesser General Public License version 3 (LGPL-3.0). The Qt "
               "libraries are linked from the system's packages; their source code is "
               "available from https://download.qt.io/ and from your distribution.\n"
               "\n"
               "This program uses libudev from the systemd project, licensed under the GNU "
               "Lesser General Public License version 2.1 or later.\n"
               "\n"
               "Images: the window and list images were drawn for this program.\n"
               "\n"
               "THIS PROGRAM IS PROVIDED \"AS IS\" WITHOUT WARRANTY OF ANY KIND, EITHER "
               "EXPRESSED OR IMPLIED.")
        .arg(QLatin1String(qVersion()));
}
