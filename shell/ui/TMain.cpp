/*
 * Runs the main window: a tree of virtual machines beside three lists of the selected machine's
 * properties, with the menus, tool bar and tray icon around them. init() fills the shared context
 * m_ctx, builds the widgets, wires the helper objects to them and then loads the data, in an order
 * where each step uses what earlier ones made. A change of the tree's current node runs TVClick(),
 * which stores the node's path and name in m_selectedVmPath and m_selectedVmName and refills the
 * lists; most commands then act on that path. Double-clicked rows leave as signals that the editor
 * objects answer, and their change signals lead back to a refill. Whatever alters the set of
 * machines goes through rebuildCatalogue(), after which the caller selects a node again.
 */
#include "shell/ui/TMain.h"

#include "launch/EmulatorProbe.h"
#include "launch/EmulatorProgram.h"

#include "creation/ui/TDefProWiz.h"
#include "creation/VMCreation.h"
#include "creation/ui/TNewOpsys.h"
#include "creation/ui/TNewVMWiz.h"
#include "creation/ui/TOpsys.h"
#include "creation/ui/TSelOPSys.h"
#include "disks/ui/TMediaStoreWiz.h"
#include "disks/ui/TNewDisk.h"
#include "disks/ui/TSnapshots.h"
#include "disks/ui/TWait.h"
#include "editors/DriveEditors.h"
#include "editors/NetworkPorts.h"
#include "editors/PropertyViews.h"
#include "editors/RunningEditNotice.h"
#include "editors/ui/DeviceEditors.h"
#include "editors/ui/PropertyEditors.h"
#include "host/Accelerator.h"
#include "host/FileTransfer.h"
#include "host/UpdateCheck.h"
#include "host/ui/TFTPSetup.h"
#include "host/ui/TInfo.h"
#include "host/ui/TNewUSBDev.h"
#include "host/ui/TSelDir.h"
#include "host/ui/TUSBDev.h"
#include "host/ui/TUSBList.h"
#include "host/ui/TUSBPhy.h"
#include "host/ui/TUpConf.h"
#include "launch/MachineTracker.h"
#include "launch/PauseWatcher.h"
#include "launch/ProcessTable.h"
#include "platform/Prompter.h"
#include "platform/ServiceControl.h"
#include "platform/Shell.h"
#include "platform/ui/DesktopShell.h"
#include "platform/ui/FlatTabs.h"
#include "shell/StoreWatcher.h"
#include "platform/Paths.h"
#include "platform/UsbHostDevices.h"
#include "platform/ProgramLayout.h"
#include "platform/ui/QtPrompter.h"
#include "platform/ui/TDialogBase.h"
#include "platform/ProgramSettings.h"
#include "shell/Startup.h"
#include "shell/UserManual.h"
#include "shell/ui/TAboutBox.h"
#include "launch/ui/TMachineMenu.h"
#include "shell/ui/TLastRunFrm.h"
#include "shell/ui/TVMStores.h"
#include "libvirt/HostList.h"
#include "libvirt/HostsModel.h"
#include "libvirt/ui/THostPanel.h"
#include "libvirt/ui/THostsDialog.h"
#include "vmdef/CatalogueModel.h"
#include "vmdef/Stores.h"
#include "vmdef/VMFile.h"

#include <QAction>
#include <QMessageBox>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QCursor>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <utility>

namespace {

// TVClick() compares the current node's caption with this text to recognise the root, so it has to
// match the caption the tree shows there.
const QString RootText = QStringLiteral("Virtual Machines");
// Both roles are stored on column 0 of a property row. TagRole holds the number that picks the
// row's icon and tells the editors what was activated. ItemRole is set only for rows that carry an
// item string, so reading it elsewhere gives an empty string.
constexpr int TagRole = Qt::UserRole + 1;
constexpr int ItemRole = Qt::UserRole + 2;

QAction *namedAction(QObject *parent, const QString &name, const QString &text)
{
    auto *a = new QAction(text, parent);
    a->setObjectName(name);
    return a;
}

QAction *addItem(QMenu *menu, const QString &name, const QString &text)
{
    QAction *a = menu->addAction(text);
    a->setObjectName(name);
    return a;
}

void addSeparator(QMenu *menu, const QString &name)
{
    menu->addSeparator()->setObjectName(name);
}

QTreeWidget *reportList(const QString &name, const QString &first, QWidget *parent)
{
    auto *lv = new QTreeWidget(parent);
    lv->setObjectName(name);
    lv->setRootIsDecorated(false);
    lv->setUniformRowHeights(true);
    lv->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lv->setSelectionBehavior(QAbstractItemView::SelectRows);
    lv->setSelectionMode(QAbstractItemView::SingleSelection);
    lv->setHeaderLabels({first, QStringLiteral("Setting")});
    // With a stretching last section the second column would take all the remaining width, and the
    // 370 set below would have no effect. fillView() may widen column 0 later.
    lv->header()->setStretchLastSection(false);
    lv->setColumnWidth(0, 250);
    lv->setColumnWidth(1, 370);
    lv->setIconSize(QSize(16, 16));
    return lv;
}

// A dialog with what it needs from the window set before its first use.
template <class T, class Set> T *prepared(T *dialog, Set set)
{
    set(dialog);
    return dialog;
}

} // namespace

// The null prompter, shell and services make init() create the real ones and keep them in this
// window.
TMain::TMain(QWidget *parent)
    : TMain(DetectProgramLayout(QCoreApplication::applicationDirPath()), nullptr, nullptr, nullptr,
            parent)
{}

// Takes a plain folder in place of a detected layout, and lets the caller supply its own prompter,
// shell and service control; each one left null is created by init().
TMain::TMain(const QString &programFolder, Prompter *prompter, Shell *shell,
             ServiceControl *services, QWidget *parent)
    : TMain(PortableLayout(programFolder), prompter, shell, services, parent)
{}

// The other two constructors end here. The lambdas run when their dialog or panel is first asked
// for, not now, so they may use m_ctx, m_images and the widgets, which init() fills in the body.
// Nothing may ask for a dialog before that.
TMain::TMain(const ProgramLayout &layout, Prompter *prompter, Shell *shell,
             ServiceControl *services, QWidget *parent)
    : QMainWindow(parent)
    , HostPanel([this] {
        auto *panel = new THostPanel(m_ctx);
        // Needs Splitter1 and TV, so the panel cannot be built before buildClientArea() has run.
        AttachHostPanel(Splitter1, TV, panel);
        connect(panel, &THostPanel::machineImported, this, [this] { reloadCatalogue(); });
        // As after Delete.
        connect(panel, &THostPanel::localMachineRemoved, this, [this] {
            PC2->setVisible(false);
            RebuildAndSelect(QString());
        });
        return panel;
    })
    , LastRunFrm([this] { return new TLastRunFrm(m_ctx.prompter, this); })
    , AboutBox([this] {
        return prepared(new TAboutBox(this), [this](auto *d) { d->setProgramIcon(m_appIcon); });
    })
    , NewOpsys([this] { return new TNewOpsys(this); })
    , Opsys([this] {
        // Dialogs that use one another are built together: asking for Opsys also builds NewOpsys,
        // since the setter calls its get().
        return prepared(new TOpsys(m_ctx, m_images, nullptr, this),
                        [this](auto *d) { d->setDefinitionDialog(NewOpsys.get()); });
    })
    , DefProWiz([this] {
        return prepared(new TDefProWiz(this), [this](auto *d) { d->setPrompter(m_ctx.prompter); });
    })
    , VMStores([this] { return new TVMStores(m_ctx, m_images, this); })
    , HostsDialog([this] { return new THostsDialog(m_ctx, this); })
    , SelDir([this] { return new TSelDir(this); })
    , FTPSetup([this] {
        return prepared(new TFTPSetup(m_ctx, this),
                        [this](auto *d) { d->setFolderDialog(SelDir.get()); });
    })
    , Info([this] { return new TInfo(m_ctx, this); })
    , UpConf([this] { return new TUpConf(this); })
    , NewDisk([this] {
        return prepared(new TNewDisk(m_ctx, this),
                        [this](auto *d) { d->selectedVm = selection(); });
    })
    , NewUSBDev([this] { return new TNewUSBDev(this); })
    , USBList([this] {
        // The device monitor starts with the first USB list, not the window.
        if (!m_usbSource)
            m_usbSource = new UdevUsbDeviceSource(this);
        return new TUSBList(m_usbSource, this);
    })
    , USBPhy([this] {
        return prepared(new TUSBPhy(m_ctx, this),
                        [this](auto *d) { d->setScanDialog(USBList.get()); });
    })
    , USBDev([this] {
        auto *d = new TUSBDev(m_ctx, m_images, this);
        d->selectedVm = selection();
        // This pulls in a chain: USBPhy asks for USBList, and USBList creates the USB device
        // source. Opening the USB dialog is therefore enough to start the device monitor.
        d->setDialogs(NewUSBDev.get(), USBPhy.get());
        // A new USB disk image starts in the VM's store folder.
        d->setCreateDisk([this](const QString &) {
            return NewDisk->CreateDiskWithDialog(DiskSlot::None, false);
        });
        return d;
    })
    , Wait([this] { return new TWait(this); })
    , MediaStoreWiz([this] {
        return prepared(new TMediaStoreWiz(m_ctx, this),
                        [this](auto *d) { d->setWaitWindow(Wait.get()); });
    })
    , Snapshots([this] {
        return prepared(new TSnapshots(m_ctx, m_images, this),
                        [this](auto *d) { d->selectedVm = selection(); });
    })
    , NewVMWiz([this] {
        // The wizard is given VMStores1Click() and not the dialog itself, so the store watcher is
        // set up again after stores were edited from inside the wizard.
        return prepared(new TNewVMWiz(m_ctx, this),
                        [this](auto *d) { d->setStoresDialog([this] { VMStores1Click(); }); });
    })
{
    init(layout, prompter, shell, services);
}

