// Reading one key of a VM file against one plain read of the same file.
#include "platform/AppContext.h"
#include "platform/IniFile.h"
#include "vmdef/VMFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Bench VM.vm2"));
    if (!WriteVMTemplate(path, true))
        return 1;

    // Every key the template really has, plus one that is absent, so that the average also
    // includes a search that finds nothing.
    QList<QPair<QString, QString>> keys;
    for (const QString &section : IniFile::sectionNames(path))
        for (const auto &entry : IniFile::readSection(path, section))
            keys.append({section, entry.first});
    keys.append({QStringLiteral("General"), QStringLiteral("Missing Key")});

    const int rounds = 2000;
    // Adds up the sizes read, so the results are used and the reads cannot be dropped as dead
    // code; the exit status depends on it too.
    qint64 sink = 0;
    QElapsedTimer t;

    t.start();
    // As many reads as the ReadVMKey loops below make, so both averages are per read and can be
    // divided by each other.
    for (int r = 0; r < rounds * keys.size(); ++r) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            sink += f.readAll().size();
    }
    const double fileNs = double(t.nsecsElapsed()) / (rounds * keys.size());

    t.start();
    for (int r = 0; r < rounds; ++r)
        for (const auto &k : keys)
            sink += ReadVMKey(path, k.first, k.second).size();
    const double keyNs = double(t.nsecsElapsed()) / (rounds * keys.size());

    // Writing comes last, so both read loops saw the template unchanged. The number differs from
    // one round to the next, which gives each write a new value to store; far fewer rounds are
    // enough as a write is much slower.
    const int writes = 200;
    t.start();
    for (int r = 0; r < writes; ++r)
        WriteVMKey(path, QStringLiteral("General"), QStringLiteral("StatusID"), QString::number(r),
                   nullptr);
    const double writeNs = double(t.nsecsElapsed()) / writes;

    std::printf("template file: %lld bytes, %lld keys read %d times each\n",
                static_cast<long long>(QFile(path).size()), static_cast<long long>(keys.size()),
                rounds);
    std::printf("plain QFile open+readAll:  %8.2f us\n", fileNs / 1000);
    std::printf("ReadVMKey per key:         %8.2f us  (target < 50 us)\n", keyNs / 1000);
    std::printf("ratio ReadVMKey / QFile:   %8.2f\n", keyNs / fileNs);
    std::printf("WriteVMKey per key:        %8.2f us  (atomic replace with fsync)\n",
                writeNs / 1000);
    return sink > 0 ? 0 : 1;
}
