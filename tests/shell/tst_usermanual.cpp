/*
 * Checks that the user manual is opened from the right folder and that the built PDF matches its
 * Markdown source. The first test calls OpenUserManual with a scripted prompter and a recording
 * shell, then compares what was opened and what was said. The second reads the pictures and
 * headings out of the source and looks for them in the PDF, for the text by way of pdftotext. The
 * two share no state.
 */
#include "RecordingShell.h"
#include "ScriptedPrompter.h"
#include "platform/AppContext.h"
#include "platform/Shell.h"
#include "shell/UserManual.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kDocs = QStringLiteral(VT_TEST_FIXTURES "/../../docs");

// A file that cannot be opened gives the same empty result as an empty file; the callers catch
// both by checking the content.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestUserManual : public QObject
{
    Q_OBJECT

private slots:
    // An installed layout: the manual belongs in the share folder, so a copy
    // in the data folder must not count.
    void open_data()
    {
        // tried tells whether the shell is to be asked at all, which is not the same as success:
        // without a viewer it is asked and fails. In message, %1 stands for the manual's path, and
        // an empty text means that nothing is said.
        QTest::addColumn<bool>("present");
        QTest::addColumn<bool>("viewer");
        QTest::addColumn<bool>("tried");
        QTest::addColumn<QString>("message");
        QTest::newRow("opens") << true << true << true << QString();
        QTest::newRow("missing")
            << false << true << false
            << QStringLiteral("The user manual was not found. Vantrel looked for it here:\n%1");
        QTest::newRow("no viewer") << true << false << true
                                   << QStringLiteral("No program to show PDF files could be "
                                                     "started. The user manual is here:\n%1");
    }

    void open()
    {
        QFETCH(bool, present);
        QFETCH(bool, viewer);
        QFETCH(bool, tried);
        QFETCH(QString, message);
        QTemporaryDir tmp;
        QVERIFY(QDir().mkpath(tmp.filePath("data")));
        QVERIFY(QDir().mkpath(tmp.filePath("share")));
        // This file lies in the data folder in each row. In the "missing" row it is the one manual
        // on disk, so a search there would be noticed. It can be empty, as the scripted shell
        // shows nothing.
        QFile decoy(tmp.filePath("data/vantrel.pdf"));
        QVERIFY(decoy.open(QIODevice::WriteOnly));
        decoy.close();
        const QString manual = tmp.filePath("share/vantrel.pdf");
        if (present)
            QVERIFY(QFile::copy(decoy.fileName(), manual));

        ScriptedPrompter prompter;
        RecordingShell shell;
        // The shell notes each path it is given and answers with this value, so false plays a
        // system without a PDF viewer.
        shell.result = viewer;
        AppContext ctx;
        ctx.programFolder = tmp.filePath("data");
        ctx.shareFolder = tmp.filePath("share");
        ctx.prompter = &prompter;
        ctx.shell = &shell;
        OpenUserManual(ctx);
        // Comparing whole lists also catches a second attempt or a second message.
        QCOMPARE(shell.opened, tried ? QStringList{manual} : QStringList());
        QCOMPARE(prompter.messageTexts(),
                 message.isEmpty() ? QStringList() : QStringList{message.arg(manual)});
        if (!message.isEmpty())
            QCOMPARE(prompter.messages.first().type, MsgType::Warning);
    }

    // The manual built from docs/manual.md: every picture it names exists and
    // is in the PDF, and every section made it into the PDF, in order.
    void builtManual()
    {
        const QString text = QString::fromUtf8(readAll(kDocs + "/manual.md"));
        QVERIFY(!text.isEmpty());
        QStringList images;
        // Captures the path of a Markdown picture: "![Main window](img/main.png)" gives
        // "img/main.png". The path must reach up to the closing bracket without a space, so a
        // picture with a title after the path is not found.
        const QRegularExpression ref(QStringLiteral(R"(!\[[^\]]*\]\(([^)\s]+)\))"));
        for (auto it = ref.globalMatch(text); it.hasNext();)
            images << it.next().captured(1);
        // A picture used twice may be stored once in the PDF, so the PDF is measured against the
        // number of different pictures.
        images.removeDuplicates();
        QVERIFY(!images.isEmpty());
        for (const QString &image : images)
            QVERIFY2(QFile::exists(kDocs + '/' + image), qPrintable(image));

        const QString pdfFile = QStringLiteral(VT_BIN_DIR "/vantrel.pdf");
        const QByteArray pdf = readAll(pdfFile);
        QVERIFY(pdf.startsWith("%PDF-"));
        QVERIFY(pdf.trimmed().endsWith("%%EOF"));
        // Latin-1 turns each byte into one character, so the binary parts of the PDF do not
        // disturb the search.
        QVERIFY(QString::fromLatin1(pdf).count(QRegularExpression(R"(/Subtype\s*/Image)")) >=
                images.size());

        // Placed after the checks that need no tool, so those still count where pdftotext is not
        // installed.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("no pdftotext in PATH");
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {pdfFile, QStringLiteral("-")});
        QVERIFY(p.waitForFinished(30000));
        // Compatibility form: ligatures such as "fi" become their letters.
        const QString pdfText =
            QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
        // With the multiline option ^ and $ match at each line, so "## Drives" yields "Drives" for
        // a heading of any level.
        const QRegularExpression heading(QStringLiteral(R"(^#+ (.+)$)"),
                                         QRegularExpression::MultilineOption);
        // Each search starts behind the heading found before it. A heading that is missing or
        // stands too early is therefore not found and gives -1.
        qsizetype at = 0;
        int headings = 0;
        for (auto it = heading.globalMatch(text); it.hasNext(); ++headings) {
            const QString h = it.next().captured(1);
            const qsizetype found = pdfText.indexOf(h, at);
            QVERIFY2(found >= 0, qPrintable(h));
            at = found + h.size();
        }
        // Without this lower limit, a pattern that matched nothing would let the loop above pass
        // without a single check.
        QVERIFY(headings > 10);
        // pdftotext ends each page with a form feed, so counting them counts the pages.
        QVERIFY(pdfText.count(QLatin1Char('\f')) >= 5); // pages
    }
};

QTEST_MAIN(TestUserManual)
#include "tst_usermanual.moc"