TMain::~TMain()
{
    // Done here, while the accelerator, the timers and the other child objects still exist; Qt
    // deletes the children only after this body has ended.
    FormDestroy();
}

// The order of the steps matters. The context comes first because the helpers are built on it; the
// menus precede the tool bar, which uses AddMenu and MachineMenuBar; the client area makes the
// catalogue that the tracker is given. FormCreate() comes near the end because loading the data
// touches nearly all of these.
void TMain::init(const ProgramLayout &layout, Prompter *prompter, Shell *shell,
                 ServiceControl *services)
{
    setObjectName(QStringLiteral("Main"));
    setWindowTitle(QStringLiteral("Vantrel 6.0"));
    resize(1014, 768);

    UseProgramLayout(m_ctx, layout);
    // Each of the three services follows this pattern: one passed in is merely pointed to and must
    // outlive the window's use of it, while one created here is held by a unique_ptr member.
    if (!prompter) {
        m_ownPrompter = std::make_unique<QtPrompter>(this);
        prompter = m_ownPrompter.get();
    }
    if (!shell) {
        m_ownShell = std::make_unique<DesktopShell>();
        shell = m_ownShell.get();
    }
    m_ctx.prompter = prompter;
    m_ctx.shell = shell;
    // Qt keeps override cursors on a stack, so each busy(true) needs exactly one busy(false). A
    // missing one leaves the wait cursor on for the whole program.
    m_ctx.busy = [](bool on) {
        if (on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    if (!services) {
        m_ownServices = std::make_unique<KvmServiceControl>();
        services = m_ownServices.get();
    }
    m_services = services;
    m_accel = new Accelerator(m_ctx, m_services, this);
    m_ftp = new FileTransferServer(m_ctx, this);
    m_update = new UpdateCheck(m_ctx, this);

    // The tracker owns both timers and runs their passes.
    m_tracker = new MachineTracker(m_ctx, this);
    m_tracker->setServiceControl(m_services);
    // SysTimer and ProcTimer are further pointers to the tracker's timers. This class starts
    // SysTimer in StartUp() and stops both in FormDestroy(), but must not delete them.
    SysTimer = m_tracker->sysTimer();
    SysTimer->setObjectName(QStringLiteral("SysTimer"));
    ProcTimer = m_tracker->procTimer();
    ProcTimer->setObjectName(QStringLiteral("ProcTimer"));

    buildMenus();
    // The stores are listed while the rest of the window is built; not
    // earlier: the menu bar's first look for a session bus may start a
    // process, and a worker busy with thousands of names slowed that wait
    // by 4 ms.
    m_listingAhead = std::make_unique<StoreListingAhead>();
    // The result is used up by the first rebuildCatalogue(), which resets the pointer; later
    // rebuilds pass null in its place.
    m_listingAhead->start(m_ctx);
    buildToolBar();
    buildClientArea();
    buildStatusBar();

    connect(m_accel, &Accelerator::statusPanelText, this, &TMain::setStatusPanelText);
    connect(m_accel, &Accelerator::menusChanged, this, [this](bool install, bool uninstall) {
        ACC1->setEnabled(install);
        Acc2->setEnabled(uninstall);
    });
    connect(FTPStart, &QAction::triggered, this, &TMain::FTPStartClick);
    connect(FTPStop, &QAction::triggered, m_ftp, &FileTransferServer::FTPStopClick);
    connect(ConfigureFTPServer1, &QAction::triggered, this,
            [this] { m_ctx.prompter->execDialog(FTPSetup.get()); });
    // The item has already flipped its mark; the setting decides.
    connect(CheckForUpdates1, &QAction::triggered, m_update, [this](bool checked) {
        // The argument is the state before the click. Ticking a clear item arrives here as checked
        // = true, so false is passed on.
        m_update->CheckForUpdates1Click(!checked);
        showSettings(); // a failed write leaves the mark as it was
    });
    // The marks follow the settings, whoever wrote them (the update dialog's box).
    connect(m_ctx.settingsChanges.get(), &SettingsChanges::changed, this, &TMain::showSettings,
            Qt::QueuedConnection);
    connect(CheckForUpdates2, &QAction::triggered, m_update, &UpdateCheck::CheckForUpdates2Click);
    // The USB devices row opens the USB dialog; it writes as it goes.
    connect(this, &TMain::hardwareRowActivated, this, [this](int tag) {
        // The same signal also goes to the device and property editors, so this slot picks out its
        // one row and leaves the rest to them.
        if (tag != RowTag::UsbDevices)
            return;
        m_ctx.prompter->execDialog(USBDev.get());
        tellIfRunning();
        LoadPropertyViews();
    });
    connect(ACC1, &QAction::triggered, m_accel, &Accelerator::ACC1Click);
    connect(Acc2, &QAction::triggered, m_accel, &Accelerator::Acc2Click);
    m_tracker->setCatalogue(m_catalogue);
    // Must exist before FormCreate(): filling the catalogue asks it for the paused machines, and
    // selecting a node asks whether that one is paused. It is started only after a successful
    // start-up.
    m_pauses = new PauseWatcher(m_ctx, this);
    connect(m_pauses, &PauseWatcher::pausedChanged, this, &TMain::showPaused);
    m_storeWatcher = new StoreWatcher(this);
    // The watcher's reload keeps the current machine selected, unlike the rebuild after a
    // deletion, which goes to the root.
    connect(m_storeWatcher, &StoreWatcher::vmFilesChanged, this, &TMain::reloadCatalogue);
    connect(m_tracker, &MachineTracker::propertyViewsChanged, this, &TMain::refillViews);
    connect(m_tracker, &MachineTracker::dockRequested, this, &TMain::DockToTray);
    connect(m_tracker, &MachineTracker::statusPanelText, this, &TMain::setStatusPanelText);
    connect(m_tracker, &MachineTracker::launchFailed, this, &TMain::refreshLogMemo);
    connect(m_tracker, &MachineTracker::launchHint, this, &TMain::showLaunchHint);
    connect(m_tracker, &MachineTracker::passFinished, this, &TMain::showSelectedStatus);

    // An installed program's first start makes the user's data folder.
    QString error;
    if (!CreateDataFolder(layout, &error)) {
        // Without its data folder the program loads nothing: FormCreate(), CreateForms() and
        // connectDeviceEditors() are all passed over. m_startupFailed tells showEvent() not to
        // queue FormShow() and FormDestroy() not to call StopAtExit().
        showError(error);
        m_startupFailed = true;
        return;
    }
    FormCreate();
    // FormCreate() can set the flag itself, when the image lists do not load. The machine menu and
    // the property editors are then not created.
    if (!m_startupFailed) {
        CreateForms();
        m_pauses->start();
    }
    connectDeviceEditors();
}

// Joins the device editors to the window in both directions: row activations and menu commands go
// to them, and their change signal refills the lists. They reach the disk, media and snapshot
// dialogs through callbacks set here, so those dialogs stay unbuilt until an editor asks for one.
void TMain::connectDeviceEditors()
{
    m_devices = new DeviceEditors(m_ctx, this, this);
    m_devices->selectedVm = selection();
    connect(m_devices, &DeviceEditors::propertyViewsChanged, this, [this] {
        // The selection may have moved to the root by the time an editor reports a change; there
        // are then no property rows to refill.
        if (IsVmPath(m_selectedVmPath)) {
            tellIfRunning();
            LoadPropertyViews();
        }
    });
    // The disk dialogs behind the path dialog's buttons and the snapshot row
    // (each built on first use).
    m_devices->createDisk = [this](int tag) {
        // Turns the drive row's tag into the slot the new image is meant for: DriveTag::HardDisk2
        // gives HardDiskC, and a tag that is none of the four hard disks gives None.
        const DiskSlot slot = tag == DriveTag::HardDisk0   ? DiskSlot::HardDiskA
                              : tag == DriveTag::HardDisk1 ? DiskSlot::HardDiskB
                              : tag == DriveTag::HardDisk2 ? DiskSlot::HardDiskC
                              : tag == DriveTag::HardDisk3 ? DiskSlot::HardDiskD
                                                           : DiskSlot::None;
        return NewDisk.get()->CreateDiskWithDialog(slot, false);
    };
    m_devices->importMedia = [this] { return MediaStoreWiz.get()->RunMediaImportWizard(); };
    m_devices->selectSnapshot = [this] { return Snapshots.get()->SelectSnapshot(); };
    connect(this, &TMain::driveRowActivated, m_devices, &DeviceEditors::DLVDblClick);
    connect(this, &TMain::hardwareRowActivated, m_devices, &DeviceEditors::HLVDblClick);
    connect(this, &TMain::advancedRowActivated, m_devices, &DeviceEditors::ALVDblClick);
    connect(AddNewNetworkCard1, &QAction::triggered, m_devices,
            &DeviceEditors::AddNewNetworkCard1Click);
    connect(AddNewSerialPort1, &QAction::triggered, m_devices,
            &DeviceEditors::AddNewSerialPort1Click);
    connect(AddNewParallelPort1, &QAction::triggered, m_devices,
            &DeviceEditors::AddNewParallelPort1Click);
    // Delete commands act only while the Hardware view has the focus.
    const auto deleteCommand = [this](QAction *action, DeviceKind kind) {
        connect(action, &QAction::triggered, this, [this, kind] {
            // The kind comes from the menu item, while the caption and item string come from the
            // current row, which is null when the list is empty. focusWidget() here is the
            // window's own focus child, so an open menu does not hide that the list had the focus.
            QTreeWidgetItem *row = HLV->currentItem();
            if (focusWidget() == HLV && row)
                m_devices->deleteSelected(kind, row->text(0), row->data(0, ItemRole).toString());
        });
    };
    deleteCommand(DeleteSelectedNetworkCard1, DeviceKind::NetworkCard);
    deleteCommand(DeleteSelectedSerialPort1, DeviceKind::SerialPort);
    deleteCommand(DeleteSelectedParallelPort1, DeviceKind::ParallelPort);
}

// Creates the actions and connects those whose slots belong to this class. Actions served by the
// accelerator, the file transfer server and the update check are connected in init(), and those
// for devices in connectDeviceEditors(), because these objects do not exist yet.
void TMain::buildMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));

    QMenu *file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("File1"));
    Exit1 = addItem(file, QStringLiteral("Exit1"), QStringLiteral("&Exit"));

    // Launch and Stop (the tool bar's own actions, made in buildToolBar)
    // with their keys shown; filled once the tool bar exists.
    MachineMenuBar = bar->addMenu(QStringLiteral("&Machine"));
    MachineMenuBar->setObjectName(QStringLiteral("Machine1"));

    QMenu *opt = bar->addMenu(QStringLiteral("&Options"));
    opt->setObjectName(QStringLiteral("Options1"));
    CreateNewVirtualDisk1 = addItem(opt, QStringLiteral("CreateNewVirtualDisk1"),
                                    QStringLiteral("Create New Virtual Disk"));
    addSeparator(opt, QStringLiteral("N1"));
    ACC1 = addItem(opt, QStringLiteral("ACC1"), QStringLiteral("Install KQEMU Accelerator"));
    Acc2 = addItem(opt, QStringLiteral("Acc2"), QStringLiteral("Uninstall KQEMU Accelerator"));
    addSeparator(opt, QStringLiteral("N20"));
    ShowLastLaunchCommand1 = addItem(opt, QStringLiteral("ShowLastLaunchCommand1"),
                                     QStringLiteral("Show Last Run Command"));
    addSeparator(opt, QStringLiteral("N3"));
    ConfigureOperatingSystemDefaults1 =
        addItem(opt, QStringLiteral("ConfigureOperatingSystemDefaults1"),
                QStringLiteral("Configure Operating System Defaults"));
    QemuVersionControlManager1 = addItem(opt, QStringLiteral("QemuVersionControlManager1"),
                                         QStringLiteral("Qemu Version Control Manager"));
    QemuVersionControlManager1->setVisible(false);
    ConfigureMediaImagePaths1 = addItem(opt, QStringLiteral("ConfigureMediaImagePaths1"),
                                        QStringLiteral("Configure Media/Image Paths"));
    ConfigureMediaImagePaths1->setVisible(false);
    addSeparator(opt, QStringLiteral("N6"));
    VMStores1 = addItem(opt, QStringLiteral("VMStores1"), QStringLiteral("VM Stores"));
    LibvirtHosts1 = addItem(opt, QStringLiteral("LibvirtHosts1"), QStringLiteral("libvirt Hosts…"));
    SendToLibvirtHost1 =
        addItem(opt, QStringLiteral("SendToLibvirtHost1"), QStringLiteral("Send to libvirt Host…"));
    addSeparator(opt, QStringLiteral("N7"));
    BrowseMediaImageFolder1 = addItem(opt, QStringLiteral("BrowseMediaImageFolder1"),
                                      QStringLiteral("Browse Default Media Image Folder"));
    addSeparator(opt, QStringLiteral("N17"));
    drv = addItem(opt, QStringLiteral("drv"),
                  QStringLiteral("Stop All Accelerator Drivers On Vantrel Close"));
    drv->setCheckable(true);
    addSeparator(opt, QStringLiteral("N12"));
    pp2 = addItem(opt, QStringLiteral("pp2"), QStringLiteral("Change Language"));
    pp2->setEnabled(false);
    addSeparator(opt, QStringLiteral("pp1"));
    CheckForUpdates1 = addItem(opt, QStringLiteral("CheckForUpdates1"),
                               QStringLiteral("Check for Updates on startup"));
    CheckForUpdates1->setCheckable(true);

    QMenu *ft = bar->addMenu(QStringLiteral("File Transfer"));
    ft->setObjectName(QStringLiteral("FileTransfer1"));
    FTPStart =
        addItem(ft, QStringLiteral("FTPStart"), QStringLiteral("Start File Transfer Server"));
    FTPStop = addItem(ft, QStringLiteral("FTPStop"), QStringLiteral("Stop File Transfer Server"));
    addSeparator(ft, QStringLiteral("N10"));
    ConfigureFTPServer1 = addItem(ft, QStringLiteral("ConfigureFTPServer1"),
                                  QStringLiteral("Configure File Transfer Server"));

    QMenu *session = bar->addMenu(QStringLiteral("&Session"));
    session->setObjectName(QStringLiteral("Session1"));
    // The menu's action is its entry in the bar, so hiding that action takes the whole menu out of
    // the bar.
    Session1 = session->menuAction();
    Session1->setObjectName(QStringLiteral("Session1"));
    Session1->setVisible(false);
    PauseSession1 =
        addItem(session, QStringLiteral("PauseSession1"), QStringLiteral("Pause Session"));
    addSeparator(session, QStringLiteral("N8"));
    RebootSession1 =
        addItem(session, QStringLiteral("RebootSession1"), QStringLiteral("Reboot Session"));
    addSeparator(session, QStringLiteral("N9"));
    QuitSession1 = addItem(session, QStringLiteral("QuitSession1"), QStringLiteral("Quit Session"));

    QMenu *help = bar->addMenu(QStringLiteral("Help"));
    help->setObjectName(QStringLiteral("Help1"));
    Index1 = addItem(help, QStringLiteral("Index1"), QStringLiteral("View User Manual"));
    addSeparator(help, QStringLiteral("N4"));
    CheckForUpdates2 =
        addItem(help, QStringLiteral("CheckForUpdates2"), QStringLiteral("Check For Updates"));
    addSeparator(help, QStringLiteral("N11"));
    About1 = addItem(help, QStringLiteral("About1"), QStringLiteral("About"));

    // One menu for three uses: the Add/Remove Hardware button opens it, and so do a right click
    // and the Menu key on the Hardware list. It has to exist before buildToolBar() attaches it.
    AddMenu = new QMenu(this);
    AddMenu->setObjectName(QStringLiteral("AddMenu"));
    AddNewNetworkCard1 = addItem(AddMenu, QStringLiteral("AddNewNetworkCard1"),
                                 QStringLiteral("Add New Network Card"));
    AddNewSerialPort1 = addItem(AddMenu, QStringLiteral("AddNewSerialPort1"),
                                QStringLiteral("Add New Serial Port"));
    AddNewParallelPort1 = addItem(AddMenu, QStringLiteral("AddNewParallelPort1"),
                                  QStringLiteral("Add New Parallel Port"));
    addSeparator(AddMenu, QStringLiteral("N5"));
    DeleteSelectedNetworkCard1 = addItem(AddMenu, QStringLiteral("DeleteSelectedNetworkCard1"),
                                         QStringLiteral("Delete Selected Network Card"));
    DeleteSelectedSerialPort1 = addItem(AddMenu, QStringLiteral("DeleteSelectedSerialPort1"),
                                        QStringLiteral("Delete Selected Serial Port"));
    DeleteSelectedParallelPort1 = addItem(AddMenu, QStringLiteral("DeleteSelectedParallelPort1"),
                                          QStringLiteral("Delete Selected Parallel Port"));

    // Not attached to the tray icon; trayActivated() pops it up itself at the mouse pointer.
    Dock = new QMenu(this);
    Dock->setObjectName(QStringLiteral("Dock"));
    RestoreVantrel1 =
        addItem(Dock, QStringLiteral("RestoreVantrel1"), QStringLiteral("Restore Vantrel"));
    addSeparator(Dock, QStringLiteral("N2"));
    ScreenCapture1 =
        addItem(Dock, QStringLiteral("ScreenCapture1"), QStringLiteral("Screen Capture"));
    addSeparator(Dock, QStringLiteral("N16"));
    QuitVantrel1 = addItem(Dock, QStringLiteral("QuitVantrel1"), QStringLiteral("Quit Vantrel"));

    connect(Exit1, &QAction::triggered, this, &TMain::Exit1Click);
    connect(ShowLastLaunchCommand1, &QAction::triggered, this, &TMain::ShowLastLaunchCommand1Click);
    connect(ConfigureOperatingSystemDefaults1, &QAction::triggered, this,
            &TMain::ConfigureOperatingSystemDefaults1Click);
    connect(VMStores1, &QAction::triggered, this, &TMain::VMStores1Click);
    connect(LibvirtHosts1, &QAction::triggered, this, &TMain::LibvirtHosts1Click);
    connect(SendToLibvirtHost1, &QAction::triggered, this, &TMain::SendToLibvirtHost1Click);
    connect(CreateNewVirtualDisk1, &QAction::triggered, this, &TMain::CreateNewVirtualDisk1Click);
    connect(BrowseMediaImageFolder1, &QAction::triggered, this,
            &TMain::BrowseMediaImageFolder1Click);
    connect(drv, &QAction::triggered, this, &TMain::drvClick);
    connect(Index1, &QAction::triggered, this, &TMain::Index1Click);
    connect(About1, &QAction::triggered, this, &TMain::About1Click);
    connect(RestoreVantrel1, &QAction::triggered, this, &TMain::RestoreVantrel1Click);
    connect(ScreenCapture1, &QAction::triggered, this, &TMain::ScreenCapture1Click);
    connect(QuitVantrel1, &QAction::triggered, this, &TMain::QuitVantrel1Click);
}

