/*
 * Runs a wizard that makes an image file from a drive, from an existing image file or from a blank
 * floppy template. RunMediaImportWizard resets the pages and returns m_result, which is set only
 * once an image is in place. P1 chooses CD or floppy; a CD goes straight to MI, a floppy passes
 * through P2, where a blank image can be made without a drive. MI takes the drive and destination,
 * MI2 shows the copy, and Finish closes. The filter and extension chosen along the way are what
 * askSaveFile works with later.
 */
#include "disks/ui/TMediaStoreWiz.h"
#include "platform/ui/DialogParts.h"

#include "disks/MediaCopy.h"
#include "disks/ui/TWait.h"
#include "platform/AppContext.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

const QString kFloppyFromDisk = QStringLiteral("Create From Floppy Disk");
const QString kBlankFloppy = QStringLiteral("Create Blank Floppy Disk Image");

} // namespace

TMediaStoreWiz::TMediaStoreWiz(AppContext &ctx, QWidget *parent)
    : TDialogBase(QStringLiteral("MediaStoreWiz"), QStringLiteral("Import Media Wizard"), parent)
    , m_ctx(ctx)
{
    // The button box of the base dialog is emptied and hidden because each page brings its own row
    // of buttons.
    buttons()->clear();
    buttons()->hide();
    layout()->setContentsMargins(0, 0, 0, 0);
    Pages = new QStackedWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    body()->addWidget(Pages);

    QWidget *c = nullptr;
    // Each call to page() points c at the content area of the new page, so the block after it must
    // fill c before the next call moves it on.
    P1 = page(QStringLiteral("P1"),
              QStringLiteral("Please specify the type of media you wish to import."), &c, &P1Back,
              &P1Next, &P1Cancel);
    {
        auto *group = new QGroupBox(QStringLiteral("Image Type"), c);
        group->setObjectName(QStringLiteral("ImageType"));
        auto *v = new QVBoxLayout(group);
        CDImg = new QCheckBox(QStringLiteral("CD-ROM/DVD Image"), group);
        CDImg->setObjectName(QStringLiteral("CDImg"));
        FlopImg = new QCheckBox(QStringLiteral("Floppy Disk Image"), group);
        FlopImg->setObjectName(QStringLiteral("FlopImg"));
        v->addWidget(CDImg);
        v->addWidget(FlopImg);
        c->layout()->addWidget(group);
    }
    P2 = page(QStringLiteral("P2"),
              QStringLiteral("Please specify the type of floppy disk media you wish to import."),
              &c, &P2Back, &P2Next, &P2Cancel);
    AddHow = new QGroupBox(QStringLiteral("Add How:"), c);
    AddHow->setObjectName(QStringLiteral("AddHow"));
    // The layout starts empty: setAddHowItems puts the radio buttons in when the media type is
    // known.
    new QVBoxLayout(AddHow);
    c->layout()->addWidget(AddHow);

    MI = page(QStringLiteral("MI"),
              QStringLiteral("The wizard will now assist you on creating your media image."), &c,
              &MIBack, &MINext, &MICancel);
    {
        auto *group = new QGroupBox(QStringLiteral("Image To Create"), c);
        group->setObjectName(QStringLiteral("ImageToCreate"));
        auto *v = new QVBoxLayout(group);
        v->addWidget(new QLabel(QStringLiteral("Select Source Drive:"), group));
        Source = new QComboBox(group);
        Source->setObjectName(QStringLiteral("Source"));
        Source->setPlaceholderText(QStringLiteral("(no drive selected)"));
        v->addWidget(Source);
        auto *row = new QHBoxLayout;
        SelectDest = new QPushButton(QStringLiteral("Select Destination"), group);
        SelectDest->setObjectName(QStringLiteral("SelectDest"));
        // Push buttons in a dialog are auto-default, so with the focus here this one would take
        // Enter away from Next.
        SelectDest->setAutoDefault(false);
        DestLbl = new QLabel(QStringLiteral("None Selected"), group);
        DestLbl->setObjectName(QStringLiteral("DestLbl"));
        DestLbl->setWordWrap(true);
        row->addWidget(SelectDest);
        row->addWidget(DestLbl, 1);
        v->addLayout(row);
        c->layout()->addWidget(group);
    }
    MI2 = page(QStringLiteral("MI2"),
               QStringLiteral("Please wait while the media image is created.  Depending on the "
                              "size of the media this can take a while."),
               &c, &MI2Back, &MI2Next, &MI2Cancel);
    {
        auto *row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("Image To Create:"), c));
        FileToCreate = new QLabel(QStringLiteral("None"), c);
        FileToCreate->setObjectName(QStringLiteral("FileToCreate"));
        FileToCreate->setWordWrap(true);
        row->addWidget(FileToCreate, 1);
        // Only box layouts have addLayout, hence the cast; it holds because page() gives the
        // content a QVBoxLayout.
        static_cast<QVBoxLayout *>(c->layout())->addLayout(row);
        PB = new QProgressBar(c);
        PB->setObjectName(QStringLiteral("PB"));
        PB->setRange(0, 100);
        c->layout()->addWidget(PB);
        Done = new QLabel(QStringLiteral("Image Created Successfully!"), c);
        Done->setObjectName(QStringLiteral("Done"));
        c->layout()->addWidget(Done);
    }
    // page() always makes three buttons. Of these, the middle one becomes FinishBtn and the outer
    // two are hidden below.
    QPushButton *unused[3];
    Finish = page(QStringLiteral("Finish"), QStringLiteral("The wizard is now complete."), &c,
                  &unused[0], &unused[1], &unused[2]);
    {
        auto *bold = new QLabel(QStringLiteral("Save Item to Media Store."), c);
        QFont f = bold->font();
        f.setBold(true);
        bold->setFont(f);
        c->layout()->addWidget(bold);
        c->layout()->addWidget(
            new QLabel(QStringLiteral("Your media was imported successfully."), c));
        // The last page closes with its own button only.
        unused[0]->hide();
        unused[2]->hide();
        FinishBtn = unused[1];
        FinishBtn->setText(QStringLiteral("Finish"));
        // The new object name replaces "FinishNext", so goTo() cannot find this button by its
        // usual name pattern and treats the Finish page apart.
        FinishBtn->setObjectName(QStringLiteral("FinishBtn"));
    }

    // The content of each page sits at its top.
    for (QWidget *p : {P1, P2, MI, MI2, Finish})
        if (auto *cv = qobject_cast<QVBoxLayout *>(p->layout()->itemAt(1)->widget()->layout()))
            cv->addStretch(1);

    // The clicked signal is sent for user clicks and not for setChecked, so ImageTypeClick can
    // clear the other box without being called again.
    connect(CDImg, &QCheckBox::clicked, this, [this] { ImageTypeClick(CDImg); });
    connect(FlopImg, &QCheckBox::clicked, this, [this] { ImageTypeClick(FlopImg); });
    connect(P1Next, &QPushButton::clicked, this, &TMediaStoreWiz::P1NextClick);
    connect(P2Back, &QPushButton::clicked, this, [this] { goTo(P1); });
    connect(P2Next, &QPushButton::clicked, this, &TMediaStoreWiz::P2NextClick);
    connect(MIBack, &QPushButton::clicked, this, &TMediaStoreWiz::MIBackClick);
    connect(MINext, &QPushButton::clicked, this, &TMediaStoreWiz::MINextClick);
    connect(SelectDest, &QPushButton::clicked, this, &TMediaStoreWiz::SelectDestClick);
    connect(Source, &QComboBox::currentIndexChanged, this, &TMediaStoreWiz::updateMINext);
    connect(MI2Next, &QPushButton::clicked, this, [this] { goTo(Finish); });
    connect(FinishBtn, &QPushButton::clicked, this, &QDialog::accept);
    for (QPushButton *b : {P1Cancel, P2Cancel, MICancel, MI2Cancel})
        connect(b, &QPushButton::clicked, this, &TMediaStoreWiz::CancelClick);

    SetFixedSizeAtLeast(this, 500, 330);
}

