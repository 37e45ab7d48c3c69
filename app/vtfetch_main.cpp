// vtfetch URL: downloads one small http or https document to standard output
// (the update check's version file). Errors go to standard error, exit code 1.
// A program of its own so that the manager itself starts without Qt Network.
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTextStream>
#include <QUrl>

#include <cstdio>

namespace {
constexpr int kTimeoutMs = 30000;
// A version file is a few lines; anything far larger is not one.
constexpr qint64 kMaxBytes = 1 << 20;
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QTextStream err(stderr);
    const QUrl url(args.value(0), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (args.size() != 1 || !url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        err << "Usage: vtfetch URL (an http or https address)\n";
        return 2;
    }
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    QNetworkAccessManager nam;
    QNetworkRequest request(url);
    request.setTransferTimeout(kTimeoutMs);
    QNetworkReply *reply = nam.get(request);
    QString tooLarge;
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 received, qint64) {
        if (received > kMaxBytes && tooLarge.isEmpty()) {
            tooLarge = QStringLiteral("the answer is larger than %1 bytes").arg(kMaxBytes);
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &app, [&] {
        if (!tooLarge.isEmpty()) {
            err << tooLarge << '\n';
            app.exit(1);
        } else if (reply->error() != QNetworkReply::NoError) {
            err << reply->errorString() << '\n';
            app.exit(1);
        } else {
            const QByteArray body = reply->readAll();
            std::fwrite(body.constData(), 1, size_t(body.size()), stdout);
            app.exit(std::fflush(stdout) == 0 ? 0 : 1);
        }
    });
    return app.exec();
}