void TMain::buildToolBar()
{
    ToolBar2 = addToolBar(QStringLiteral("ToolBar2"));
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    ToolBar2->setMovable(false);
    ToolBar2->setFloatable(false);
    ToolBar2->setIconSize(QSize(24, 24));
    ToolBar2->setFixedHeight(29 + 6);
    ToolBar2->setContextMenuPolicy(Qt::PreventContextMenu);
    // The images are not loaded at this point, so the button keeps its picture number in a
    // property. refreshToolIcons() reads it and sets the icon once LoadImageLists() has succeeded.
    // A button added here must also be named in that function's list to get its picture.
    auto button = [this](const QString &name, const QString &hint, int image) {
        QAction *a = namedAction(this, name, hint);
        a->setToolTip(hint);
        a->setProperty("imageIndex", image);
        ToolBar2->addAction(a);
        ToolBar2->widgetForAction(a)->setObjectName(name);
        return a;
    };
    ToolButton1 = button(QStringLiteral("ToolButton1"), QStringLiteral("Create New VM"), 1);
    ToolButton6 = button(QStringLiteral("ToolButton6"), QStringLiteral("Delete Selected VM"), 2);
    ToolBar2->addSeparator();
    Play = button(QStringLiteral("Play"), QStringLiteral("Launch Selected VM"), 3);
    Stop = button(QStringLiteral("Stop"), QStringLiteral("Stop Selected VM"), 4);
    ToolBar2->addSeparator();
    ToolButton8 = button(QStringLiteral("ToolButton8"),
                         QStringLiteral("Create disk image from removable media"), 10);
    ToolBar2->addSeparator();
    ToolButton2 = button(QStringLiteral("ToolButton2"), QStringLiteral("Manage VM Stores"), 17);
    ToolBar2->addSeparator();
    ToolButton5 = button(QStringLiteral("ToolButton5"), QStringLiteral("Add/Remove Hardware "), 13);
    ToolButton5->setMenu(AddMenu);
    // ToolButton5 has no slot of its own. InstantPopup makes a plain press open the menu, where
    // the default mode would wait for the button to be held down.
    if (auto *tb = qobject_cast<QToolButton *>(ToolBar2->widgetForAction(ToolButton5)))
        tb->setPopupMode(QToolButton::InstantPopup);
    ToolBar2->addSeparator();
    Play->setShortcut(QKeySequence(Qt::Key_F5));
    Stop->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F5));
    // The very same actions go into the menu, so enabling, icon and shortcut stay equal in both
    // places. buildMenus() must have made MachineMenuBar before this.
    MachineMenuBar->addAction(Play);
    MachineMenuBar->addAction(Stop);

    connect(ToolButton1, &QAction::triggered, this, &TMain::ToolButton1Click);
    connect(ToolButton6, &QAction::triggered, this, &TMain::ToolButton6Click);
    connect(Play, &QAction::triggered, this, &TMain::PlayClick);
    connect(Stop, &QAction::triggered, this, &TMain::StopClick);
    connect(ToolButton2, &QAction::triggered, this, &TMain::ToolButton2Click);
    connect(ToolButton8, &QAction::triggered, this, &TMain::ToolButton8Click);
}

