// `vantrel-cli args` on a damaged VM file (blank lines up to the size bound)
// against the same command on the template, both through the real program.
#include "BenchUtil.h"

#include "platform/IniFile.h"
#include "platform/ProfileText.h"
#include "vmdef/VMFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

bool runArgs(const QString &cli, const QString &name)
{
    QProcess p;
    p.start(cli, {QStringLiteral("args"), name});
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

void age(const QString &path)
{
    // Damaged files on disk are old; a file written this instant is read
    // afresh until its time stamp settles.
    QFile f(path);
    if (f.open(QIODevice::ReadWrite))
        f.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString bin = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin");
    const QString cli = dir.filePath(QStringLiteral("vantrel-cli"));
    if (!QFile::copy(bin + QStringLiteral("/vantrel-cli"), cli))
        return 1;
    QDir(dir.path()).mkpath(QStringLiteral("VMs"));
    // First run makes the tables.
    QProcess::execute(cli, {QStringLiteral("list")});

    const QString plain = dir.filePath(QStringLiteral("VMs/Plain.vm2"));
    const QString padded = dir.filePath(QStringLiteral("VMs/Padded.vm2"));
    WriteVMTemplate(plain, false);
    IniFile::writeString(plain, QStringLiteral("General"), QStringLiteral("VM Store ID"),
                         QStringLiteral("0"));
    QFile::copy(plain, padded);
    QByteArray bytes;
    {
        QFile f(padded);
        f.open(QIODevice::ReadOnly);
        bytes = f.readAll();
    }
    const int at = bytes.indexOf("[General]") + 11;
    bytes.insert(at, QByteArray(int(ProfileText::MaxFileSize) - bytes.size() - 16, '\n'));
    {
        QFile f(padded);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
    }
    age(plain);
    age(padded);

    const int runs = 15;
    bool ok = true;
    // Interleaved, so that load from other work hits both alike.
    std::vector<double> plainMs, paddedMs;
    for (int i = 0; i < runs; ++i) {
        plainMs.push_back(medianMs(1, [&] { ok &= runArgs(cli, QStringLiteral("Plain")); }));
        paddedMs.push_back(medianMs(1, [&] { ok &= runArgs(cli, QStringLiteral("Padded")); }));
    }
    std::sort(plainMs.begin(), plainMs.end());
    std::sort(paddedMs.begin(), paddedMs.end());
    const double p = plainMs[runs / 2], d = paddedMs[runs / 2];
    std::printf("vantrel-cli args, template VM file (%lld bytes): %8.1f ms\n",
                static_cast<long long>(QFile(plain).size()), p);
    std::printf("vantrel-cli args, %lld blank lines (%lld bytes):  %8.1f ms\n",
                static_cast<long long>(bytes.count('\n')), static_cast<long long>(bytes.size()), d);
    std::printf("ratio damaged / template: %.2f (target <= 20)\n", d / p);
    return ok ? 0 : 1;
}
