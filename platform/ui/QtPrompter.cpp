/*
 * Asks the user through modal Qt dialogs, each call blocking until the dialog closes. Text and
 * path results go out through pointers, written only when the user accepts, so a cancelled call
 * leaves the caller's value as it was. The file methods pass their filters through toQtFilter()
 * and return paths with native separators.
 */
#include "platform/ui/QtPrompter.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QRegularExpression>

QtPrompter::QtPrompter(QWidget *owner)
    : m_owner(owner)
{}

// Error, warning, information and confirmation each set their icon and caption; another type would
// keep the application's name and no icon.
MsgAnswer QtPrompter::message(MsgType type, const QString &text, MsgButtons buttons)
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString caption = QApplication::applicationDisplayName();
    switch (type) {
    case MsgType::Error:
        icon = QMessageBox::Critical;
        caption = QStringLiteral("Error");
        break;
    case MsgType::Warning:
        icon = QMessageBox::Warning;
        caption = QStringLiteral("Warning");
        break;
    case MsgType::Information:
        icon = QMessageBox::Information;
        caption = QStringLiteral("Information");
        break;
    case MsgType::Confirmation:
        icon = QMessageBox::Question;
        caption = QStringLiteral("Confirm");
        break;
    }
    const QMessageBox::StandardButtons std = buttons != MsgButtons::Ok
                                                 ? (QMessageBox::Yes | QMessageBox::No)
                                                 : QMessageBox::StandardButtons(QMessageBox::Ok);
    QMessageBox box(icon, caption, text, std, m_owner);
    // The default button is what Enter presses, so YesNoDefaultNo makes the careful answer the
    // easy one.
    box.setDefaultButton(buttons == MsgButtons::YesNo            ? QMessageBox::Yes
                         : buttons == MsgButtons::YesNoDefaultNo ? QMessageBox::No
                                                                 : QMessageBox::Ok);
    const int r = box.exec();
    // With one button there is nothing to decide: closing the box also answers Ok.
    if (buttons == MsgButtons::Ok)
        return MsgAnswer::Ok;
    // Only Yes proceeds; closing the box counts as No.
    return r == QMessageBox::Yes ? MsgAnswer::Yes : MsgAnswer::No;
}

// Shared by the plain and password prompts, which differ only in echo mode. The incoming value is
// the starting text; with a null value the field starts empty and the typed text is dropped.
static bool runInput(QWidget *owner, const QString &caption, const QString &prompt, QString *value,
                     QLineEdit::EchoMode echo)
{
    QInputDialog dlg(owner);
    dlg.setWindowTitle(caption);
    dlg.setLabelText(prompt);
    dlg.setTextEchoMode(echo);
    dlg.setTextValue(value ? *value : QString());
    if (dlg.exec() != QDialog::Accepted)
        return false;
    if (value)
        *value = dlg.textValue();
    return true;
}

bool QtPrompter::inputBox(const QString &caption, const QString &prompt, QString *value)
{
    return runInput(m_owner, caption, prompt, value, QLineEdit::Normal);
}

bool QtPrompter::passwordBox(const QString &caption, const QString &prompt, QString *value)
{
    return runInput(m_owner, caption, prompt, value, QLineEdit::Password);
}

bool QtPrompter::browseForFolder(const QString &title, QString *folder)
{
    const QString chosen = QFileDialog::getExistingDirectory(m_owner, title, QDir::homePath());
    if (chosen.isEmpty())
        return false;
    if (folder)
        *folder = QDir::toNativeSeparators(chosen);
    return true;
}

// Turns caption|patterns pairs into Qt's form: "Pictures|*.bmp;*.png|All|*.*" becomes "Pictures
// (*.bmp *.png);;All (*)". An empty filter, or one that already holds ";;", passes through
// unchanged.
QString QtPrompter::toQtFilter(const QString &filter)
{
    if (filter.isEmpty() || filter.contains(QLatin1String(";;")))
        return filter;
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Steps by pairs; a last caption without patterns is left out.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts.at(i + 1);
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // "*.*" means every file on the systems the filters were written for.
        patterns.replace(QLatin1String("*.*"), QLatin1String("*"));
        out << parts.at(i) + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    // Text without any bar makes no pair and is handed to Qt as it stands.
    if (parts.size() % 2 == 1 && out.isEmpty())
        return parts.first();
    return out.join(QLatin1String(";;"));
}

bool QtPrompter::openFile(const QString &title, const QString &filter, const QString &startDir,
                          QString *file)
{
    const QString chosen =
        QFileDialog::getOpenFileName(m_owner, title, startDir, toQtFilter(filter));
    if (chosen.isEmpty())
        return false;
    if (file)
        *file = QDir::toNativeSeparators(chosen);
    return true;
}

// Builds the dialog itself rather than calling the static helper, because it needs a preselected
// name and a default suffix.
bool QtPrompter::saveFile(const QString &title, const QString &filter, const QString &startDir,
                          QString *file)
{
    QFileDialog dlg(m_owner, title, startDir, toQtFilter(filter));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile lets the user name a file that does not exist yet.
    dlg.setFileMode(QFileDialog::AnyFile);
    if (file && !file->isEmpty())
        dlg.selectFile(*file);
    // A filter such as "*.bmp" supplies the default extension.
    const int star = filter.indexOf(QLatin1String("*."));
    // The unconverted filter is searched and its first pattern counts: "Bitmap|*.bmp|All|*" leaves
    // "bmp|All|*", cut at the bar to "bmp". For "*.*" the cut falls at the start, so no suffix is
    // set.
    if (star >= 0) {
        QString ext = filter.mid(star + 2);
        const int end = ext.indexOf(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")));
        if (end >= 0)
            ext.truncate(end);
        if (!ext.isEmpty())
            dlg.setDefaultSuffix(ext);
    }
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return false;
    if (file)
        *file = QDir::toNativeSeparators(dlg.selectedFiles().first());
    return true;
}

int QtPrompter::execDialog(QObject *dialog)
{
    auto *d = qobject_cast<QDialog *>(dialog);
    // A null pointer or an object that is not a QDialog gives the same result as a cancelled
    // dialog.
    return d ? d->exec() : QDialog::Rejected;
}