// Builds the tree on the left and, on the right, a hint label with the property tabs over it. The
// Hardware list is made at once; the Drives and Advanced pages get just an empty layout, which
// lazyList() fills later.
void TMain::buildClientArea()
{
    PC = new QTabWidget(this);
    PC->setObjectName(QStringLiteral("PC"));
    MainTS = new QWidget;
    MainTS->setObjectName(QStringLiteral("MainTS"));
    PC->addTab(MainTS, QStringLiteral("Virtual Machines"));
    setCentralWidget(PC);

    auto *lay = new QHBoxLayout(MainTS);
    lay->setContentsMargins(2, 2, 2, 2);
    Splitter1 = new QSplitter(Qt::Horizontal, MainTS);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    lay->addWidget(Splitter1);

    m_catalogue = new CatalogueModel(this);
    // The provider looks into m_images each time it is asked, so a model built before the images
    // are loaded still finds them afterwards. A missing picture becomes an empty QVariant, which
    // tells the view that the node has no icon.
    m_catalogue->setDecorationProvider([this](int image) -> QVariant {
        const QIcon icon = image == CatalogueModel::PausedImage
                               ? ImageLists::at(m_images.XIL, ImageLists::PausedVm)
                               : ImageLists::at(m_images.Mil2, image);
        return icon.isNull() ? QVariant() : QVariant(icon);
    });
    TV = new QTreeView(Splitter1);
    TV->setObjectName(QStringLiteral("TV"));
    TV->setModel(m_catalogue);
    TV->setHeaderHidden(true);
    TV->setIndentation(22);
    // Every node is one icon and one line: the tree need not measure each.
    TV->setUniformRowHeights(true);
    TV->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TV->setSelectionBehavior(QAbstractItemView::SelectRows);
    TV->setSelectionMode(QAbstractItemView::SingleSelection);
    {
        // The selection stays visible while another control has the focus.
        QPalette p = TV->palette();
        p.setColor(QPalette::Inactive, QPalette::Highlight,
                   p.color(QPalette::Active, QPalette::Highlight));
        p.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   p.color(QPalette::Active, QPalette::HighlightedText));
        TV->setPalette(p);
    }
    TV->setMinimumWidth(100);
    // A new selection fills the views at once (mouse or keyboard); a click on
    // the node already selected fills them again from the file.
    connect(TV->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        // A press on another node changes the current node first and sends clicked on release: the
        // flag is then true, so the release does not fill the views a second time. A click on the
        // same node sends no currentChanged, the flag is false, and clicked refills. A keyboard
        // move finds no button down and leaves it false, so a later click on that node refills
        // too.
        m_clickChangedNode = QApplication::mouseButtons() != Qt::NoButton;
        TVClick();
    });
    connect(TV, &QTreeView::clicked, this, [this] {
        if (!m_clickChangedNode)
            TVClick();
        m_clickChangedNode = false;
    });
    TV->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TV, &QTreeView::customContextMenuRequested, this, &TMain::TVContextPopup);

    auto *panel = new QWidget(Splitter1);
    panel->setObjectName(QStringLiteral("Panel1"));
    auto *grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    InfoLabel =
        new QLabel(QStringLiteral("Please click a virtual machine to view its properties"), panel);
    InfoLabel->setObjectName(QStringLiteral("Label1"));
    InfoLabel->setAlignment(Qt::AlignCenter);
    grid->addWidget(InfoLabel, 0, 0);

    PC2 = new QTabWidget(panel);
    PC2->setObjectName(QStringLiteral("PC2"));
    PC2->setDocumentMode(true);
    DrawTabsAsFlatButtons(PC2->tabBar());
    HWTab = new QWidget;
    HWTab->setObjectName(QStringLiteral("HWTab"));
    auto *hw = new QVBoxLayout(HWTab);
    hw->setContentsMargins(0, 0, 0, 0);
    HLV = reportList(QStringLiteral("HLV"), QStringLiteral("Hardware"), HWTab);
    // The right click sends a signal whose position is relative to the viewport, hence the
    // viewport's mapToGlobal() in the slot. The viewport starts below the header, so mapping
    // through the list itself would put the menu too high.
    HLV->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(HLV, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { AddMenu->popup(HLV->viewport()->mapToGlobal(pos)); });
    hw->addWidget(HLV);
    PC2->addTab(HWTab, QStringLiteral("Hardware"));

    DriveTS = new QWidget;
    DriveTS->setObjectName(QStringLiteral("DriveTS"));
    (new QVBoxLayout(DriveTS))->setContentsMargins(0, 0, 0, 0);
    PC2->addTab(DriveTS, QStringLiteral("Drives"));

    AdvTS = new QWidget;
    AdvTS->setObjectName(QStringLiteral("AdvTS"));
    (new QVBoxLayout(AdvTS))->setContentsMargins(0, 0, 0, 0);
    PC2->addTab(AdvTS, QStringLiteral("Advanced"));
    // Their lists are made when their tab is first shown.
    connect(PC2, &QTabWidget::currentChanged, this, [this](int index) {
        // Called for their effect and not their result: each builds its list if there is none yet
        // and fills in the rows that were waiting for it.
        if (PC2->widget(index) == DriveTS)
            DLV();
        else if (PC2->widget(index) == AdvTS)
            ALV();
    });
    // Shares the grid cell with InfoLabel. Shown, the tabs lie over the label; hidden, they leave
    // it to be read. Hiding PC2 is therefore all it takes to bring the hint back.
    grid->addWidget(PC2, 0, 0);
    PC2->setVisible(false);

    Splitter1->addWidget(TV);
    Splitter1->addWidget(panel);
    // Extra width goes to the property panel when the window grows, and the tree keeps its own.
    // The start sizes add up to the window's initial width, 209 + 805 = 1014; the splitter scales
    // them to the room it really has.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({209, 805});

    connect(HLV, &QTreeWidget::itemDoubleClicked, this, &TMain::HLVDblClick);
    // Only these two exist now; the Drives and Advanced lists get the same filter when lazyList()
    // makes them.
    HLV->installEventFilter(this);
    TV->installEventFilter(this);
}