// Builds one page as header, content and button row, and adds it to Pages. The buttons are named
// after the page, "P1" giving "P1Back", "P1Next" and "P1Cancel"; goTo() and reject() look them up
// by these names, so a renamed page or button would no longer be found.
QWidget *TMediaStoreWiz::page(const QString &name, const QString &header, QWidget **content,
                              QPushButton **back, QPushButton **next, QPushButton **cancel)
{
    auto *p = new QWidget;
    p->setObjectName(name);
    auto *v = new QVBoxLayout(p);
    v->setContentsMargins(0, 0, 0, 8);
    auto *head = new QLabel(header, p);
    head->setObjectName(name + QStringLiteral("Header"));
    head->setWordWrap(true);
    head->setMargin(12);
    head->setStyleSheet(QStringLiteral("background: white; color: black;"));
    head->setMinimumHeight(60);
    v->addWidget(head);

    *content = new QWidget(p);
    auto *cv = new QVBoxLayout(*content);
    cv->setContentsMargins(16, 12, 16, 0);
    // The content must stay the second item of this layout: the constructor reaches it with
    // itemAt(1) to add the stretch that keeps it at the top.
    v->addWidget(*content, 1);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(12, 0, 12, 0);
    row->addStretch(1);
    *back = new QPushButton(QStringLiteral("< Back"), p);
    *next = new QPushButton(QStringLiteral("Next >"), p);
    *cancel = new QPushButton(QStringLiteral("Cancel"), p);
    (*back)->setObjectName(name + QStringLiteral("Back"));
    (*next)->setObjectName(name + QStringLiteral("Next"));
    (*cancel)->setObjectName(name + QStringLiteral("Cancel"));
    (*back)->setAutoDefault(false);
    (*cancel)->setAutoDefault(false);
    (*next)->setDefault(true);
    row->addWidget(*back);
    row->addWidget(*next);
    row->addSpacing(12);
    row->addWidget(*cancel);
    v->addLayout(row);
    Pages->addWidget(p);
    return p;
}

