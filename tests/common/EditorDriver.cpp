/*
 * Drives a real main window through scripted mouse clicks and dialog answers. The constructor
 * prepares the program folder and VM file, then builds the window with answer() hooked into the
 * prompter. doubleClick() stores the script and sends the mouse events; a dialog that comes
 * through the prompter reaches answer(), which records what it shows, applies the matching entries
 * and returns the result code. The compare functions then check the VM file and that record.
 */
#include "EditorDriver.h"

#include "platform/IniFile.h"
#include "platform/ProgramLayout.h"
#include "shell/Cli.h"
#include "shell/ui/TMain.h"
#include "tests/common/WindowParts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTest>
#include <QTextStream>
#include <QTreeWidget>

EditorDriver::EditorDriver(const QList<QStringList> &keys)
{
    // The settings, the VM and the dialog handler are all in place before TMain is built, so it
    // can use them from its constructor on.
    folder.writeFile(QStringLiteral("vantrel.ini"), "[General]\r\nWizardComplete=1\r\n");
    m_vm = folder.addCreatedVm(QStringLiteral("vm"));
    // value() gives an empty string for a missing element, so {section, key} alone writes an empty
    // value.
    for (const QStringList &k : keys)
        IniFile::writeString(m_vm, k.value(0), k.value(1), k.value(2));
    prompter.dialogHandler = [this](QObject *d) { return answer(d); };
    m_main = std::make_unique<TMain>(folder.path(), &prompter, &shell, &services);
    m_main->show();
    QTest::qWaitForWindowExposed(m_main.get());
}

// Defined here, where TMain is a complete type, as the unique_ptr needs to delete it. The window
// is the last member and so is destroyed first, before the prompter, shell and services it was
// given pointers to.
EditorDriver::~EditorDriver() = default;

QString EditorDriver::key(const QString &section, const QString &name) const
{
    // The default text lets a test tell an absent key from an empty one.
    return IniFile::readString(m_vm, section, name, QStringLiteral("<missing>"));
}

QString EditorDriver::launchArguments()
{
    QString out, err;
    QTextStream o(&out), e(&err);
    const int code =
        RunCli(PortableLayout(folder.path()), {QStringLiteral("args"), QStringLiteral("vm")}, o, e);
    o.flush();
    return code == 0 ? out : QString();
}

QString EditorDriver::rowValue(QTreeWidget *view, const QString &caption)
{
    // Looks only at top-level rows and their first column; with duplicate captions the first one
    // counts.
    const auto items = view->findItems(caption, Qt::MatchExactly);
    return items.isEmpty() ? QStringLiteral("<no row>") : items.first()->text(1);
}

bool EditorDriver::doubleClick(QTreeWidget *view, const QString &caption,
                               const QStringList &answers)
{
    const auto items = view->findItems(caption, Qt::MatchExactly);
    if (items.isEmpty())
        return false;
    // Only the records of the previous click are dropped. scriptErrors is kept, so errors from
    // several double clicks add up.
    shown.clear();
    seen.clear();
    m_answers = answers;
    // The view must be on its page to be clicked.
    if (auto *tabs = Part<QTabWidget>(*m_main, "PC2"))
        tabs->setCurrentWidget(view->parentWidget());
    // The row must be scrolled into view before its rectangle is taken, as that is in viewport
    // coordinates. For the same reason the events go to the viewport and not to the view.
    view->scrollToItem(items.first());
    const QPoint at = view->visualItemRect(items.first()).center();
    // Press and release, then the second press arrives as a double click.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, at, view->viewport()->mapToGlobal(at),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &dbl);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
    return true;
}

// Gives the text a user would read in the control, with dates as in "2024-03-05". Other kinds of
// widget give an empty string.
static QString textOf(QWidget *w)
{
    if (auto *cb = qobject_cast<QComboBox *>(w))
        return cb->currentText();
    if (auto *sb = qobject_cast<QSpinBox *>(w))
        return QString::number(sb->value());
    if (auto *le = qobject_cast<QLineEdit *>(w))
        return le->text();
    if (auto *de = qobject_cast<QDateEdit *>(w))
        return de->date().toString(Qt::ISODate);
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->text();
    if (auto *g = qobject_cast<QGroupBox *>(w))
        return g->title();
    return QString();
}