// Gives the tree and the three lists their keys. Returning true consumes the event, so the widget
// itself does not see it; whatever is not handled here goes on to QMainWindow. The menu keys are
// tested first because they work in the tree too, while the keys further down belong to the
// property lists.
bool TMain::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Keyboard &&
        (watched == TV || watched == HLV)) {
        // From the keyboard the menu belongs to the current row, wherever
        // the mouse pointer is.
        popupForCurrentRow(static_cast<QAbstractItemView *>(watched));
        return true;
    }
    if (event->type() != QEvent::KeyPress)
        return QMainWindow::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    // Enter on the numeric keypad carries KeypadModifier; without the mask it would count as a
    // modified key and open nothing.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    const bool menuKey = (key->key() == Qt::Key_Menu && mods == Qt::NoModifier) ||
                         (key->key() == Qt::Key_F10 && mods == Qt::ShiftModifier);
    if (menuKey && (watched == TV || watched == HLV)) {
        popupForCurrentRow(static_cast<QAbstractItemView *>(watched));
        return true;
    }
    // The tree keeps its own handling of all other keys, and a key with Ctrl, Shift or Alt is not
    // taken as a command for the lists.
    if (watched == TV || mods != Qt::NoModifier)
        return QMainWindow::eventFilter(watched, event);
    const bool open =
        key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_F2;
    if (open && watched == HLV) {
        HLVDblClick();
        return true;
    }
    // A list that is not built yet has a null view here, which cannot equal the watched object.
    if (open && watched == m_drives.view) {
        DLVDblClick();
        return true;
    }
    if (open && watched == m_advanced.view) {
        ALVDblClick();
        return true;
    }
    if (key->key() == Qt::Key_Delete && watched == HLV) {
        DeleteCurrentDevice();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// Opens the view's menu at the centre of its current row, or at the viewport's top left corner if
// there is no such row. For the tree the point must really lie in the row, because
// TVContextPopup() looks up the node from the position.
void TMain::popupForCurrentRow(QAbstractItemView *view)
{
    const QModelIndex index = view->currentIndex();
    const QRect rect = index.isValid() ? view->visualRect(index) : QRect();
    const QPoint at = rect.isValid() ? rect.center() : QPoint(0, 0);
    if (view == TV)
        TVContextPopup(at);
    else
        AddMenu->popup(view->viewport()->mapToGlobal(at));
}

// The Delete key's way to remove a device. Here the row's own tag decides the kind, and any row
// other than a network card, serial port or parallel port is left alone without a question.
void TMain::DeleteCurrentDevice()
{
    QTreeWidgetItem *row = HLV->currentItem();
    if (!row || !IsVmPath(m_selectedVmPath))
        return;
    const int tag = row->data(0, TagRole).toInt();
    DeviceKind kind;
    if (tag == RowTag::NetworkCard)
        kind = DeviceKind::NetworkCard;
    else if (tag == RowTag::SerialPort)
        kind = DeviceKind::SerialPort;
    else if (tag == RowTag::ParallelPort)
        kind = DeviceKind::ParallelPort;
    else
        return;
    // A key is easily hit: the delete key asks first.
    if (m_ctx.prompter->message(MsgType::Confirmation,
                                QStringLiteral("Do you wish to delete %1 ?").arg(row->text(0)),
                                MsgButtons::YesNo) != MsgAnswer::Yes)
        return;
    m_devices->deleteSelected(kind, row->text(0), row->data(0, ItemRole).toString());
}

// Makes the four panels. Panel 0 gets the text returned by building the catalogue and panel 2 the
// paused mark; the accelerator and the tracker write theirs through setStatusPanelText().
void TMain::buildStatusBar()
{
    QStatusBar *sb = statusBar();
    sb->setObjectName(QStringLiteral("SB"));
    sb->setSizeGripEnabled(true);
    const int widths[4] = {150, 130, 50, 50};
    for (int i = 0; i < 4; ++i) {
        auto *l = new QLabel(sb);
        l->setObjectName(QStringLiteral("SBPanel%1").arg(i));
        // Wider than described only when the font needs it, so no text is cut.
        // Panel 2 says "Paused" for a paused machine.
        const int width =
            i == 2 ? qMax(widths[i], l->fontMetrics().horizontalAdvance(QStringLiteral("Paused")) +
                                         2 * l->frameWidth() + 8)
                   : widths[i];
        l->setMinimumWidth(width);
        // Panels 1 to 3 get equal minimum and maximum widths and so stay fixed. Panel 0 has just a
        // minimum and can grow with a longer text.
        if (i > 0)
            l->setMaximumWidth(width);
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        if (i == 1)
            l->setAlignment(Qt::AlignCenter);
        sb->addWidget(l);
        SBPanels[i] = l;
    }
}

QString TMain::statusPanelText(int panel) const
{
    return panel >= 0 && panel < 4 ? SBPanels[panel]->text() : QString();
}

// The panel number comes from signals of other objects; a number outside 0 to 3 is ignored, as
// statusPanelText() answers one with an empty string.
void TMain::setStatusPanelText(int panel, const QString &text)
{
    if (panel >= 0 && panel < 4)
        SBPanels[panel]->setText(text);
}

void TMain::showError(const QString &text)
{
    m_ctx.prompter->message(MsgType::Error, text, MsgButtons::Ok);
}

void TMain::FormCreate()
{
    // The notification-area icon is prepared on first docking (DockToTray).
    StartUp(false);
    // The program is about to quit, so the accelerator's state is not shown.
    if (m_startupFailed)
        return;
    m_accel->ShowState();
}

// Creates the machine menu and the property editors, which need the data StartUp() has loaded.
// init() therefore calls this after FormCreate(), and only if that succeeded.
void TMain::CreateForms()
{
    // Takes the tool bar's Play and Stop actions, so a launch from this menu runs the same slots.
    MachineMenu = new TMachineMenu(m_ctx, Play, Stop, this);
    MachineMenu->selectedVm = selection();
    // The update check shows its dialog only when there is news.
    m_update->setDialogProvider([this] { return UpConf.get(); });

    m_editors = new PropertyEditors(m_ctx, this, this);
    m_editors->selectedVm = selection();
    connect(this, &TMain::hardwareRowActivated, m_editors, &PropertyEditors::HLVDblClick);
    connect(this, &TMain::driveRowActivated, m_editors, &PropertyEditors::DLVDblClick);
    connect(this, &TMain::advancedRowActivated, m_editors, &PropertyEditors::ALVDblClick);
    connect(m_editors, &PropertyEditors::propertyViewsChanged, this, [this] {
        tellIfRunning();
        refillViews();
    });
}

// Not a cheap query: get() builds each dialog that does not exist yet, and through USBList the USB
// device source as well. m_editors is tested because a failed start leaves it uncreated. HostPanel
// is a panel in the window and does not belong here.
QList<QDialog *> TMain::dialogs()
{
    QList<QDialog *> all = {
        LastRunFrm.get(), AboutBox.get(),    NewOpsys.get(),      Opsys.get(),     DefProWiz.get(),
        VMStores.get(),   HostsDialog.get(), SelDir.get(),        FTPSetup.get(),  Info.get(),
        UpConf.get(),     NewDisk.get(),     NewUSBDev.get(),     USBList.get(),   USBPhy.get(),
        USBDev.get(),     Wait.get(),        MediaStoreWiz.get(), Snapshots.get(), NewVMWiz.get()};
    if (m_editors)
        all << m_editors->dialogs();
    return all;
}

// Loads the four picture lists from one resource file, each by its own prefix and expected count.
// The first failure shows a message and gives up, and StartUp() then ends the program. Property
// rows index MIL by their tag; the tree, the tool bar and the window icon draw on Mil2, and the
// paused picture comes from XIL.
bool TMain::LoadImageLists()
{
    const QString file = m_ctx.sharedFile(QStringLiteral("vantreldll.rcc"));
    const struct
    {
        const char *prefix;
        QList<QIcon> *list;
        int count;
    } lists[] = {{"MI", &m_images.MIL, 91},
                 {"NI", &m_images.Mil2, 18},
                 {"TI", &m_images.MIL3, 2},
                 {"XI", &m_images.XIL, ImageLists::ExtraCount}};
    for (const auto &l : lists) {
        if (LoadImageList(file, QLatin1String(l.prefix), l.list, l.count) ==
            ImageLoadResult::Failed) {
            showError(QStringLiteral("Cannot load VANTRELDLL.DLL"));
            return false;
        }
    }
    refreshToolIcons();
    return true;
}

void TMain::refreshToolIcons()
{
    for (QAction *a : {ToolButton1, ToolButton6, Play, Stop, ToolButton8, ToolButton2, ToolButton5})
        a->setIcon(ImageLists::at(m_images.Mil2, a->property("imageIndex").toInt()));
    m_appIcon = ImageLists::at(m_images.Mil2, 0);
    // Handing the window system an icon decodes its image (a millisecond at
    // start): a window not shown yet gets it once it is up.
    if (isVisible() && !m_appIcon.isNull())
        setWindowIcon(m_appIcon);
}

// Loads all data and fills the tree. With reload false it is the program's start; with true it is
// the second pass after the first-run wizard, which reads settings, stores and machines again but
// neither loads the images and tables nor starts the update check a second time.
void TMain::StartUp(bool reload)
{
    ReadSettings(m_ctx);
    showSettings();
    if (!reload) {
        if (!LoadImageLists()) {
            m_startupFailed = true;
            // This runs inside the constructor, possibly before the event loop, where a direct
            // quit() would have no effect. The timer delivers it as soon as the loop runs.
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            return;
        }
        OpenTables(m_ctx);
        // A damaged table is named; the program goes on without it.
        for (const QString &e : std::as_const(m_ctx.tableErrors))
            showError(e);
        m_update->startAutomatic();
    }
    // Must come before the catalogue is built, which lists the machines of these stores.
    LoadStoreLists(m_ctx);
    m_tracker->CheckRunningMachines();
    // Carries the names read while building the catalogue over to the watcher, so both start from
    // the same listing.
    QHash<QString, QStringList> listed;
    rebuildCatalogue(&listed);
    m_storeWatcher->watchStores(m_ctx, listed);
    TV->setCurrentIndex(m_catalogue->rootIndex());
    // The root is made current first and remains so when there are no machines. Otherwise the
    // first machine follows, and each change runs TVClick(), so the property views end up filled
    // for it.
    if (m_catalogue->vmCount() > 0)
        TV->setCurrentIndex(m_catalogue->vmIndex(0));
    // Before the wizard is done the tracker's timer stays off. FormShow() then calls
    // StartUp(true), which gets here with the value at 1.
    if (m_ctx.settings.wizardComplete > 0) {
        m_accel->UpdateAccelMenus();
        SysTimer->start();
    }
}

// Fills the model anew and puts back what is not part of the listing: the paused marks, the
// reading of pictures and the expanded root. It does not choose a current node, so each caller has
// to set one afterwards. listed, if given, receives the names found per store.
void TMain::rebuildCatalogue(QHash<QString, QStringList> *listed)
{
    setStatusPanelText(0, BuildCatalogue(m_ctx, *m_catalogue, listed, m_listingAhead.get()));
    m_listingAhead.reset();
    // New nodes: the paused machines are shown so again.
    for (const QString &vm : m_pauses->pausedMachines())
        showPaused(vm, true);
    readPicturesWhenIdle();
    // The machines are the root's only children: expanding the root shows
    // them all, without expandAll's walk over every row (2 ms per 1,000).
    TV->expand(m_catalogue->rootIndex());
}

// Updates each node that stands for this file and then the status panel, as the machine may be the
// selected one. Comparing the end of the string first keeps the costlier SameVmFile() to a few
// nodes: for "/s/../s/m1" only nodes ending in "m1" go that far.
void TMain::showPaused(const QString &vmPath, bool paused)
{
    // Another spelling of the path is only looked up for nodes of that file name.
    const QString file = QFileInfo(vmPath).fileName();
    for (int i = 0; i < m_catalogue->vmCount(); ++i) {
        const QString &data = m_catalogue->named(i).data;
        if (data.endsWith(file) && SameVmFile(data, vmPath))
            m_catalogue->setPaused(i, paused);
    }
    showSelectedPaused();
}

// Writes an empty text as well as "Paused", so the mark of the machine selected before does not
// stay behind.
void TMain::showSelectedPaused()
{
    setStatusPanelText(2, IsVmPath(m_selectedVmPath) && m_pauses->isPaused(m_selectedVmPath)
                              ? QStringLiteral("Paused")
                              : QString());
}

void TMain::readPicturesWhenIdle()
{
    // The tree reads the pictures of the rows it draws; the rest are read a
    // few at a time while the program is idle, so that a pass over every
    // machine (the tracker's) never stops the window for all of them.
    if (!m_pictureReader) {
        // Made once and started again after each rebuild. A zero interval makes it fire each time
        // the event loop has nothing else waiting, so input and drawing come between two portions.
        m_pictureReader = new QTimer(this);
        m_pictureReader->setInterval(0);
        connect(m_pictureReader, &QTimer::timeout, this, [this] {
            // A false result means nothing is left to read. Without the stop, the zero timer would
            // go on firing and keep the processor busy. With 100 pictures to read, portions of 32
            // take four turns.
            if (!m_catalogue->readSomePictures(32))
                m_pictureReader->stop();
        });
    }
    // Not before the window is up and drawn.
    QTimer::singleShot(100, m_pictureReader, qOverload<>(&QTimer::start));
}

// Rebuilds the tree after files changed on disk and returns to the machine that was selected.
void TMain::reloadCatalogue()
{
    // A copy, because the rebuild can change the current node; TVClick() would then overwrite
    // m_selectedVmPath before it is compared below.
    const QString selected = m_selectedVmPath;
    rebuildCatalogue();
    // If the machine's file is gone the root stays chosen, and TVClick() hides the property views.
    QModelIndex keep = m_catalogue->rootIndex();
    for (int i = 0; i < m_catalogue->vmCount(); ++i)
        if (m_catalogue->named(i).data == selected)
            keep = m_catalogue->vmIndex(i);
    TV->setCurrentIndex(keep);
}

// setChecked() does not emit triggered(), the signal the menu slots listen to. Refreshing the
// marks therefore writes no setting and cannot loop.
void TMain::showSettings()
{
    drv->setChecked(m_ctx.settings.stopServices);
    CheckForUpdates1->setChecked(m_ctx.settings.updatesOn);
}

void TMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Spontaneous show events come from the window system, for instance after un-minimising, and
    // are passed over. The icon is set only if it differs, and queued, so that showing the window
    // does not wait for it.
    if (!event->spontaneous() && !m_appIcon.isNull() &&
        windowIcon().cacheKey() != m_appIcon.cacheKey())
        QMetaObject::invokeMethod(
            this, [this] { setWindowIcon(m_appIcon); }, Qt::QueuedConnection);
    // Queued, so the window is painted before the first-run wizard covers it.
    if (!event->spontaneous() && !m_startupFailed)
        QMetaObject::invokeMethod(this, &TMain::FormShow, Qt::QueuedConnection);
}