// Gives -1 both before any group exists and while no radio button is checked, so callers need only
// one test.
int TMediaStoreWiz::addHowIndex() const
{
    return m_addHowGroup ? m_addHowGroup->checkedId() : -1;
}

void TMediaStoreWiz::goTo(QWidget *p)
{
    Pages->setCurrentWidget(p);
    // Enter goes forward on every page.
    if (QPushButton *next =
            p == Finish ? FinishBtn
                        : p->findChild<QPushButton *>(p->objectName() + QStringLiteral("Next")))
        next->setDefault(true);
}

// Replaces the radio buttons of page P2. The position in items becomes the button's id, which
// P2NextClick compares with 0 and 1, so the order of the list matters.
void TMediaStoreWiz::setAddHowItems(const QStringList &items)
{
    // On the first call the group is null, which delete accepts. A fresh group also starts with
    // nothing checked, so no earlier choice carries over.
    delete m_addHowGroup;
    qDeleteAll(AddHow->findChildren<QRadioButton *>());
    m_addHowGroup = new QButtonGroup(this);
    for (int i = 0; i < items.size(); ++i) {
        auto *r = new QRadioButton(items.at(i), AddHow);
        r->setObjectName(QStringLiteral("AddHow%1").arg(i));
        AddHow->layout()->addWidget(r);
        m_addHowGroup->addButton(r, i);
    }
    connect(m_addHowGroup, &QButtonGroup::idClicked, this,
            [this] { P2Next->setEnabled(addHowIndex() >= 0); });
    // Next waits for a click, since the new buttons all start unchecked.
    P2Next->setEnabled(false);
}

// Lists the drives with their display text, keeping the device as item data; MINextClick reads
// that data as the source of the copy.
void TMediaStoreWiz::fillSource(const QList<DriveInfo> &drives)
{
    Source->clear();
    for (const DriveInfo &d : drives)
        Source->addItem(DriveDisplayText(d), d.device);
    // No drive is preselected, so the user has to pick one before Next is enabled.
    Source->setCurrentIndex(-1);
    // Called directly because the combo box sends no signal when its index was already -1.
    updateMINext();
}

// The label itself holds the chosen destination, and the text "None" stands for no choice. The
// reset in RunMediaImportWizard must write exactly this word, or Next would be enabled with a
// drive alone.
void TMediaStoreWiz::updateMINext()
{
    MINext->setEnabled(Source->currentIndex() >= 0 && DestLbl->text() != QLatin1String("None"));
}

QString TMediaStoreWiz::RunMediaImportWizard()
{
    m_result.clear();
    goTo(P1);
    // P1Back stays disabled as there is no page before P1. The MI2 buttons are disabled so that
    // the progress page cannot be left during a copy; a successful one enables Next and Cancel.
    for (QPushButton *b : {P1Next, P2Next, MINext, P1Back, MI2Back, MI2Next, MI2Cancel})
        b->setEnabled(false);
    Done->hide();
    CDImg->setChecked(false);
    FlopImg->setChecked(false);
    FinishBtn->setEnabled(true);
    DestLbl->setText(QStringLiteral("None"));
    PB->setValue(0);
    setAddHowItems({});
    // The dialog's return code is not used: m_result tells the outcome. Closing the Finish page
    // with Escape therefore still returns the path.
    m_ctx.prompter->execDialog(this);
    return m_result;
}

