/*
 * Edits one network card across four tab pages. load copies a LanCard into the widgets, the Add
 * and Delete buttons change the three lists, and card builds a new LanCard from what the widgets
 * hold. The networking type decides through CBChange whether the TAP field or the redirector page
 * shows. done stands between OK and closing, and checks the MAC address first. Text still sitting
 * in the port fields isn't part of the result: it counts only once an Add button has moved it into
 * a list.
 */
#include "editors/ui/TSelLan.h"

#include "platform/Prompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Returns the widget it was given with its type kept, so creating, naming and storing fit in one
// expression.
template <typename W> W *named(W *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

QPushButton *listButton(const char *name, const QString &text, QWidget *parent)
{
    auto *b = named(new QPushButton(text, parent), name);
    // An auto-default button could be pressed by Enter while the user is typing in a field of the
    // dialog.
    b->setAutoDefault(false);
    return b;
}

QLineEdit *portEdit(const char *name, QWidget *parent)
{
    auto *e = named(new QLineEdit(parent), name);
    // A validator limits what can be typed but still allows an empty field, so code reading the
    // text has to handle that case.
    e->setValidator(new QIntValidator(0, 999999, e));
    e->setMaxLength(6);
    return e;
}

// A list with its Add and Delete buttons beside it.
QHBoxLayout *listWithButtons(QListWidget *list, QPushButton *add, QPushButton *del)
{
    auto *row = new QHBoxLayout;
    row->addWidget(list, 1);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(del);
    buttons->addStretch(1);
    row->addLayout(buttons);
    return row;
}

void deleteSelected(QListWidget *list)
{
    // A list can have a current item that isn't selected; that one is left alone. Deleting an item
    // also takes it out of its list.
    if (QListWidgetItem *item = list->currentItem(); item && item->isSelected())
        delete item;
}

// Returns the shown texts in row order. That suits listeners and connectors, but not PortMemo,
// whose rows may show more than the stored entry.
QStringList entries(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

} // namespace

TSelLan::TSelLan(Prompter *prompter, QWidget *parent)
    : TDialogBase(QStringLiteral("SelLan"), QStringLiteral("Network Card"), parent)
    , m_prompter(prompter)
{
    PageControl1 = named(new QTabWidget(this), "PageControl1");
    // Every page caption stays readable: the dialog is as wide as the tabs.
    PageControl1->setUsesScrollButtons(false);
    body()->addWidget(PageControl1);

    // General
    GeneralTS = named(new QWidget, "GeneralTS");
    auto *gl = new QVBoxLayout(GeneralTS);
    auto *net = named(new QGroupBox(QStringLiteral("Network"), GeneralTS), "GroupBox1");
    auto *form = new QFormLayout(net);
    LanType = named(new QComboBox(net), "LanType");
    LanType->setMinimumContentsLength(24);
    // Holds the ids of the card models, in the same rows as LanType.
    Hidden = named(new QComboBox(net), "Hidden");
    Hidden->setVisible(false);
    VL = named(new QSpinBox(net), "VL");
    VL->setRange(0, 4095);
    CB = named(new QComboBox(net), "CB");
    // The row numbers are the stored networking type and are tested in CBChange: 0 is user, 1 is
    // tap. Reordering them would change the meaning of a loaded card.
    CB->addItems({QStringLiteral("User Networking"), QStringLiteral("Tap Networking")});
    Mac = named(new QLineEdit(net), "Mac");
    Mac->setPlaceholderText(QStringLiteral("Auto"));
    form->addRow(QStringLiteral("Select a network card"), LanType);
    form->addRow(QStringLiteral("VLAN Number"), VL);
    form->addRow(QStringLiteral("VLAN Type:"), CB);
    form->addRow(QStringLiteral("MAC Address (optional):"), Mac);
    TapPanel = named(new QWidget(net), "TapPanel");
    auto *tap = new QFormLayout(TapPanel);
    tap->setContentsMargins(0, 0, 0, 0);
    TapID = named(new QLineEdit(TapPanel), "TapID");
    tap->addRow(QStringLiteral("TAP ID:"), TapID);
    form->addRow(TapPanel);
    gl->addWidget(net);
    gl->addStretch(1);
    // The page was created without a parent; addTab makes the tab widget its owner.
    PageControl1->addTab(GeneralTS, QStringLiteral("General"));

    // Port Redirectors
    RedirTS = named(new QWidget, "RedirTS");
    auto *rl = new QVBoxLayout(RedirTS);
    auto *redir =
        named(new QGroupBox(QStringLiteral("Redirect TCP/UDP Ports From Host To Guest:"), RedirTS),
              "GroupBox2");
    auto *rg = new QVBoxLayout(redir);
    rg->addWidget(new QLabel(QStringLiteral("Ports Forwarded:"), redir));
    PortMemo = named(new QListWidget(redir), "PortMemo");
    AddRedir = listButton("AddRedir", QStringLiteral("Add"), redir);
    DelRedir = listButton("DelRedir", QStringLiteral("Delete"), redir);
    rg->addLayout(listWithButtons(PortMemo, AddRedir, DelRedir));
    auto *rf = new QFormLayout;
    PortType = named(new QComboBox(redir), "PortType");
    PortType->addItems({QStringLiteral("TCP"), QStringLiteral("UDP")});
    HPort3 = portEdit("HPort3", redir);
    RPort = portEdit("RPort", redir);
    rf->addRow(QStringLiteral("Type:"), PortType);
    rf->addRow(QStringLiteral("Port Visible To Host:"), HPort3);
    rf->addRow(QStringLiteral("Actual Port On Guest:"), RPort);
    // Off: only this computer reaches the forward (127.0.0.1).
    OpenRedir =
        named(new QCheckBox(QStringLiteral("Reachable from other computers"), redir), "OpenRedir");
    rf->addRow(QString(), OpenRedir);
    rg->addLayout(rf);
    rl->addWidget(redir);
    PageControl1->addTab(RedirTS, QStringLiteral("Port Redirectors"));

    // Listeners
    ListenTS = named(new QWidget, "ListenTS");
    auto *ll = new QVBoxLayout(ListenTS);
    auto *listen = named(new QGroupBox(QStringLiteral("Listeners"), ListenTS), "GroupBox3");
    auto *lg = new QVBoxLayout(listen);
    TCPMEMO = named(new QListWidget(listen), "TCPMEMO");
    AddListen = listButton("AddListen", QStringLiteral("Add"), listen);
    DelListen = listButton("DelListen", QStringLiteral("Delete"), listen);
    lg->addLayout(listWithButtons(TCPMEMO, AddListen, DelListen));
    auto *lf = new QFormLayout;
    HPort = portEdit("HPort", listen);
    lf->addRow(QStringLiteral("Port:"), HPort);
    lg->addLayout(lf);
    ll->addWidget(listen);
    PageControl1->addTab(ListenTS, QStringLiteral("Sockets (Listeners)"));

    // Connectors
    ConnectTS = named(new QWidget, "ConnectTS");
    auto *cl = new QVBoxLayout(ConnectTS);
    auto *conn = named(new QGroupBox(QStringLiteral("Connectors"), ConnectTS), "GroupBox4");
    auto *cg = new QVBoxLayout(conn);
    TCPMemo2 = named(new QListWidget(conn), "TCPMemo2");
    AddConnect = listButton("AddConnect", QStringLiteral("Add"), conn);
    DelConnect = listButton("DelConnect", QStringLiteral("Delete"), conn);
    cg->addLayout(listWithButtons(TCPMemo2, AddConnect, DelConnect));
    auto *cf = new QFormLayout;
    CIP = named(new QLineEdit(conn), "CIP");
    // Accepts octets from 0 to 255: "255" fits the first alternative, "249" the second and "199"
    // the third, while "256" fits none.
    CIP->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^((25[0-5]|2[0-4]\\d|1?\\d?\\d)(\\.(?!$)|$)){0,4}$")),
        CIP));
    HPort2 = portEdit("HPort2", conn);
    cf->addRow(QStringLiteral("Connect IP Address:"), CIP);
    cf->addRow(QStringLiteral("Port:"), HPort2);
    cg->addLayout(cf);
    cl->addWidget(conn);
    PageControl1->addTab(ConnectTS, QStringLiteral("Sockets (Connectors)"));

    connect(LanType, &QComboBox::currentIndexChanged, Hidden, &QComboBox::setCurrentIndex);
    // Runs only when the row changes, which is why load also calls CBChange itself.
    connect(CB, &QComboBox::currentIndexChanged, this, &TSelLan::CBChange);
    connect(AddRedir, &QPushButton::clicked, this, &TSelLan::AddRedirClick);
    connect(AddListen, &QPushButton::clicked, this, &TSelLan::AddListenClick);
    connect(AddConnect, &QPushButton::clicked, this, &TSelLan::AddConnectClick);
    connect(DelRedir, &QPushButton::clicked, this, [this] { deleteSelected(PortMemo); });
    connect(DelListen, &QPushButton::clicked, this, [this] { deleteSelected(TCPMEMO); });
    connect(DelConnect, &QPushButton::clicked, this, [this] { deleteSelected(TCPMemo2); });
}