// Runs the first-run wizard if it is still due, then sets the accelerator menus and the focus. It
// is called after each show() of the window, also on the return from the tray, so everything in it
// must bear repeating. A wizard that is neither accepted nor confirmed as cancelled falls through
// to the normal end with nothing written.
void TMain::FormShow()
{
    // The wizard runs its own event loop, in which another queued FormShow() could arrive and open
    // it again. The flag turns that call away and is reset on both ways out.
    if (m_inFormShow)
        return;
    m_inFormShow = true;
    // get() is reached only while the setting is 0, so later starts do not build the wizard at
    // all.
    const bool wizard = m_ctx.settings.wizardComplete == 0 && DefProWiz.get();
    if (wizard && m_ctx.prompter->execDialog(DefProWiz.get()) == QDialog::Accepted) {
        if (DefProWiz->Kqemu->isChecked())
            m_accel->InstallWithoutQuestion();
        QString error;
        // The second write is tried only if the first succeeded. After a failure the message is
        // shown and StartUp(true) is left out, so the machine timer does not start from here.
        if (!WriteSetting(m_ctx, Settings::WizardComplete, 1, &error) ||
            !WriteSetting(m_ctx, Settings::UpdatesOn, DefProWiz->DoUp->isChecked(), &error)) {
            showError(error);
        } else {
            // Set in memory too, after both writes went through.
            m_ctx.settings.wizardComplete = 1;
            StartUp(true);
        }
    } else if (wizard && DefProWiz->cancelConfirmed()) {
        // The user gave up the first run: the program ends, nothing written.
        m_inFormShow = false;
        // Closing is put off until this function has returned to the event loop.
        QTimer::singleShot(0, this, &TMain::Exit1Click);
        return;
    }
    m_accel->UpdateAccelMenus();
    TV->setFocus();
    m_inFormShow = false;
    // Configured hosts connect once the window is up; without any, libvirt
    // is never loaded.
    if (!HostPanel.built() && !ReadLibvirtHosts(m_ctx).isEmpty())
        QTimer::singleShot(0, this, [this] { HostPanel->reload(); });
}

void TMain::LibvirtHosts1Click()
{
    // A cancelled dialog leaves the panel as it is; an accepted one builds it if need be and reads
    // the hosts again.
    if (m_ctx.prompter->execDialog(HostsDialog.get()) == QDialog::Accepted)
        HostPanel->reload();
}

void TMain::SendToLibvirtHost1Click()
{
    THostPanel *panel = HostPanel.get();
    // The panel may have been built by get() just now and know no hosts yet, so they are read
    // before a machine is handed to it.
    if (panel->model()->hostCount() == 0)
        panel->reload();
    panel->sendMachine(m_selectedVmPath);
}

// Brings the window into line with the tree's current node. With no node the stored selection is
// emptied; on the root the views are hidden but the root's own name and path are stored; on a
// machine the views are filled. Code that uses m_selectedVmPath for machine work tests it with
// IsVmPath() for this reason.
void TMain::TVClick()
{
    const QModelIndex cur = TV->currentIndex();
    if (!cur.isValid()) {
        m_selectedVmPath.clear();
        m_selectedVmName.clear();
        PC2->setVisible(false);
        return;
    }
    m_selectedVmName = cur.data(Qt::DisplayRole).toString();
    m_selectedVmPath = cur.data(CatalogueModel::DataRole).toString();
    // Before the test for the root, so that choosing the root also clears a "Paused" left in the
    // panel.
    showSelectedPaused();
    if (m_selectedVmName == RootText) {
        PC2->setVisible(false);
        return;
    }
    TVGetSelectedIndex();
    LoadPropertyViews();
    // Ask the VM's emulator what it accepts, so a launch need not wait: once
    // the window is up, for the machine selected then.
    QTimer::singleShot(0, this, [this] {
        if (IsVmPath(m_selectedVmPath))
            WarmUpProbe(ResolveEmulatorProgram(m_ctx, m_selectedVmPath));
    });
}