// Makes the two check boxes exclude each other while letting both be off. Clicking a checked box
// clears it, and Next is then disabled again.
void TMediaStoreWiz::ImageTypeClick(QCheckBox *box)
{
    if (box->isChecked())
        (box == CDImg ? FlopImg : CDImg)->setChecked(false);
    P1Next->setEnabled(CDImg->isChecked() || FlopImg->isChecked());
}

// True means the click has been dealt with, also when the user cancels the file dialog, refuses to
// replace a file or the copy fails; the caller must then not change the page. Only a No to the
// first question gives false.
bool TMediaStoreWiz::offerFileImport(bool cd)
{
    const QString question =
        (cd ? QStringLiteral("This computer has no CD/DVD drive.")
            : QStringLiteral("This computer has no floppy or removable drive.")) +
        QStringLiteral(" Do you wish to copy an existing image file into the media folder "
                       "instead ?");
    if (m_ctx.prompter->message(MsgType::Confirmation, question, MsgButtons::YesNo) !=
        MsgAnswer::Yes)
        return false;
    const QString folder = MediaFolder(m_ctx.programFolder);
    QString source;
    if (!m_ctx.prompter->openFile(
            QStringLiteral("Specify Image To Import"),
            cd ? QStringLiteral("CD/DVD Image|*.iso;*.Iso;*.ISO|All Files|*.*")
               : QStringLiteral("Floppy Image|*.img|All Files|*.*"),
            QDir::homePath(), &source) ||
        source.isEmpty())
        return true;
    QDir().mkpath(folder);
    // Just the file name is kept, so "boot.iso" from any folder lands as "boot.iso" in the media
    // folder and may meet a file of that name there.
    const QString dest = folder + QLatin1Char('/') + QFileInfo(source).fileName();
    // Already in the media folder: nothing to copy, and copying a file onto
    // itself would empty it.
    if (QFileInfo(dest).exists() &&
        QFileInfo(dest).canonicalFilePath() == QFileInfo(source).canonicalFilePath()) {
        m_result = dest;
        goTo(Finish);
        return true;
    }
    if (QFileInfo::exists(dest) &&
        m_ctx.prompter->message(MsgType::Confirmation,
                                QStringLiteral("%1 is already in the media folder. Replace it ?")
                                    .arg(QFileInfo(dest).fileName()),
                                MsgButtons::YesNo) != MsgAnswer::Yes)
        return true;
    // A part of an image is no image.
    copyOnProgressPage(source, dest, P1, true);
    return true;
}

// Prepares the later pages for the chosen type before showing one: the ways to add, the drives,
// and the filter and extension for the save dialog. When the user declines the file import, page
// MI opens with an empty drive list and its Next stays disabled.
void TMediaStoreWiz::P1NextClick()
{
    if (CDImg->isChecked()) {
        const QList<DriveInfo> drives = cdDrives();
        if (drives.isEmpty() && offerFileImport(true))
            return;
        setAddHowItems({QStringLiteral("Create From CD-ROM/DVD Disk")});
        fillSource(drives);
        m_filter = QStringLiteral("ISO Image Files|*.iso");
        m_extension = QStringLiteral("iso");
        goTo(MI);
    } else if (FlopImg->isChecked()) {
        // A blank floppy needs no drive: the question comes only from page P2.
        setAddHowItems({kFloppyFromDisk, kBlankFloppy});
        fillSource(removableDrives());
        m_filter = QStringLiteral("Disk Image Files|*.img");
        m_extension = QStringLiteral("img");
        goTo(P2);
    }
}

// Asks for the destination and returns false when the user cancels or gives no name. m_filter and
// m_extension must be set beforehand, as the handlers of P1 and P2 do.
bool TMediaStoreWiz::askSaveFile(QString *file)
{
    const QString folder = MediaFolder(m_ctx.programFolder);
    // The folder is made first so that the dialog has an existing place to start in.
    QDir().mkpath(folder);
    file->clear();
    if (!m_ctx.prompter->saveFile(QStringLiteral("Save Image As"), m_filter, folder, file) ||
        file->isEmpty())
        return false;
    // A name without a suffix gets the current one: "disk" becomes "disk.iso" for a CD. A name
    // such as "disk.bin" is left as typed.
    if (QFileInfo(*file).suffix().isEmpty())
        *file += QLatin1Char('.') + m_extension;
    return true;
}