void TSelLan::load(const PairedList &nics, const LanCard &card)
{
    LanType->clear();
    Hidden->clear();
    LanType->addItems(nics.texts);
    Hidden->addItems(nics.ids);
    LanType->setCurrentIndex(card.model);
    // Set directly as well, because LanType sends no signal when the model is already its current
    // row.
    Hidden->setCurrentIndex(card.model);
    Mac->setText(card.mac);
    // Text that isn't a number loads as 0. For "5000" the range becomes 0 to 5000 and for "-3" it
    // becomes -3 to 4095. The range has to be set before the value, since the spin box would clamp
    // the value to the old limits.
    bool ok = false;
    const int vlan = card.vlan.toInt(&ok);
    // A stored number outside the usual range stays unless the user changes it.
    VL->setRange(ok ? qMin(0, vlan) : 0, ok ? qMax(4095, vlan) : 4095);
    VL->setValue(ok ? vlan : 0);
    TapID->setText(card.tapId);
    CB->setCurrentIndex(card.type);
    // Needed when the type equals the row already selected, as no signal then updates the TAP
    // field and the redirector page.
    CBChange();
    TCPMEMO->clear();
    TCPMEMO->addItems(card.listeners);
    TCPMemo2->clear();
    TCPMemo2->addItems(card.connectors);
    PortMemo->clear();
    // A forward is marked open when its text also occurs in openRedirectors; card writes the two
    // lists back in the same form.
    for (const QString &r : card.redirectors)
        addRedirector(r, card.openRedirectors.contains(r));
    // From here on the entry fields are reset, so nothing typed for an earlier card carries over
    // to this one.
    OpenRedir->setChecked(false);
    HPort->clear();
    HPort2->clear();
    HPort3->clear();
    RPort->clear();
    CIP->setText(QStringLiteral("127.0.0.1"));
    PortType->setCurrentIndex(0);
    PageControl1->setCurrentWidget(GeneralTS);
}