// Goes on only for a machine's node, which is a direct child of the root.
void TMain::TVGetSelectedIndex()
{
    const QModelIndex cur = TV->currentIndex();
    if (!cur.isValid() || cur.parent() != m_catalogue->rootIndex())
        return;
    showSelectedStatus();
}

// Also called after each pass of the tracker, so the picture changes without a click. Only the
// exact value "Running" in the file counts; any other shows the machine as not running.
void TMain::showSelectedStatus()
{
    // The selected node's picture follows its file, whoever wrote it.
    if (IsVmPath(m_selectedVmPath))
        m_catalogue->setRunning(m_selectedVmPath,
                                ReadVMKey(m_selectedVmPath, QStringLiteral("General"),
                                          QStringLiteral("Status")) == QLatin1String("Running"));
}

// Appends rows, so the caller has to clear a list that may have some already. The items are
// collected first and added in one call, which spares the view an update for each row.
void TMain::fillView(QTreeWidget *view, const QList<PropertyRow> &rows)
{
    QList<QTreeWidgetItem *> items;
    items.reserve(rows.size());
    for (const PropertyRow &r : rows) {
        auto *item = new QTreeWidgetItem({r.caption, r.value});
        item->setData(0, TagRole, r.tag);
        // Left unset for rows without an item; rowActivated() then emits an empty string for them.
        if (!r.item.isEmpty())
            item->setData(0, ItemRole, r.item);
        item->setIcon(0, ImageLists::at(m_images.MIL, r.tag));
        items << item;
    }
    view->addTopLevelItems(items);
    // The described width unless the font needs more for a caption.
    int need = 0;
    const QFontMetrics fm(view->font());
    for (const PropertyRow &r : rows)
        need = qMax(need, fm.horizontalAdvance(r.caption));
    // Adds the icon's width and 24 more to the widest caption. With 16-pixel icons a caption of
    // 230 needs 230 + 16 + 24 = 270 and widens the column from 250, while one of 200 needs 240 and
    // changes nothing. The column is not made narrower again, so a width the user has enlarged
    // survives.
    need += view->iconSize().width() + 24;
    if (need > view->columnWidth(0))
        view->setColumnWidth(0, need);
}

// Calling this builds the list if it is missing. Code that just wants to know whether it exists
// must look at m_drives.view, as eventFilter() does.
QTreeWidget *TMain::DLV()
{
    return lazyList(m_drives, DriveTS, QStringLiteral("DLV"), QStringLiteral("Drive"),
                    &TMain::DLVDblClick);
}

QTreeWidget *TMain::ALV()
{
    return lazyList(m_advanced, AdvTS, QStringLiteral("ALV"), QStringLiteral("Advanced"),
                    &TMain::ALVDblClick);
}

// Returns the list for a tab page, making it on the first call and then filling in rows that
// showRows() had put aside. The tab order comes out right whichever tab is opened first: if
// Advanced is built first it follows the Hardware list, and Drives, built later, is put directly
// after Hardware and so before Advanced.
QTreeWidget *TMain::lazyList(LazyList &list, QWidget *page, const QString &name,
                             const QString &first, void (TMain::*dblClick)())
{
    if (!list.view) {
        // Two lists less to build and fill before the window shows.
        list.view = reportList(name, first, page);
        page->layout()->addWidget(list.view);
        connect(list.view, &QTreeWidget::itemDoubleClicked, this, dblClick);
        list.view->installEventFilter(this);
        // In the tab order where the tabs have it: after the Hardware list,
        // the Drives list before the Advanced one.
        QWidget::setTabOrder(&list == &m_advanced && m_drives.view ? m_drives.view : HLV,
                             list.view);
        // Qt does not show a child by itself when it is added to a page that is already on screen,
        // which is the case when the tab has just been opened.
        if (page->isVisible())
            list.view->show();
    }
    if (list.pending) {
        // A flag of its own is needed because an empty row list is a valid content too. The
        // exchange takes the rows out, so they are not kept a second time beside the view's items.
        list.pending = false;
        fillView(list.view, std::exchange(list.rows, {}));
    }
    return list.view;
}

// Rows for a list that does not exist yet are kept until lazyList() makes it. A newer set replaces
// one still waiting, so opening the tab shows the machine selected last.
void TMain::showRows(LazyList &list, const QList<PropertyRow> &rows)
{
    if (list.view) {
        list.view->clear();
        fillView(list.view, rows);
    } else {
        list.rows = rows;
        list.pending = true;
    }
}

// Reads the selected machine's properties afresh and replaces the contents of all three lists. It
// is the one place that makes the property tabs visible.
void TMain::LoadPropertyViews()
{
    PC2->setVisible(true);
    HLV->clear();
    const PropertyViewRows rows = LoadPropertyRows(m_selectedVmName, m_selectedVmPath);
    if (!rows.error.isEmpty()) {
        // The rows read before the bad count stay.
        fillView(HLV, rows.hardware);
        // Emptied, so that the rows of the machine shown before do not appear under this one.
        showRows(m_drives, {});
        showRows(m_advanced, {});
        showError(rows.error);
        return;
    }
    // "Last Run" is the last row of the Hardware view.
    fillView(HLV, rows.hardware);
    showRows(m_drives, rows.drives);
    showRows(m_advanced, rows.advanced);
    // Reached only when all rows were read without an error; tellIfRunning() relies on
    // m_runningEdit for its decision.
    m_runningEdit.viewsLoaded(m_selectedVmPath);
}

// Shown after an edit, if m_runningEdit finds the notice due. Callers ask this before they reload,
// since LoadPropertyViews() reports to the same object; keep that order in new edit paths.
void TMain::tellIfRunning()
{
    if (IsVmPath(m_selectedVmPath) && m_runningEdit.shouldTell(m_ctx, m_selectedVmPath))
        m_ctx.prompter->message(MsgType::Information, RunningEditNotice::text(), MsgButtons::Ok);
}

// For changes that did not come from the tree. With the root selected there is nothing to refill,
// and only the log is brought up to date.
void TMain::refillViews()
{
    if (IsVmPath(m_selectedVmPath)) {
        TVGetSelectedIndex();
        LoadPropertyViews();
    }
    refreshLogMemo();
}

// Common end of double click, Enter and F2 in the three lists: it takes the current row and emits
// the given signal with the row's tag and item string. The RowTag test applies to the Hardware and
// Advanced lists; every row of the Drives list is passed on.
void TMain::rowActivated(QTreeWidget *view, void (TMain::*signal)(int, const QString &))
{
    QTreeWidgetItem *item = view->currentItem();
    if (!item)
        return;
    const int tag = item->data(0, TagRole).toInt();
    // Name, emulator program and last run have no editor.
    if (view != m_drives.view &&
        (tag == RowTag::VmName || tag == RowTag::QemuExe || tag == RowTag::LastRun))
        return;
    emit(this->*signal)(tag, item->data(0, ItemRole).toString());
}

void TMain::HLVDblClick()
{
    rowActivated(HLV, &TMain::hardwareRowActivated);
}

void TMain::DLVDblClick()
{
    rowActivated(DLV(), &TMain::driveRowActivated);
}

void TMain::ALVDblClick()
{
    rowActivated(ALV(), &TMain::advancedRowActivated);
}

// Writes the whole log again instead of appending, so the widget matches m_ctx.logMemo even after
// lines were dropped. Once the widget exists, an empty log empties it as well.
void TMain::refreshLogMemo()
{
    const QString text = m_ctx.logMemo.join(QLatin1Char('\n'));
    // The hidden log is made when there is something to keep in it.
    if (!LogMemo) {
        if (text.isEmpty())
            return;
        LogMemo = new QTextEdit(HWTab);
        LogMemo->setObjectName(QStringLiteral("LogMemo"));
        LogMemo->setReadOnly(true);
        LogMemo->setVisible(false);
        HWTab->layout()->addWidget(LogMemo);
    }
    LogMemo->setPlainText(text);
}

// Opens the machine menu for the node under pos, which is in viewport coordinates. The empty area
// and the root have no menu.
void TMain::TVContextPopup(const QPoint &pos)
{
    const QModelIndex index = TV->indexAt(pos);
    // Called again while open (the Menu key gives a key and a menu event).
    if (MachineMenu->isVisible())
        return;
    if (!index.isValid() || index == m_catalogue->rootIndex())
        return;
    // First make the node current: TVClick() runs within this call and stores its path, which Play
    // and Stop and the menu's other commands work on. Filling the menu earlier would fill it for
    // the machine selected before.
    TV->setCurrentIndex(index);
    MachineMenu->fill();
    MachineMenu->popup(TV->viewport()->mapToGlobal(pos));
}

void TMain::PlayClick()
{
    LaunchSelectedVM();
}

void TMain::StopClick()
{
    StopSelectedVM();
}

void TMain::LaunchSelectedVM()
{
    m_tracker->LaunchVM(m_selectedVmPath);
    // launchFailed is connected to the same function, so a failure that is signalled after this
    // call has returned gets into the log too.
    refreshLogMemo();
}