void TMediaStoreWiz::fail(const QString &reason)
{
    QString text = QStringLiteral("Disk Image was NOT created successfully");
    if (!reason.isEmpty())
        text += QStringLiteral("\n\n") + reason;
    m_ctx.prompter->message(MsgType::Error, text, MsgButtons::Ok);
}

// Index 0 reads a floppy drive and goes on to MI. Index 1 copies the blank template at once and
// skips both MI and the progress page.
void TMediaStoreWiz::P2NextClick()
{
    const int how = addHowIndex();
    if (how == 0) {
        // The drive list was filled when P1 was left, so an empty combo box means no removable
        // drive was found then.
        if (Source->count() == 0 && offerFileImport(false))
            return;
        goTo(MI);
        return;
    }
    if (how != 1)
        return;
    m_filter = QStringLiteral("Floppy Disk Image Files|*.img");
    m_extension = QStringLiteral("img");
    QString file;
    if (!askSaveFile(&file))
        return;
    // The wait window is optional: without setWaitWindow the copy runs the same, just without the
    // notice.
    if (m_wait) {
        m_wait->waitText = QStringLiteral("Creating Image - Please Wait");
        m_wait->showNow();
    }
    const MediaCopyResult r =
        CopyWholeFile(m_ctx.sharedFile(QStringLiteral("resource/144mb.img")), file);
    // Hidden on success and failure alike, and before fail() shows its message.
    if (m_wait)
        m_wait->hide();
    if (!r.ok) {
        fail(r.reason);
        return;
    }
    m_result = file;
    goTo(Finish);
}

// The copy runs inside this call, so the steps around it are ordered: show the page, copy, then
// either return to backTo or unlock Next. m_result is set only after success, so a failed copy
// leaves no path to return.
void TMediaStoreWiz::copyOnProgressPage(const QString &source, const QString &dest, QWidget *backTo,
                                        bool removeFailed)
{
    FileToCreate->setText(dest);
    Done->hide();
    PB->setValue(0);
    goTo(MI2);
    // Painted at once, because the copy starts before control returns to the event loop.
    MI2->repaint();
    // While this is set, reject() ignores Escape and the close box. It must be cleared before the
    // failure branch so the dialog can be closed again.
    m_copying = true;
    const MediaCopyResult r =
        CopyRawMedia(source, dest, [this](int percent) { PB->setValue(percent); });
    m_copying = false;
    if (!r.ok) {
        if (removeFailed)
            QFile::remove(dest);
        // The message comes up while the progress page is still showing; the page changes once it
        // is answered.
        fail(r.reason);
        goTo(backTo);
        return;
    }
    Done->show();
    m_result = dest;
    // Back stays disabled after a copy, so the way on is Next or Cancel.
    MI2Next->setEnabled(true);
    MI2Cancel->setEnabled(true);
    MI2Next->setFocus();
}

void TMediaStoreWiz::MIBackClick()
{
    // Goes back the way the user came: page P2 is shown for floppies only.
    goTo(FlopImg->isChecked() ? P2 : P1);
}

void TMediaStoreWiz::SelectDestClick()
{
    QString file;
    // A cancelled dialog leaves the earlier destination in the label.
    if (askSaveFile(&file))
        DestLbl->setText(file);
    updateMINext();
}

void TMediaStoreWiz::MINextClick()
{
    const QString dest = DestLbl->text();
    // With removeFailed false, whatever a failed drive copy has written stays at the destination.
    // The user returns to MI with the drive and destination still chosen.
    copyOnProgressPage(Source->currentData().toString(), dest, MI, false);
}

// Calls QDialog::reject() by name: the overridden reject() would come back here and ask again.
void TMediaStoreWiz::CancelClick()
{
    if (m_ctx.prompter->message(MsgType::Confirmation,
                                QStringLiteral("Are you sure you wish to cancel ?"),
                                MsgButtons::YesNo) == MsgAnswer::Yes)
        QDialog::reject();
}

void TMediaStoreWiz::reject()
{
    // Escape and the close box: nothing while a copy runs, the question where
    // the page has a Cancel button, closing on the last page.
    if (m_copying)
        return;
    QWidget *p = Pages->currentWidget();
    if (p == Finish) {
        QDialog::reject();
        return;
    }
    // The Cancel button's state decides whether closing is possible: where it is disabled, as on
    // MI2 until a copy succeeds, Escape does nothing.
    QPushButton *cancel = p->findChild<QPushButton *>(p->objectName() + QStringLiteral("Cancel"));
    if (cancel && cancel->isEnabled())
        CancelClick();
}