// Reads every page, including what CBChange has hidden: forwards stay in the result under tap
// networking, and the TAP ID stays under user networking.
LanCard TSelLan::card() const
{
    LanCard c;
    c.model = LanType->currentIndex();
    c.mac = Mac->text();
    c.vlan = VL->text();
    c.type = CB->currentIndex();
    c.tapId = TapID->text();
    c.listeners = entries(TCPMEMO);
    c.connectors = entries(TCPMemo2);
    for (int i = 0; i < PortMemo->count(); ++i) {
        // Takes the stored entry, not the row's text, which carries a remark for open forwards.
        const QString entry = PortMemo->item(i)->data(Qt::UserRole).toString();
        c.redirectors << entry;
        if (PortMemo->item(i)->data(Qt::UserRole + 1).toBool())
            c.openRedirectors << entry;
    }
    return c;
}

void TSelLan::done(int result)
{
    // Only OK is checked, so Cancel and Escape still close the dialog with an unusable address in
    // the field.
    if (result == QDialog::Accepted) {
        const QString problem = CheckMacAddress(Mac->text());
        if (!problem.isEmpty()) {
            m_prompter->tell(MsgType::Error, problem);
            // The MAC field is on the first page, which has to be in front before the field can
            // take the focus. Returning without calling the base class keeps the dialog open.
            PageControl1->setCurrentWidget(GeneralTS);
            Mac->setFocus();
            return;
        }
    }
    TDialogBase::done(result);
}

void TSelLan::CBChange()
{
    // With no type selected the index is -1, and both the TAP field and the redirector page are
    // hidden.
    TapPanel->setVisible(CB->currentIndex() == 1);
    PageControl1->setTabVisible(PageControl1->indexOf(RedirTS), CB->currentIndex() == 0);
}

void TSelLan::AddRedirClick()
{
    // MakeRedirector either returns a message or leaves the finished forward in entry. On a
    // message the fields keep their text so the user can correct it.
    QString entry;
    const QString problem =
        MakeRedirector(PortType->currentIndex() < 0 ? QString() : PortType->currentText(),
                       HPort3->text(), RPort->text(), &entry);
    if (!problem.isEmpty()) {
        m_prompter->tell(MsgType::Error, problem);
        return;
    }
    addRedirector(entry, OpenRedir->isChecked());
    // Cleared after each addition, so opening a forward to other computers has to be chosen anew
    // for the next one.
    OpenRedir->setChecked(false);
    HPort3->clear();
    RPort->clear();
}

// Used for loaded and newly added forwards alike, so each row carries the data that card reads
// back.
void TSelLan::addRedirector(const QString &entry, bool open)
{
    // Passing PortMemo to the constructor appends the item and makes the list its owner.
    auto *item = new QListWidgetItem(
        open ? entry + QStringLiteral("  (reachable from other computers)") : entry, PortMemo);
    item->setData(Qt::UserRole, entry);
    item->setData(Qt::UserRole + 1, open);
}

void TSelLan::AddListenClick()
{
    if (HPort->text().isEmpty()) {
        m_prompter->tell(MsgType::Error, FillAllFieldsMessage());
        return;
    }
    // The port is added as typed, as a row of its own.
    TCPMEMO->addItem(HPort->text());
    HPort->clear();
}

void TSelLan::AddConnectClick()
{
    if (HPort2->text().isEmpty()) {
        m_prompter->tell(MsgType::Error, FillAllFieldsMessage());
        return;
    }
    TCPMemo2->addItem(CIP->text() + QLatin1Char(':') + HPort2->text());
    HPort2->clear();
}
