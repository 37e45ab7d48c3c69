// Turns the user manual (Markdown, with images beside it) into a PDF with Qt
// alone, so that building the manual needs no document tool chain.
// Usage: vt_md2pdf MANUAL.md OUTPUT.pdf
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QPixmap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QUrl>

#include <cstdio>

namespace {

// Pictures wider than the text are shown at the text's width. Each picture
// is also added to the document as a resource under the name the text uses:
// print() works on a copy that has no base address to load it from.
void fitImages(QTextDocument &doc, qreal textWidth)
{
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid() || !frag.charFormat().isImageFormat())
                continue;
            QTextImageFormat f = frag.charFormat().toImageFormat();
            const QUrl name(f.name());
            const QImage img =
                doc.resource(QTextDocument::ImageResource, name).value<QPixmap>().toImage();
            if (img.isNull()) {
                std::fprintf(stderr, "Cannot load the picture %s\n", qPrintable(f.name()));
                continue;
            }
            doc.addResource(QTextDocument::ImageResource, name, img);
            if (img.width() <= textWidth)
                continue;
            f.setWidth(textWidth);
            f.setHeight(img.height() * textWidth / img.width());
            QTextCursor c(&doc);
            c.setPosition(frag.position());
            c.setPosition(frag.position() + frag.length(), QTextCursor::KeepAnchor);
            c.setCharFormat(f);
        }
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "Usage: vt_md2pdf MANUAL.md OUTPUT.pdf\n");
        return 2;
    }
    const QString in = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    QFile src(in);
    if (!src.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "Cannot read %s\n", argv[1]);
        return 1;
    }

    QTextDocument doc;
    doc.setBaseUrl(QUrl::fromLocalFile(QFileInfo(in).absolutePath() + QLatin1Char('/')));
    doc.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    doc.setMarkdown(QString::fromUtf8(src.readAll()), QTextDocument::MarkdownDialectGitHub);

    QPdfWriter writer(out);
    writer.setTitle(QStringLiteral("Vantrel 6.0 User Manual"));
    writer.setCreator(QStringLiteral("Vantrel"));
    // print() adds margins of 2 cm itself.
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    // The text width in the document's units (pixels at 96 dpi).
    const qreal textWidth =
        (writer.pageLayout().paintRect(QPageLayout::Inch).width() - 2 * 2 / 2.54) * 96.0;
    fitImages(doc, textWidth);
    doc.print(&writer);
    if (!QFileInfo(out).isFile() || QFileInfo(out).size() == 0) {
        std::fprintf(stderr, "Cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
