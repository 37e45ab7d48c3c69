/*
 * Lets the user edit the settings of the file-transfer server. A show event loads the stored
 * values into the fields, BrowseClick() can fill in the folder from a separate dialog, and
 * accept() gathers the fields into an FtpSetup, hands it to SaveFtpSetup() and reports a failure.
 * The stored password is not loaded: the empty field only hints whether one is still required.
 */
#include "host/ui/TFTPSetup.h"

#include "host/FileTransfer.h"
#include "host/ui/TSelDir.h"
#include "platform/AppContext.h"
#include "platform/Prompter.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TFTPSetup::TFTPSetup(AppContext &ctx, QWidget *parent)
    : TDialogBase(QStringLiteral("FTPSetup"), QStringLiteral("File Transfer Configuration"), parent)
    , m_ctx(ctx)
{
    auto *group = new QGroupBox(QStringLiteral("File Transfer Server:"), this);
    group->setObjectName(QStringLiteral("Group"));
    // Three columns: label, field and Browse button. Fields without a button span the last two.
    auto *grid = new QGridLayout(group);
    Full = new QCheckBox(QStringLiteral("Enable Full System Sharing"), group);
    Full->setObjectName(QStringLiteral("Full"));
    Justfol = new QCheckBox(QStringLiteral("Share The Following Folder Only"), group);
    Justfol->setObjectName(QStringLiteral("Justfol"));
    grid->addWidget(Full, 0, 0, 1, 3);
    grid->addWidget(Justfol, 1, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Folder:"), group), 2, 0);
    SharePath = new QLineEdit(group);
    SharePath->setObjectName(QStringLiteral("SharePath"));
    SharePath->setMinimumWidth(320);
    grid->addWidget(SharePath, 2, 1);
    Browse = new QPushButton(QStringLiteral(".."), group);
    Browse->setObjectName(QStringLiteral("Browse"));
    // With auto-default on, Enter would open the folder dialog while Browse has the focus, instead
    // of pressing Save.
    Browse->setAutoDefault(false);
    Browse->setFixedWidth(32);
    grid->addWidget(Browse, 2, 2);
    grid->addWidget(new QLabel(QStringLiteral("Allowed List:"), group), 3, 0);
    AList = new QLineEdit(group);
    AList->setObjectName(QStringLiteral("AList"));
    grid->addWidget(AList, 3, 1, 1, 2);
    auto *notes =
        new QLabel(QStringLiteral("A List of the IP Addresses that can access the file transfer "
                                  "server, \neach IP Address should be separated by a semi colon. "
                                  "this is required \nif using TAP, otherwise leave BLANK! \n(Only "
                                  "use LOCAL IP Addresses to prevent unauthorized access via the "
                                  "internet)."),
                   group);
    grid->addWidget(notes, 4, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Password:"), group), 5, 0);
    Password = new QLineEdit(group);
    Password->setObjectName(QStringLiteral("Password"));
    Password->setEchoMode(QLineEdit::Password);
    grid->addWidget(Password, 5, 1, 1, 2);
    body()->addWidget(group);
    const auto b = setButtons({QStringLiteral("Save"), QStringLiteral("Cancel")});
    // Index 0 is taken as Save, so the labels above must keep their order.
    Save = b.at(0);
    Save->setDefault(true);

    // The two boxes exclude each other: the second one ticked is undone.
    connect(Full, &QCheckBox::toggled, this, [this](bool on) {
        // setChecked(false) emits toggled() again, now with on false, so the handler ends without
        // a loop. Both boxes may be off at once.
        if (on && Justfol->isChecked())
            Full->setChecked(false);
    });
    connect(Justfol, &QCheckBox::toggled, this, [this](bool on) {
        if (on && Full->isChecked())
            Justfol->setChecked(false);
    });
    connect(Browse, &QPushButton::clicked, this, &TFTPSetup::BrowseClick);
    // Done last, because the size hint covers only the widgets already in the layout.
    setFixedSize(sizeHint());
}

void TFTPSetup::showEvent(QShowEvent *event)
{
    // Read at each showing, so edits left over from a cancelled one are replaced.
    const FtpSetup s = FtpSetupFromSettings(m_ctx);
    // Cleared first, so the exclusion does not undo a stored state.
    Full->setChecked(false);
    Justfol->setChecked(false);
    // If both are stored as on, Full is ticked first and the handler of Justfol then undoes
    // Justfol, so Full wins.
    Full->setChecked(s.full);
    Justfol->setChecked(s.justFolder);
    SharePath->setText(s.sharePath);
    AList->setText(s.allow);
    Password->clear();
    // The built-in password is known to every user: the server waits for one of the user's own.
    Password->setPlaceholderText(FtpPasswordIsBuiltIn(m_ctx)
                                     ? QStringLiteral("required before the server starts")
                                     : QStringLiteral("unchanged"));
    TDialogBase::showEvent(event);
}

void TFTPSetup::BrowseClick()
{
    // Nothing happens until setFolderDialog() has supplied the dialog.
    if (!m_selDir)
        return;
    // reset() also empties the earlier choice, so it has to come before the dialog is shown. A
    // cancelled or empty choice leaves the text as it was.
    m_selDir->reset(SharePath->text());
    if (m_ctx.prompter->execDialog(m_selDir) == QDialog::Accepted &&
        !m_selDir->chosenFolder().isEmpty())
        SharePath->setText(m_selDir->chosenFolder());
}

void TFTPSetup::accept()
{
    FtpSetup s;
    s.full = Full->isChecked();
    s.justFolder = Justfol->isChecked();
    s.sharePath = SharePath->text();
    s.allow = AList->text();
    s.password = Password->text();
    // Cleared once the text is copied, so the password does not stay in the widget, whatever the
    // result of saving.
    Password->clear();
    QString error;
    // NeedPath has its own text here, while the other two failures bring theirs in error.
    switch (SaveFtpSetup(m_ctx, s, &error)) {
    case FtpSaveResult::NeedPath:
        m_ctx.prompter->message(MsgType::Error, QStringLiteral("Please select a path to share"),
                                MsgButtons::Ok);
        break;
    case FtpSaveResult::WriteFailed:
    case FtpSaveResult::BadPassword:
        m_ctx.prompter->message(MsgType::Error, error, MsgButtons::Ok);
        break;
    case FtpSaveResult::Saved:
        break;
    }
    // Reached after a failure too. The next showing reloads the settings, so values that were not
    // saved must be entered again.
    TDialogBase::accept();
}
