/*
 * Gathers the settings of a new virtual machine on three pages and returns them from choices().
 * Prepare() has to run before a showing, as it fills the lists and clears the last run's entries.
 * Next checks the current page, and leaving page 1 also computes the starting values of page 2.
 * Choosing installation media starts a worker thread whose result comes back to mediaResult() on
 * the window's thread. m_platform holds the current architecture and width, while m_install holds
 * the defaults found for the media or system and is emptied whenever the media changes.
 */
#include "creation/ui/TNewVMWiz.h"
#include "platform/ui/DialogParts.h"

#include "creation/OsPresets.h"
#include "editors/DriveEditors.h"
#include "platform/Paths.h"
#include "platform/AppContext.h"
#include "platform/HostMemory.h"
#include "platform/Prompter.h"
#include "vmdef/Stores.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QPointer>
#include <QThread>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <climits>

namespace {

// Indexed by page number in showPage(), so the order must match the order in which the pages are
// added, and a new page needs its own text here.
const char *const kSubtitles[] = {
    "Welcome to the new virtual machine wizard.   This wizard will help you create a new "
    "virtual machine.\nFirst please specify a virtual machine name and the type of virtual "
    "machine you wish to create.",
    "Virtual Machine Settings\nPlease specify the amount of memory, and hard disk type/size "
    "you require.",
    "Advanced Settings\nIf prompted enter some final information below. \nYou will be able to "
    "make further hardware changes once the virtual machine has been created.",
};

// Returns the pointer it was given with its type kept, so a widget can be created, named and
// assigned in one expression.
template <class W> W *named(W *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

QPushButton *browseButton(const char *name, QWidget *parent)
{
    auto *b = named(new QPushButton(QStringLiteral(".."), parent), name);
    // In a QDialog an auto-default button takes over Enter while it has the focus. It is off here
    // so that Enter stays with the button showPage() chose.
    b->setAutoDefault(false);
    b->setFixedWidth(32);
    return b;
}

} // namespace

TNewVMWiz::TNewVMWiz(AppContext &ctx, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
{
    setObjectName(QStringLiteral("NewVMWiz"));
    setWindowTitle(QStringLiteral("New Virtual Machine Wizard"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *header = named(new QFrame(this), "Header");
    header->setAutoFillBackground(true);
    QPalette pal = header->palette();
    // The header takes the colours of text fields from the current palette, so background and text
    // still match under a dark theme.
    pal.setColor(QPalette::Window, pal.color(QPalette::Base));
    pal.setColor(QPalette::WindowText, pal.color(QPalette::Text));
    header->setPalette(pal);
    auto *hl = new QVBoxLayout(header);
    hl->setContentsMargins(12, 8, 12, 8);
    hl->setSpacing(2);
    Title = named(new QLabel(QStringLiteral("New Virtual Machine Wizard"), header), "Title");
    QFont bold = Title->font();
    bold.setBold(true);
    Title->setFont(bold);
    Subtitle = named(new QLabel(header), "Subtitle");
    Subtitle->setWordWrap(true);
    hl->addWidget(Title);
    hl->addWidget(Subtitle);
    outer->addWidget(header);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    outer->addWidget(line);

    Pages = named(new QStackedWidget(this), "Pages");
    // The order of these calls fixes the page numbers 0, 1 and 2 that showPage(), NextClick() and
    // kSubtitles rely on.
    Pages->addWidget(buildPage1());
    Pages->addWidget(buildPage2());
    Pages->addWidget(buildPage3());
    outer->addWidget(Pages, 1);

    auto *line2 = new QFrame(this);
    line2->setFrameShape(QFrame::HLine);
    line2->setFrameShadow(QFrame::Sunken);
    outer->addWidget(line2);
    auto *bar = named(new QWidget(this), "ButtonBar");
    bar->setFixedHeight(42);
    auto *bl = new QHBoxLayout(bar);
    bl->setContentsMargins(8, 0, 8, 0);
    bl->addStretch(1);
    Back = named(new QPushButton(QStringLiteral("< &Back"), bar), "Back");
    Next = named(new QPushButton(QStringLiteral("&Next >"), bar), "Next");
    Finish = named(new QPushButton(QStringLiteral("&Finish"), bar), "Finish");
    Cancel = named(new QPushButton(QStringLiteral("Cancel"), bar), "Cancel");
    for (QPushButton *b : {Back, Next, Finish, Cancel}) {
        b->setAutoDefault(false);
        bl->addWidget(b);
    }
    outer->addWidget(bar);

    connect(Back, &QPushButton::clicked, this, &TNewVMWiz::BackClick);
    connect(Next, &QPushButton::clicked, this, &TNewVMWiz::NextClick);
    connect(Finish, &QPushButton::clicked, this, &QDialog::accept);
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Page 1 connects its signals after filling PForm, so no slot has loaded a platform yet.
    // showWidths() reads m_platform, and showPage() needs the four buttons, so both come after
    // these exist.
    m_platform = LoadPlatform(QStringLiteral("x86"), DefaultWidth(QStringLiteral("x86")));
    showWidths();
    showPage(0);
    SetFixedSizeAtLeast(this, 684, 432);
}

QWidget *TNewVMWiz::buildPage1()
{
    auto *page = named(new QWidget, "Page1");
    auto *lay = new QVBoxLayout(page);
    lay->setContentsMargins(12, 8, 12, 4);
    auto *group = named(new QGroupBox(QStringLiteral("General"), page), "General");
    auto *gl = new QVBoxLayout(group);
    gl->setSpacing(4);

    gl->addWidget(
        new QLabel(QStringLiteral("Please enter a name for your virtual machine"), group));
    VMName = named(new QLineEdit(group), "VMName");
    gl->addWidget(VMName);

    gl->addWidget(new QLabel(QStringLiteral("Please specify where you wish to store your virtual "
                                            "machine configuration and disk images:"),
                             group));
    auto *storeRow = new QHBoxLayout;
    VMStore = named(new QComboBox(group), "VMStore");
    Button3 = named(new QPushButton(QStringLiteral("Create New"), group), "Button3");
    Button3->setAutoDefault(false);
    storeRow->addWidget(VMStore, 1);
    storeRow->addWidget(Button3);
    gl->addLayout(storeRow);

    gl->addWidget(
        new QLabel(QStringLiteral("Please select the platform for the virtual machine. "), group));
    auto *platformRow = new QHBoxLayout;
    PForm = named(new QComboBox(group), "PForm");
    PForm->addItems(WizardArchitectures().texts);
    Width = named(new QComboBox(group), "Width");
    platformRow->addWidget(PForm, 1);
    platformRow->addWidget(Width);
    gl->addLayout(platformRow);

    gl->addWidget(new QLabel(QStringLiteral("Installation media (optional): a CD/DVD image the "
                                            "first launch starts from"),
                             group));
    auto *mediaRow = new QHBoxLayout;
    Media = named(new QComboBox(group), "Media");
    Media->setEditable(true);
    // A typed path is used as it stands and is not added to the list when Enter is pressed.
    Media->setInsertPolicy(QComboBox::NoInsert);
    MediaButton = browseButton("MediaButton", group);
    mediaRow->addWidget(Media, 1);
    mediaRow->addWidget(MediaButton);
    gl->addLayout(mediaRow);
    MediaHint = named(new QLabel(group), "MediaHint");
    MediaHint->setWordWrap(true);
    gl->addWidget(MediaHint);

    gl->addWidget(new QLabel(QStringLiteral("Operating System"), group));
    Opsys = named(new QComboBox(group), "Opsys");
    Opsys->setEditable(true);
    Opsys->setInsertPolicy(QComboBox::NoInsert);
    gl->addWidget(Opsys);
    gl->addStretch(1);
    lay->addWidget(group);

    connect(Button3, &QPushButton::clicked, this, &TNewVMWiz::Button3Click);
    // This signal also fires when code changes the index, which is why Prepare() and mediaResult()
    // block it while they set the platform themselves.
    connect(PForm, &QComboBox::currentIndexChanged, this, &TNewVMWiz::PFormChange);
    // activated fires for the user's choice alone, so showWidths() can refill the list without
    // calling WidthChange().
    connect(Width, &QComboBox::activated, this, &TNewVMWiz::WidthChange);
    connect(MediaButton, &QPushButton::clicked, this, &TNewVMWiz::MediaButtonClick);
    connect(Media, &QComboBox::activated, this, &TNewVMWiz::MediaChange);
    // Covers typed paths. Picking from the list and then leaving the field can call MediaChange()
    // twice; the later call replaces the earlier one.
    connect(Media->lineEdit(), &QLineEdit::editingFinished, this, &TNewVMWiz::MediaChange);
    // Each edit of the system name runs PFormChange() as well, which keeps the chosen width as
    // long as the architecture is the same.
    connect(Opsys, &QComboBox::currentTextChanged, this, &TNewVMWiz::PFormChange);
    return page;
}

QWidget *TNewVMWiz::buildPage2()
{
    auto *page = named(new QWidget, "Page2");
    auto *lay = new QGridLayout(page);
    lay->setContentsMargins(12, 8, 12, 4);

    auto *memory = named(new QGroupBox(QStringLiteral("Memory Size"), page), "MemoryGroup");
    auto *ml = new QGridLayout(memory);
    ml->setVerticalSpacing(2);
    ml->addWidget(new QLabel(QStringLiteral("Please specify the required amount of RAM memory "
                                            "for the virtual machine:"),
                             memory),
                  0, 0, 1, 4);
    RAM = named(new QSlider(Qt::Horizontal, memory), "RAM");
    RAM->setTickPosition(QSlider::TicksBelow);
    RAM->setTickInterval(256);
    RAM->setPageStep(256);
    ml->addWidget(RAM, 1, 0, 1, 2);
    RamSize = named(new QLineEdit(memory), "RamSize");
    RamSize->setValidator(new QIntValidator(0, INT_MAX, RamSize));
    RamSize->setFixedWidth(80);
    ml->addWidget(RamSize, 1, 2);
    ml->addWidget(new QLabel(QStringLiteral("MB"), memory), 1, 3);
    ml->addWidget(new QLabel(QStringLiteral("0MB"), memory), 2, 0, Qt::AlignLeft);
    MaxRAM = named(new QLabel(memory), "MaxRAM");
    ml->addWidget(MaxRAM, 2, 1, Qt::AlignRight);
    ml->setColumnStretch(0, 1);
    ml->setColumnStretch(1, 1);
    lay->addWidget(memory, 0, 0, 1, 2);

    DType = named(new QGroupBox(QStringLiteral("Primary Virtual Hard Disk"), page), "DType");
    auto *dl = new QVBoxLayout(DType);
    // The button ids 0 to 2 are cast to and from DiskChoice, so the texts must stand in the order
    // of that enum.
    DTypeButtons = new QButtonGroup(DType);
    const char *const choices[] = {"Create New Virtual Disk Image.",
                                   "Use an  Existing Virtual Disk Image.",
                                   "Do not use an Virtual Disk Image."};
    for (int i = 0; i < 3; ++i) {
        auto *r = new QRadioButton(QLatin1String(choices[i]), DType);
        r->setObjectName(QStringLiteral("DType%1").arg(i));
        DTypeButtons->addButton(r, i);
        dl->addWidget(r);
    }
    dl->addStretch(1);
    lay->addWidget(DType, 1, 0);

    NewDiskGroup =
        named(new QGroupBox(QStringLiteral("New Virtual Disk Image"), page), "NewDiskGroup");
    auto *nl = new QGridLayout(NewDiskGroup);
    nl->addWidget(new QLabel(QStringLiteral("Disk Image Size:"), NewDiskGroup), 0, 0);
    DSize = named(new QSpinBox(NewDiskGroup), "DSize");
    DSize->setRange(0, INT_MAX);
    DSize->setSingleStep(100);
    nl->addWidget(DSize, 0, 1);
    GB = named(new QLabel(QStringLiteral("MB."), NewDiskGroup), "GB");
    nl->addWidget(GB, 0, 2);
    nl->addWidget(new QLabel(QStringLiteral("Disk Image type:"), NewDiskGroup), 1, 0);
    DiskIm = named(new QComboBox(NewDiskGroup), "DiskIm");
    DiskIm->addItems(DiskFormatTexts());
    // Index 1 is the format DiskImChange() treats as Qcow2, the one that allows encryption and
    // compression.
    DiskIm->setCurrentIndex(1);
    nl->addWidget(DiskIm, 1, 1, 1, 2);
    Enc = named(new QCheckBox(QStringLiteral("Encrypt Disk"), NewDiskGroup), "Enc");
    Comp = named(new QCheckBox(QStringLiteral("Compress Disk"), NewDiskGroup), "Comp");
    nl->addWidget(Enc, 2, 1);
    nl->addWidget(Comp, 2, 2);
    nl->setColumnStretch(2, 1);
    nl->setRowStretch(3, 1);

    ExistingGroup = named(new QGroupBox(QStringLiteral("Select Existing Virtual Disk Image"), page),
                          "ExistingGroup");
    auto *el = new QGridLayout(ExistingGroup);
    el->addWidget(
        new QLabel(QStringLiteral("Please specify the path to the Virtual Disk"), ExistingGroup), 0,
        0, 1, 2);
    QPath = named(new QLineEdit(ExistingGroup), "QPath");
    QPathButton = browseButton("QPathButton", ExistingGroup);
    el->addWidget(QPath, 1, 0);
    el->addWidget(QPathButton, 1, 1);
    IsEnc = named(new QCheckBox(QStringLiteral("Disk is encrypted"), ExistingGroup), "IsEnc");
    el->addWidget(IsEnc, 2, 0, 1, 2);
    el->setRowStretch(3, 1);

    // Both image groups share one place; the disk choice shows one or none.
    lay->addWidget(NewDiskGroup, 1, 1);
    lay->addWidget(ExistingGroup, 1, 1);
    lay->setColumnStretch(1, 1);
    lay->setRowStretch(1, 1);

    // Slider and text field update each other. The loop ends because a slider set to its present
    // value emits nothing and RAMChange() leaves an equal text alone.
    connect(RAM, &QSlider::valueChanged, this, &TNewVMWiz::RAMChange);
    connect(RamSize, &QLineEdit::textChanged, this, &TNewVMWiz::RamSizeChange);
    connect(DTypeButtons, &QButtonGroup::idClicked, this, &TNewVMWiz::DTypeClick);
    connect(DiskIm, &QComboBox::activated, this, &TNewVMWiz::DiskImChange);
    connect(DSize, &QSpinBox::valueChanged, this, &TNewVMWiz::DSizeChange);
    connect(QPathButton, &QPushButton::clicked, this, &TNewVMWiz::QPathButtonClick);
    // Needs both image groups and the buttons in place, since it checks a button and then shows or
    // hides the groups.
    setDiskChoice(DiskChoice::New);
    DSize->setValue(10000);
    // valueChanged fires only when the number really changes, so the size hint is also set
    // directly.
    DSizeChange(DSize->value());
    return page;
}

// Builds the page without deciding what applies to the platform; nextFromPage2() shows or hides
// the kernel group and enables the client box each time the page is entered.
QWidget *TNewVMWiz::buildPage3()
{
    auto *page = named(new QWidget, "Page3");
    auto *lay = new QVBoxLayout(page);
    lay->setContentsMargins(12, 8, 12, 4);
    CLi = named(
        new QCheckBox(QStringLiteral("Use the Vantrel Client (for advanced VM control)"), page),
        "CLi");
    lay->addWidget(CLi);

    KernelGroup = named(new QGroupBox(QStringLiteral("Kernel && Initial Ram Disk Images"), page),
                        "KernelGroup");
    auto *kl = new QGridLayout(KernelGroup);
    kl->addWidget(new QLabel(QStringLiteral("Kernel  Path:"), KernelGroup), 0, 0, 1, 2);
    KPath = named(new QLineEdit(KernelGroup), "KPath");
    KPathButton = browseButton("KPathButton", KernelGroup);
    kl->addWidget(KPath, 1, 0);
    kl->addWidget(KPathButton, 1, 1);
    kl->addWidget(new QLabel(QStringLiteral("Initial Ram Disk (initrd):"), KernelGroup), 2, 0, 1,
                  2);
    InitPath = named(new QLineEdit(KernelGroup), "InitPath");
    InitPathButton = browseButton("InitPathButton", KernelGroup);
    kl->addWidget(InitPath, 3, 0);
    kl->addWidget(InitPathButton, 3, 1);
    lay->addWidget(KernelGroup);
    lay->addStretch(1);

    connect(KPathButton, &QPushButton::clicked, this, &TNewVMWiz::KPathButtonClick);
    connect(InitPathButton, &QPushButton::clicked, this, &TNewVMWiz::InitPathButtonClick);
    return page;
}

// Puts the wizard back to its start. Memory, disk size and disk format are left out because
// nextFromPage1() sets them on each pass to page 2.
void TNewVMWiz::Prepare()
{
    m_platform = LoadPlatform(QStringLiteral("x86"), DefaultWidth(QStringLiteral("x86")));
    {
        // m_platform is already loaded. Without the blocker PFormChange() would run while
        // m_install still holds the last run's defaults.
        const QSignalBlocker block(PForm);
        PForm->setCurrentIndex(0);
    }
    showWidths();
    // The database is read beside the window while the user types a name,
    // so that choosing media answers at once.
    const QString module = OsInfoModulePath(m_ctx);
    // The thread gets its own copy of the path and touches no member, so it may outlast the
    // dialog. It deletes itself when finished.
    QThread *warm = QThread::create([module] { WarmUpOsDatabase(module); });
    connect(warm, &QThread::finished, warm, &QObject::deleteLater);
    warm->start(QThread::LowPriority);
    m_install = InstallDefaults();
    // Makes any detection still running from the last showing out of date, so mediaResult() drops
    // its answer.
    ++m_mediaGeneration;
    // Cleared by hand, because a dropped result returns before it would clear the flag, and Next
    // would then wait for nothing.
    m_detecting = false;
    m_mediaAsked.clear();
    fillMediaList();
    MediaHint->clear();
    IsEnc->setChecked(false);
    Enc->setChecked(false);
    Comp->setChecked(false);
    KPath->clear();
    InitPath->clear();
    QPath->clear();
    showPage(0);
    fillStores(0);
    VMName->clear();
    // Stays in force to the end of the method, so clearing and refilling the list does not run
    // PFormChange() for every change of text.
    const QSignalBlocker block(Opsys);
    Opsys->clear();
    for (const OsPreset &p : ListOsPresets(m_ctx))
        Opsys->addItem(p.name);
    // The first item added to an empty combo box becomes the current one. Index -1 and an empty
    // text undo that, so no preset looks chosen.
    Opsys->setCurrentIndex(-1);
    Opsys->setEditText(QString());
    VMName->setFocus();
}

// Copies the fields as they stand, including those of groups not shown. The receiver has to go by
// disk and kernelGroupShown to know which of them count.
NewVMChoices TNewVMWiz::choices() const
{
    NewVMChoices c;
    c.name = VMName->text();
    c.storeIndex = VMStore->currentIndex();
    c.operatingSystem = Opsys->currentText();
    c.platform = m_platform;
    // Taken from the slider, not the text field: the slider is always within the range set for
    // this host, while the field may be blank.
    c.ram = QString::number(RAM->value());
    c.disk = diskChoice();
    c.formatIndex = DiskIm->currentIndex();
    c.sizeMb = DSize->value();
    c.encrypt = Enc->isChecked();
    c.compress = Comp->isChecked();
    c.existingImage = QPath->text();
    c.existingEncrypted = IsEnc->isChecked();
    c.kernelGroupShown = m_kernelShown;
    c.kernel = KPath->text();
    c.initrd = InitPath->text();
    c.client = CLi->isChecked();
    // With no media, cdrom keeps its initial value. A relative path that was typed is resolved
    // against the current directory.
    const QString media = mediaPath();
    if (!media.isEmpty())
        c.cdrom = StoredMediaImage(m_ctx.programFolder, QFileInfo(media).absoluteFilePath());
    // The system's cards and processors, for the platform it was found for.
    if (m_install.valid && m_install.platformIndex == PForm->currentIndex())
        ApplySystemDefaults(m_install, &c);
    return c;
}

// A text equal to a listed file name, case included, stands for that file's full path; other text
// is itself the path. With setup.iso in the list, "setup.iso" gives the stored path, while
// "/tmp/other.iso" comes back unchanged.
QString TNewVMWiz::mediaPath() const
{
    const QString text = Media->currentText().trimmed();
    const int i = Media->findText(text);
    return i >= 0 ? Media->itemData(i).toString() : text;
}

// Shows file names and keeps each full path as item data, which mediaPath() reads back.
void TNewVMWiz::fillMediaList()
{
    const QSignalBlocker block(Media);
    Media->clear();
    const QDir folder(MediaFolder(m_ctx.programFolder));
    for (const QFileInfo &f :
         folder.entryInfoList({QStringLiteral("*.iso"), QStringLiteral("*.ISO")},
                              QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase))
        Media->addItem(f.fileName(), f.absoluteFilePath());
    // Filling the box selects its first file. Without this reset, that file would count as the
    // chosen media.
    Media->setCurrentIndex(-1);
    Media->setEditText(QString());
}

void TNewVMWiz::MediaButtonClick()
{
    QString file;
    if (!m_ctx.prompter->openFile(QStringLiteral("Specify Installation Media"),
                                  QStringLiteral("CD/DVD Image|*.iso;*.Iso;*.ISO|All Files|*.*"),
                                  MediaFolder(m_ctx.programFolder), &file) ||
        file.isEmpty())
        return;
    // Setting the text from code emits neither activated nor editingFinished, so MediaChange() has
    // to be called by hand. A cancelled file dialog leaves the earlier media in place.
    Media->setEditText(QFileInfo(file).absoluteFilePath());
    MediaChange();
}

// Starts a new detection and makes any earlier one void. The state is updated before the thread
// starts, so the window never pairs the new path with old defaults.
void TNewVMWiz::MediaChange()
{
    const QString path = mediaPath();
    const int generation = ++m_mediaGeneration;
    // Emptied at once, so that neither choices() nor page 2 can use the previous medium's values
    // while the new one is being read.
    m_install = InstallDefaults();
    // Lets nextFromPage1() tell whether the text now in the field has already been looked at.
    m_mediaAsked = path;
    m_detecting = !path.isEmpty();
    if (path.isEmpty()) {
        MediaHint->clear();
        return;
    }
    MediaHint->setText(QStringLiteral("Looking at the media..."));
    // A medium on a slow disk or a database still loading never holds the window.
    const QString module = OsInfoModulePath(m_ctx);
    // The wizard may be destroyed while the worker runs. The worker merely carries this pointer;
    // it is tested and used in the queued call, on the application's thread.
    QPointer<TNewVMWiz> self(this);
    // The worker works on copies of the paths and posts its result through qApp, which outlives
    // the wizard. A worker that has been overtaken is not stopped; it runs to its end and its
    // result is dropped.
    QThread *worker = QThread::create([self, module, path, generation] {
        const MediaInfo media = DetectMedia(module, path);
        QMetaObject::invokeMethod(
            qApp,
            [self, generation, path, media] {
                if (self)
                    self->mediaResult(generation, path, media);
            },
            Qt::QueuedConnection);
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

// Say one pick has generation 4 and the next 5. If the answer for 4 comes last or first, it
// differs from 5 and is ignored, and m_detecting stays true until the answer for 5 arrives.
void TNewVMWiz::mediaResult(int generation, const QString &path, const MediaInfo &media)
{
    if (generation != m_mediaGeneration)
        return; // another medium was chosen since
    m_detecting = false;
    m_install = DefaultsForMedia(media, PhysicalMemoryMb());
    if (!media.recognised()) {
        MediaHint->setText(media.error +
                           QStringLiteral(". It is still attached as the CD-ROM and booted once."));
        // Both ways out emit this signal, since nextFromPage1() may be waiting for it, whether or
        // not the medium was recognised.
        emit mediaDetected();
        return;
    }
    QString hint = media.os.known ? media.os.name : QStringLiteral("Unknown system");
    hint += QStringLiteral(" (%1)").arg(media.arch);
    if (m_install.valid) {
        {
            // PFormChange() must not run here, because m_platform is loaded just below with the
            // width that suits the medium.
            const QSignalBlocker block(PForm);
            PForm->setCurrentIndex(m_install.platformIndex);
        }
        m_platform =
            LoadPlatform(WizardArchitectures().ids.value(m_install.platformIndex), m_install.width);
        showWidths();
        if (!m_install.osText.isEmpty()) {
            const QSignalBlocker block(Opsys);
            // A system that is not among the presets gives index -1, which empties the box, so the
            // text has to be set after the index.
            Opsys->setCurrentIndex(Opsys->findText(m_install.osText));
            Opsys->setEditText(m_install.osText);
        }
        hint += QStringLiteral(": %1 MB of memory and a %2 MB disk on the next page")
                    .arg(m_install.ramMb)
                    .arg(m_install.storageMb);
    }
    MediaHint->setText(hint + QLatin1Char('.'));
    Q_UNUSED(path);
    emit mediaDetected();
}

// Must follow each load of m_platform, or the box would offer the widths of the earlier platform.
// With a single width there is nothing to choose and the box is disabled.
void TNewVMWiz::showWidths()
{
    Width->clear();
    Width->addItems(m_platform.widths);
    Width->setCurrentIndex(m_platform.widthIndex);
    Width->setEnabled(m_platform.widths.size() > 1);
}

void TNewVMWiz::WidthChange()
{
    // Position 1 in the list means 64 bits and anything else 32, the same reading that
    // PFormChange() gives to widthIndex.
    m_platform = LoadPlatform(m_platform.arc, Width->currentIndex() == 1 ? 64 : 32);
}

int TNewVMWiz::currentPage() const
{
    return Pages->currentIndex();
}

// page must be 0 to 2, as it indexes kSubtitles directly. No checks are made here; NextClick()
// makes them before it calls this.
void TNewVMWiz::showPage(int page)
{
    Pages->setCurrentIndex(page);
    Subtitle->setText(QLatin1String(kSubtitles[page]));
    Back->setVisible(page > 0);
    Back->setEnabled(page > 0);
    Next->setVisible(page < 2);
    Finish->setVisible(page == 2);
    // Enter goes on, Escape cancels.
    Next->setDefault(page < 2);
    Finish->setDefault(page == 2);
}

void TNewVMWiz::fillStores(int select)
{
    VMStore->clear();
    VMStore->addItems(m_ctx.storeNames);
    // A negative select picks the last entry: with three stores, -1 gives index 2. With no stores
    // the index stays -1, which nextFromPage1() tests for.
    if (VMStore->count() > 0)
        VMStore->setCurrentIndex(select < 0 ? VMStore->count() - 1 : select);
}

void TNewVMWiz::warn(const QString &text)
{
    m_ctx.prompter->message(MsgType::Warning, text, MsgButtons::Ok);
}

// A page is left only if its own check returns true; if not, the page stays and the check has
// already told the user why.
void TNewVMWiz::NextClick()
{
    if (currentPage() == 0 && nextFromPage1())
        showPage(1);
    else if (currentPage() == 1 && nextFromPage2())
        showPage(2);
}

// Going back checks nothing and clears nothing, but going forward from page 1 again gives page 2
// fresh values.
void TNewVMWiz::BackClick()
{
    if (currentPage() > 0)
        showPage(currentPage() - 1);
}

// Checks name, store and file name in that order, then settles the media or system defaults, and
// last fills page 2 from them. The file check needs a valid store index, so it must follow the
// store check.
bool TNewVMWiz::nextFromPage1()
{
    const QString problem = CheckVMName(VMName->text());
    if (!problem.isEmpty()) {
        warn(problem);
        return false;
    }
    if (VMStore->currentIndex() < 0) {
        if (m_ctx.prompter->message(MsgType::Confirmation,
                                    MsgNoStore() +
                                        QStringLiteral(" Do you wish to add one in the VM Stores "
                                                       "dialog now ?"),
                                    MsgButtons::YesNo) == MsgAnswer::Yes &&
            m_openStores) {
            m_openStores();
            fillStores(0);
        }
        // Stays on page 1 even when a store was just added, so the user sees the filled list and
        // presses Next again.
        return false;
    }
    const QString clash = CheckVMFileFree(m_ctx, VMStore->currentIndex(), VMName->text());
    if (!clash.isEmpty()) {
        m_ctx.prompter->message(MsgType::Error, clash, MsgButtons::Ok);
        return false;
    }
    // The media's values are page 2's: a detection still running (or text
    // typed without leaving the field) is waited for, within a bound.
    if (mediaPath() != m_mediaAsked)
        MediaChange();
    // The wait ends with mediaDetected or after 5 seconds. If time runs out, m_install is still
    // empty and page 2 is filled without the media's values.
    if (m_detecting) {
        QEventLoop loop;
        connect(this, &TNewVMWiz::mediaDetected, &loop, &QEventLoop::quit);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        // Leaving out user input keeps a second click on Next from entering this method again
        // during the wait; timers and the worker's queued result still get through.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // A system typed with no media: the database's values for it, unless a
    // preset of that name gives its own.
    if (mediaPath().isEmpty()) {
        const QString os = Opsys->currentText().trimmed();
        // Drops what an earlier pass found, so a system name that was since cleared or changed to
        // a preset brings no old values along.
        m_install = InstallDefaults();
        if (!os.isEmpty() && !FindOsPreset(m_ctx, os, nullptr))
            m_install = DefaultsForOs(LookupOs(OsInfoModulePath(m_ctx), os), PhysicalMemoryMb());
        // The database's own name, as media would give it.
        if (m_install.valid)
            Opsys->setEditText(m_install.osText);
    }
    // Page 2 starts over each time.
    const bool mediaFits = m_install.valid && m_install.platformIndex == PForm->currentIndex();
    // Defaults found for one platform are not passed on if the user has since chosen another.
    const Page2Values v = PreparePage2(m_ctx, Opsys->currentText(), PhysicalMemoryMb(),
                                       mediaFits ? &m_install : nullptr);
    // The range comes first, because the slider clamps its value to the range in force at that
    // moment.
    RAM->setRange(0, v.maxRam);
    MaxRAM->setText(QString::number(v.maxRam) + QStringLiteral(" MB."));
    RAM->setTickInterval(256);
    RAM->setValue(v.ram);
    // If the slider already stood at this value it emits nothing, and a text field the user had
    // blanked would stay blank.
    RAMChange(RAM->value());
    // Also undoes the switch to an existing image that nextFromPage2() may have made on an earlier
    // pass.
    setDiskChoice(DiskChoice::New);
    DSize->setValue(v.sizeMb);
    DiskIm->setCurrentIndex(1);
    // The check boxes follow the format shown, or Qcow2 could not be encrypted
    // after another format was picked in an earlier pass.
    Enc->setEnabled(true);
    Comp->setEnabled(true);
    return true;
}

// Checks the entries, settles an image left under the same name, then sets up page 3 for the
// platform. A blank memory field is passed to the check as 0.
bool TNewVMWiz::nextFromPage2()
{
    if (!DetailsComplete(diskChoice(), DSize->value(), DiskIm->currentIndex(), QPath->text(),
                         RamSize->text().toInt())) {
        warn(MsgRequiredDetails());
        return false;
    }
    if (diskChoice() == DiskChoice::New) {
        // An image of that name already there is offered for use or deletion.
        QString useAs;
        // Refused keeps the user on page 2. Use turns the choice into an existing image, so that
        // choices() reports the file found instead of a new disk. Free and Deleted go on with the
        // new disk.
        switch (SettleLeftImage(m_ctx, VMStore->currentIndex(), VMName->text(),
                                DiskIm->currentIndex(), &useAs)) {
        case LeftImage::Refused:
            return false;
        case LeftImage::Use:
            setDiskChoice(DiskChoice::Existing);
            QPath->setText(useAs);
            break;
        case LeftImage::Free:
        case LeftImage::Deleted:
            break;
        }
    }
    // Kept in a member because choices() reports it too. Platforms other than x86 get the kernel
    // fields, and the client box is enabled for x86 alone.
    m_kernelShown = m_platform.arc != QLatin1String("x86");
    KernelGroup->setVisible(m_kernelShown);
    CLi->setEnabled(!m_kernelShown);
    return true;
}

void TNewVMWiz::PFormChange()
{
    // Each platform starts at its default width; the medium's when it is
    // the medium's platform (a 32-bit-only medium).
    const QString arc = WizardArchitectures().ids.value(PForm->currentIndex());
    // The default is the last resort. With x86 set to 32 bits, typing a system name comes through
    // here with the same architecture and widthIndex 0, so 32 is kept.
    int width = DefaultWidth(arc);
    if (m_install.valid && m_install.platformIndex == PForm->currentIndex())
        width = m_install.width;
    else if (arc == m_platform.arc)
        width = m_platform.widthIndex == 1 ? 64 : 32;
    m_platform = LoadPlatform(arc, width);
    showWidths();
}

void TNewVMWiz::RAMChange(int value)
{
    // Writing an equal text again would move the cursor while the user types, and this test also
    // ends the exchange with RamSizeChange().
    if (RamSize->text() != QString::number(value))
        RamSize->setText(QString::number(value));
}

void TNewVMWiz::RamSizeChange(const QString &text)
{
    // An empty field is a stage of typing: the slider keeps its value, so the user can clear the
    // number and enter another.
    if (text.isEmpty())
        return;
    bool ok = false;
    const int typed = text.toInt(&ok);
    // With a maximum of 8192, typing 9000 leaves the slider at 8192, and the field is then set
    // back to 8192. The direct call is needed because a slider already at 8192 emits no signal. A
    // number too large for an int counts as the maximum.
    RAM->setValue(ok ? typed : RAM->maximum());
    // Beyond the host's memory the field goes back to what the track bar holds.
    if (!ok || typed != RAM->value())
        RAMChange(RAM->value());
}

DiskChoice TNewVMWiz::diskChoice() const
{
    const int id = DTypeButtons->checkedId();
    // checkedId() is -1 while no button is checked, and that counts as a new disk.
    return id < 0 ? DiskChoice::New : DiskChoice(id);
}

void TNewVMWiz::setDiskChoice(DiskChoice choice)
{
    DTypeButtons->button(int(choice))->setChecked(true);
    // idClicked reports clicks by the user, not setChecked(), so the groups have to be switched by
    // hand.
    DTypeClick();
}

// The third choice, no disk image, matches neither test and hides both groups.
void TNewVMWiz::DTypeClick()
{
    NewDiskGroup->setVisible(diskChoice() == DiskChoice::New);
    ExistingGroup->setVisible(diskChoice() == DiskChoice::Existing);
}

void TNewVMWiz::DiskImChange(int index)
{
    const bool qcow2 = index == 1;
    if (!qcow2) {
        // Unticked as well as disabled, because choices() reads the ticks whether or not the boxes
        // are enabled.
        Enc->setChecked(false);
        Comp->setChecked(false);
    }
    Enc->setEnabled(qcow2);
    Comp->setEnabled(qcow2);
}

void TNewVMWiz::DSizeChange(int value)
{
    GB->setText(DiskSizeHint(value));
}

// The store index is valid by now, since nextFromPage1() lets nobody past without a store.
// Cancelling the file dialog leaves the path as it was.
void TNewVMWiz::QPathButtonClick()
{
    QString file;
    if (!m_ctx.prompter->openFile(QStringLiteral("Specify Disk Image"),
                                  QStringLiteral("Disk Images|*.qcow;*.qcow2;*.vmdk;*.dsk;*.raw"),
                                  StoreFolder(m_ctx, VMStore->currentIndex()), &file) ||
        file.isEmpty())
        return;
    QPath->setText(StoredImageChoice(m_ctx, VMStore->currentIndex(), file));
}

void TNewVMWiz::KPathButtonClick()
{
    QString file;
    // A cancelled dialog or an empty name keeps the path already entered; a chosen file is stored
    // as an absolute path, so it does not depend on the working directory.
    if (m_ctx.prompter->openFile(QStringLiteral("Specify Image"), QStringLiteral("All File|*.*"),
                                 QString(), &file) &&
        !file.isEmpty())
        KPath->setText(QFileInfo(file).absoluteFilePath());
}

void TNewVMWiz::InitPathButtonClick()
{
    QString file;
    if (m_ctx.prompter->openFile(QStringLiteral("Specify Image"), QStringLiteral("All File|*.*"),
                                 QString(), &file) &&
        !file.isEmpty())
        InitPath->setText(QFileInfo(file).absoluteFilePath());
}

void TNewVMWiz::Button3Click()
{
    // If no store was added, the list and the user's selection stay untouched; otherwise the list
    // is read again and its last entry selected.
    if (StoresAddNew(m_ctx))
        fillStores(-1);
}