void TMain::StopSelectedVM()
{
    m_tracker->StopVM(m_selectedVmPath);
}

void TMain::ToolButton1Click()
{
    // The image tool may take a while; a second creation meanwhile waits its turn.
    if (m_creating)
        return;
    // The wizard object is reused, so it is prepared before every run and not just when it is
    // built.
    NewVMWiz.get()->Prepare();
    if (m_ctx.prompter->execDialog(NewVMWiz.get()) != QDialog::Accepted)
        return;
    // Set after the wizard was accepted, to cover the creation itself. A click that arrives
    // meanwhile returns at the top and is dropped.
    m_creating = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const NewVMChoices choices = NewVMWiz->choices();
    const QString created = CreateNewVM(m_ctx, choices);
    QApplication::restoreOverrideCursor();
    m_creating = false;
    // An empty result means there is no new machine, and the tree stays as it was. Otherwise the
    // rebuilt tree is searched for the name chosen in the wizard.
    if (!created.isEmpty())
        RebuildAndSelect(choices.name);
}

void TMain::ToolButton6Click()
{
    const DeleteOutcome r = DeleteVM(m_ctx, m_selectedVmPath);
    // Both of these outcomes call for a new tree, even where the file itself was kept. After any
    // other, tree and selection are left untouched.
    if (r != DeleteOutcome::Deleted && r != DeleteOutcome::FileKept)
        return;
    PC2->setVisible(false);
    RebuildAndSelect(QString());
}

// Unlike reloadCatalogue(), this looks for a caption and not a path. An empty name, or one that is
// not found, gives a row below 0 and so selects the root.
void TMain::RebuildAndSelect(const QString &name)
{
    rebuildCatalogue();
    const int row = name.isEmpty() ? -1 : m_catalogue->findByText(name);
    // The new current node fills (or hides) the property views.
    TV->setCurrentIndex(row < 0 ? m_catalogue->rootIndex() : m_catalogue->vmIndex(row));
}

void TMain::ShowLastLaunchCommand1Click()
{
    QString text = m_tracker->lastProgram() + QLatin1Char(' ') + m_tracker->lastArguments();
    // Below the described command: what the installed emulator was really given.
    if (!m_tracker->lastRealCommand().isEmpty())
        text += QStringLiteral("\n\nCommand really run:\n") + m_tracker->lastRealCommandLine();
    // The dialog is reused, so its text is replaced before each run; two launches later it would
    // otherwise still show the first command.
    LastRunFrm.get()->LR->setPlainText(text);
    m_ctx.prompter->execDialog(LastRunFrm.get());
}

void TMain::ConfigureOperatingSystemDefaults1Click()
{
    m_ctx.prompter->execDialog(Opsys.get());
}

void TMain::CreateNewVirtualDisk1Click()
{
    // The returned string is empty when no disk was made, for instance after a cancel, and then
    // there is nothing to announce.
    if (!NewDisk.get()->CreateDiskWithDialog(DiskSlot::None, true).isEmpty())
        m_ctx.prompter->message(MsgType::Information,
                                QStringLiteral("Virtual Disk created successfully"),
                                MsgButtons::Ok);
}

void TMain::ToolButton8Click()
{
    MediaStoreWiz.get()->RunMediaImportWizard();
}

void TMain::VMStores1Click()
{
    m_ctx.prompter->execDialog(VMStores.get());
    // Done whatever the dialog answered, since the set of stores to watch may have changed. No
    // listing is at hand here, unlike in StartUp().
    m_storeWatcher->watchStores(m_ctx);
}

void TMain::ToolButton2Click()
{
    // Goes through the menu action, so button and menu item share one slot.
    VMStores1->trigger();
}

void TMain::drvClick()
{
    // The action has already flipped its mark; the setting decides.
    const bool before = !drv->isChecked();
    QString error;
    // Clicking a clear item sets its mark, so before is false here. The mark is then set from the
    // returned value, which puts it right again if the setting did not change.
    const bool now = ToggleStopServices(m_ctx, before, &error);
    drv->setChecked(now);
    if (!error.isEmpty())
        showError(error);
}

// Starts the server after up to two dialogs. The password test is repeated because the set-up may
// have been closed without a change; the server is then not started and the user is told why.
void TMain::FTPStartClick()
{
    // The set-up asks for a password of the user's own first.
    if (FtpPasswordIsBuiltIn(m_ctx)) {
        m_ctx.prompter->execDialog(FTPSetup.get());
        if (FtpPasswordIsBuiltIn(m_ctx)) {
            m_ctx.prompter->message(MsgType::Error, MsgFtpNeedsPassword(), MsgButtons::Ok);
            return;
        }
    }
    if (FtpInfoWanted(m_ctx)) {
        // Loaded before each showing, since the dialog object is kept. Its answer is not looked
        // at: the server starts either way.
        Info.get()->load();
        m_ctx.prompter->execDialog(Info.get());
    }
    m_ftp->start();
}

void TMain::About1Click()
{
    m_ctx.prompter->execDialog(AboutBox.get());
}

void TMain::Index1Click()
{
    OpenUserManual(m_ctx);
}

void TMain::BrowseMediaImageFolder1Click()
{
    m_ctx.shell->open(MediaFolder(m_ctx.programFolder));
}

void TMain::ScreenCapture1Click()
{
    // Taken before the save dialog opens, so the dialog is not in the picture.
    QScreen *screen = QGuiApplication::primaryScreen();
    // Window 0 stands for the whole screen. Without a screen the picture is null.
    const QPixmap shot = screen ? screen->grabWindow(0) : QPixmap();
    QString file;
    if (!m_ctx.prompter->saveFile(QStringLiteral("Save Screen Capture As"),
                                  QStringLiteral("Bitmap|*.bmp"), QString(), &file))
        return;
    // "shot" becomes "shot.bmp", while a name with a suffix of its own is kept. The data is
    // written as BMP in both cases, because the format is given explicitly.
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".bmp");
    shot.save(file, "BMP"); // a target that cannot be written is not reported
}

// Replaces the question whether a notification area exists. An empty function brings back Qt's own
// answer in DockToTray().
void TMain::setTrayProbe(std::function<bool()> probe)
{
    m_trayAvailable = std::move(probe);
}

// QMainWindow answers a StatusTip event with a temporary message in the status bar, which would
// cover the four panels; consuming the event here prevents that.
bool TMain::event(QEvent *event)
{
    // Hints are tool tips; the status bar's panels stay as they are.
    if (event->type() == QEvent::StatusTip)
        return true;
    return QMainWindow::event(event);
}

// Hides the window behind a tray icon, or minimises it when there is no tray. The icon is created
// the first time and merely shown again after that.
void TMain::DockToTray()
{
    // Without a notification area a hidden window could never come back.
    const bool trayAvailable =
        m_trayAvailable ? m_trayAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
    if (!trayAvailable) {
        showMinimized();
        return;
    }
    hide();
    if (!m_tray) {
        // Without the image file the tray still needs some picture to show.
        const QIcon icon =
            m_appIcon.isNull() ? style()->standardIcon(QStyle::SP_ComputerIcon) : m_appIcon;
        m_tray = new QSystemTrayIcon(icon, this);
        m_tray->setObjectName(QStringLiteral("TrayIcon"));
        m_tray->setToolTip(QStringLiteral("Vantrel 6.0").left(63));
        connect(m_tray, &QSystemTrayIcon::activated, this, &TMain::trayActivated);
    }
    m_tray->show();
}

// Other reasons, such as a middle click, do nothing.
void TMain::trayActivated(QSystemTrayIcon::ActivationReason reason)
{
    // Right button: the Dock menu; left click: the window comes back.
    if (reason == QSystemTrayIcon::Context)
        Dock->popup(QCursor::pos());
    else if (reason == QSystemTrayIcon::Trigger)
        RestoreVantrel1Click();
}

void TMain::RestoreVantrel1Click()
{
    // show() brings back the hidden window, raise() puts it above others and activateWindow() asks
    // for the keyboard focus. The tray icon is left in place until FormDestroy().
    show();
    raise();
    activateWindow();
}

void TMain::QuitVantrel1Click()
{
    close();
}

void TMain::Exit1Click()
{
    close();
}

void TMain::closeEvent(QCloseEvent *event)
{
    // The base class decides first; the signal goes out only if the close was accepted, so
    // listeners can take it as final.
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        emit mainWindowClosed();
}

// Shuts the window's work down once; a further call returns at the flag. It also runs after a
// failed start, which is why the accelerator call is conditional while the timers, made early in
// init(), are stopped in any case.
void TMain::FormDestroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    if (!m_startupFailed)
        m_accel->StopAtExit();
    // Stopped before processEvents() below, so that no pass of the tracker is set off while the
    // window is being taken down.
    SysTimer->stop();
    ProcTimer->stop();
    if (m_tray) {
        // Hidden and deleted before the events are processed, so the icon leaves the notification
        // area at once. The null pointer keeps DockToTray() from using a deleted icon.
        m_tray->hide();
        delete m_tray;
        m_tray = nullptr;
    }
    QCoreApplication::processEvents();
    m_ctx.storeNames.clear();
    m_ctx.storePaths.clear();
    m_ctx.storeIds.clear();
}

void TMain::showLaunchHint(const QString &, const QString &text)
{
    // Not modal: the machine runs on, and the window stays usable.
    auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("Vantrel"), text,
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("LaunchHint"));
    // Nobody keeps a pointer to the box, so it deletes itself when closed; if the window goes
    // first, the box goes with it as its child.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}