int EditorDriver::answer(QObject *object)
{
    auto *dialog = qobject_cast<QDialog *>(object);
    if (!dialog)
        return QDialog::Rejected;
    const QString form = dialog->objectName();
    shown << form;
    seen.insert(form + QStringLiteral(".title"), dialog->windowTitle());
    // Recorded before an entry is applied, so seen holds the opening state. A second showing of
    // the same form overwrites the values of the first.
    for (QWidget *w : dialog->findChildren<QWidget *>()) {
        // Skips unnamed widgets and Qt's internal ones. The parent checks below also leave out the
        // editors inside spin boxes and drop-downs, whose text is recorded for the outer control.
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        if (qobject_cast<QAbstractButton *>(w)) {
            // isVisibleTo tells whether the button would show if the dialog did, so it works on a
            // dialog not yet on screen. A hidden button gets no entry, which compareSeen reports
            // as "<not shown>".
            if (w->isVisibleTo(dialog))
                seen.insert(form + QLatin1Char('.') + w->objectName(), QStringLiteral("visible"));
        } else if (!qobject_cast<QSpinBox *>(w->parentWidget()) &&
                   !qobject_cast<QComboBox *>(w->parentWidget())) {
            seen.insert(form + QLatin1Char('.') + w->objectName(), textOf(w));
        }
    }
    int result = QDialog::Accepted;
    for (const QString &entry : std::as_const(m_answers)) {
        if (!entry.startsWith(form + QLatin1Char('.')) &&
            !entry.startsWith(form + QLatin1Char('!')))
            continue;
        // Only sets the result; entries after it are still applied.
        if (entry == form + QStringLiteral("!cancel")) {
            result = QDialog::Rejected;
            continue;
        }
        // For form "SelCPU", the entry "SelCPU.Type=a=b" leaves "Type=a=b": name "Type", value
        // "a=b", as only the first '=' splits. "SelCPU.Ok!click" leaves "Ok!click", and dropping 6
        // characters gives "Ok".
        const QString rest = entry.mid(form.size() + 1);
        const int eq = rest.indexOf(QLatin1Char('='));
        const bool click = rest.endsWith(QLatin1String("!click"));
        const QString name = click ? rest.chopped(6) : rest.left(eq);
        const QString value = rest.mid(eq + 1);
        auto *w = dialog->findChild<QWidget *>(name);
        bool done = false;
        if (click) {
            if (auto *b = qobject_cast<QAbstractButton *>(w)) {
                // If the click opens another dialog through the prompter, answer() runs again
                // inside this loop. It only reads m_answers, so the iteration stays valid.
                b->click();
                done = true;
            }
        } else if (auto *cb = qobject_cast<QComboBox *>(w)) {
            // The text must match exactly, case included. Text that is not in the list is accepted
            // only by an editable drop-down.
            const int i = cb->findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (i >= 0)
                cb->setCurrentIndex(i);
            else if (cb->isEditable())
                cb->setEditText(value);
            done = i >= 0 || cb->isEditable();
        } else if (auto *sb = qobject_cast<QSpinBox *>(w)) {
            sb->setValue(value.toInt());
            // A spin box clamps to its range: with a maximum of 8, the value 9 reads back as 8 and
            // the entry becomes a script error.
            done = sb->value() == value.toInt();
        } else if (auto *le = qobject_cast<QLineEdit *>(w)) {
            le->setText(value);
            done = true;
        } else if (auto *de = qobject_cast<QDateEdit *>(w)) {
            de->setDate(QDate::fromString(value, Qt::ISODate));
            done = de->date() == QDate::fromString(value, Qt::ISODate);
        }
        // Also reached when no control has that name, since each cast of a null pointer fails.
        if (!done)
            scriptErrors << entry;
    }
    return result;
}

void compareKeys(const EditorDriver &d, const QStringList &expected)
{
    for (const QString &line : expected) {
        // "Hardware|RAM|64" compares key RAM of section Hardware with "64". The section and key
        // are required; a missing third part expects an empty value. A failed QCOMPARE returns
        // from this function, so the lines after it are not checked.
        const QStringList p = line.split(QLatin1Char('|'));
        // The line is part of both sides, so a failure names the key.
        QCOMPARE(d.key(p.at(0), p.at(1)) + QStringLiteral("  [") + line + QLatin1Char(']'),
                 p.value(2) + QStringLiteral("  [") + line + QLatin1Char(']'));
    }
}

void compareSeen(const EditorDriver &d, const QStringList &expected)
{
    for (const QString &line : expected) {
        // Splits at the first '=', so the expected text may itself contain one.
        const int eq = line.indexOf(QLatin1Char('='));
        QCOMPARE(d.seen.value(line.left(eq), QStringLiteral("<not shown>")) +
                     QStringLiteral("  [") + line.left(eq) + QLatin1Char(']'),
                 line.mid(eq + 1) + QStringLiteral("  [") + line.left(eq) + QLatin1Char(']'));
    }
}
