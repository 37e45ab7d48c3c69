/*
 * Runs an emulator program with its help switches, turns the printed text into an EmulatorProbe
 * and remembers the result. ProbeFuture is the centre: it looks in g_cache, then in the JSON file,
 * and only then starts ProbeEmulatorNow on a worker thread, which runs the queries, parses them
 * and stores a valid result with ToDisk. ProbeEmulator, WarmUpProbe and ProbeIsReady differ only
 * in how long they wait for that shared future. Machine properties are asked for separately and
 * kept in the memory entry alone. g_cacheMutex may be held while g_diskMutex is taken, so the
 * reverse order would risk a deadlock.
 */
#include "launch/EmulatorProbe.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QStandardPaths>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSaveFile>
#include <QProcess>
#include <QRegularExpression>

#include <future>
#include <map>
#include <memory>

QString EmulatorProbe::deviceName(const QString &nameOrAlias) const
{
    if (devices.contains(nameOrAlias))
        return nameOrAlias;
    // Alias keys are stored in lower case, so the lookup must lower its argument too; an unknown
    // name gives an empty text.
    return deviceAliases.value(nameOrAlias.toLower());
}

void ParseHelpText(const QString &text, EmulatorProbe *probe)
{
    // "version 8.2.1" gives 8.2.1 and "version 2.11" gives 2.11, as the third number is optional.
    // Without a match the version stays null, and olderThan() is then false for any version.
    static const QRegularExpression banner(QStringLiteral("version (\\d+)\\.(\\d+)(?:\\.(\\d+))?"));
    const QRegularExpressionMatch m = banner.match(text);
    if (m.hasMatch()) {
        QList<int> parts{m.captured(1).toInt(), m.captured(2).toInt()};
        if (!m.captured(3).isEmpty())
            parts << m.captured(3).toInt();
        probe->version = QVersionNumber(parts);
    }
    // Options start a line with '-' followed by their name.
    static const QRegularExpression option(QStringLiteral("^(-[A-Za-z0-9][-A-Za-z0-9_]*)"),
                                           QRegularExpression::MultilineOption);
    // Only a '-' in the first column counts: "-drive file=..." yields "-drive", while indented
    // description lines are passed over.
    auto it = option.globalMatch(text);
    while (it.hasNext())
        probe->options.insert(it.next().captured(1));
}

void ParseDeviceHelp(const QString &text, EmulatorProbe *probe)
{
    // name "ES1370", bus PCI, alias "es1370", desc "..."
    static const QRegularExpression line(
        QStringLiteral("^name \"([^\"]+)\"(?:, bus ([^,\\s]+))?(?:, alias \"([^\"]+)\")?"),
        QRegularExpression::MultilineOption);
    // The line name "ES1370", bus PCI, alias "es1370" stores devices["ES1370"] = "PCI" and the
    // alias "es1370" -> "ES1370". Bus and alias are optional; a device without a bus is still
    // entered, with an empty bus.
    auto it = line.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(1);
        probe->devices.insert(name, m.captured(2));
        // The lower-cased name is entered as an alias of itself, which lets deviceName() find it
        // in any letter case.
        probe->deviceAliases.insert(name.toLower(), name);
        if (!m.captured(3).isEmpty())
            probe->deviceAliases.insert(m.captured(3).toLower(), name);
    }
}

QStringList ParseMachineHelp(const QString &text)
{
    QStringList machines;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &l : lines) {
        if (l.isEmpty() || l.at(0).isSpace() || l.startsWith(QLatin1String("Supported machines")))
            continue;
        const QString name = l.section(QLatin1Char(' '), 0, 0).trimmed();
        if (!name.isEmpty())
            machines << name;
        // A line "pc  Standard PC (alias of pc-x)" adds both "pc" and "pc-x". The target is
        // skipped if already listed, but its own line adds it without that check, so callers must
        // not count on unique names.
        static const QRegularExpression alias(QStringLiteral("\\(alias of ([^)\\s]+)\\)"));
        const QRegularExpressionMatch m = alias.match(l);
        if (m.hasMatch() && !machines.contains(m.captured(1)))
            machines << m.captured(1);
    }
    return machines;
}

QStringList ParseAudiodevHelp(const QString &text)
{
    QStringList drivers;
    // Words printed before the heading are ignored, so a text without the heading gives an empty
    // list.
    bool inList = false;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString l = raw.trimmed();
        if (l.startsWith(QLatin1String("Available audio drivers"))) {
            inList = true;
            continue;
        }
        // Module warnings ("qemu: module ... not found") are not drivers.
        if (inList && !l.isEmpty() && !l.contains(QLatin1Char(' ')) &&
            !l.contains(QLatin1Char(':')))
            drivers << l;
    }
    return drivers;
}

QSet<QString> ParseMachinePropertyHelp(const QString &text)
{
    QSet<QString> props;
    // Needs an indented "name=<type>" line: "  usb=<bool>" yields "usb". The heading and lines
    // without "=<" do not match.
    static const QRegularExpression prop(QStringLiteral("^\\s+([A-Za-z0-9][-A-Za-z0-9_.]*)=<"),
                                         QRegularExpression::MultilineOption);
    auto it = prop.globalMatch(text);
    while (it.hasNext())
        props.insert(it.next().captured(1));
    return props;
}

namespace {

// One running query. The process is owned here, so it lives until RunQueries returns; ok stays
// false on a time-out, a crash or a failed start.
struct Query
{
    std::unique_ptr<QProcess> process;
    QString output;
    bool ok = false;
};

// Starts every query first, then collects them, so the four run side by side.
QList<QString> RunQueries(const QString &program, const QList<QStringList> &queries, int timeoutMs,
                          QList<bool> *ok)
{
    std::vector<Query> runs(queries.size());
    for (int i = 0; i < queries.size(); ++i) {
        runs[i].process = std::make_unique<QProcess>();
        // Help or messages written to the error channel end up in the same text as the normal
        // output.
        runs[i].process->setProcessChannelMode(QProcess::MergedChannels);
        // A program that reads its input gets end of file at once instead of waiting for the user.
        runs[i].process->setStandardInputFile(QProcess::nullDevice());
        runs[i].process->start(program, queries[i]);
    }
    // One bound for all of them: a program that does not answer costs it once.
    const QDeadlineTimer deadline(timeoutMs);
    QList<QString> out;
    for (auto &r : runs) {
        // The wait functions take -1 as "no limit", so the rest is held at 0 or more. With 5000 ms
        // in all, a first query that took 1200 ms leaves 3800 ms for the others.
        const auto left = [&deadline] { return int(qMax<qint64>(0, deadline.remainingTime())); };
        if (r.process->waitForStarted(left()) && r.process->waitForFinished(left())) {
            // The exit code is not looked at: a program that prints its help and returns non-zero
            // still counts as having answered.
            r.ok = r.process->exitStatus() == QProcess::NormalExit;
        } else if (r.process->state() != QProcess::NotRunning) {
            // A query that ran out of time is ended and given up to 200 ms to go away, on top of
            // the common bound. Its partial output is still returned, but with ok false.
            r.process->kill();
            r.process->waitForFinished(200);
        }
        r.output = QString::fromLocal8Bit(r.process->readAll());
        // Both lists get one entry per query in the order of the queries, failed ones included, so
        // callers can go by index.
        out << r.output;
        ok->append(r.ok);
    }
    return out;
}

// Keeps the device query from creating default devices, a window or a real board just to print a
// list.
const QStringList kQuiet{QStringLiteral("-nodefaults"), QStringLiteral("-display"),
                         QStringLiteral("none"), QStringLiteral("-machine"),
                         QStringLiteral("none")};

// What is known of one program file. When its modification time changes the whole entry is
// replaced, which drops the machine properties as well.
struct CacheEntry
{
    QDateTime modified;
    std::shared_future<EmulatorProbe> probe;
    QHash<QString, QSet<QString>> machineProperties;
};

// Guards g_cache and its entries. Worker threads do not take it, so waiting for a probe while
// holding it cannot block that probe.
QMutex g_cacheMutex;
std::map<QString, CacheEntry> g_cache;

QString CacheKey(const QString &program)
{
    // Links to one program share a key, as the canonical path resolves them. That path is empty
    // for a file that does not exist, hence the absolute path as a fallback.
    const QFileInfo fi(program);
    const QString canonical = fi.canonicalFilePath();
    return canonical.isEmpty() ? fi.absoluteFilePath() : canonical;
}

// Answers kept between runs, when the program names a file for them.
QMutex g_diskMutex;
QString g_diskFile;
QJsonObject g_disk; // key -> {modified, size, probe}
bool g_diskRead = false;

// Read on first use: starting the window needs no probe. Under g_diskMutex.
void ReadDiskCache()
{
    if (g_diskRead)
        return;
    // Set before the file is opened, so a missing or unreadable file is tried once and not on
    // every lookup.
    g_diskRead = true;
    QFile f(g_diskFile);
    if (!g_diskFile.isEmpty() && f.open(QIODevice::ReadOnly))
        g_disk = QJsonDocument::fromJson(f.readAll()).object();
}

QJsonObject ToJson(const EmulatorProbe &p)
{
    QJsonObject devices;
    for (auto it = p.devices.begin(); it != p.devices.end(); ++it)
        devices.insert(it.key(), it.value());
    QJsonObject aliases;
    for (auto it = p.deviceAliases.begin(); it != p.deviceAliases.end(); ++it)
        aliases.insert(it.key(), it.value());
    QStringList options(p.options.begin(), p.options.end());
    // A QSet has no fixed order; sorting gives the same text for the same options.
    options.sort();
    return QJsonObject{{"version", p.version.toString()},
                       {"options", QJsonArray::fromStringList(options)},
                       {"devices", devices},
                       {"aliases", aliases},
                       {"machines", QJsonArray::fromStringList(p.machines)},
                       {"audio", QJsonArray::fromStringList(p.audioDrivers)}};
}

QStringList Strings(const QJsonValue &v)
{
    QStringList out;
    for (const QJsonValue &x : v.toArray())
        out << x.toString();
    return out;
}

EmulatorProbe FromJson(const QString &program, const QJsonObject &o)
{
    EmulatorProbe p;
    // ToDisk writes valid probes only, so validity is implied and not stored. The program path is
    // the caller's, since the key may have been reached through a link.
    p.valid = true;
    p.program = program;
    p.version = QVersionNumber::fromString(o.value("version").toString());
    const QStringList options = Strings(o.value("options"));
    p.options = QSet<QString>(options.begin(), options.end());
    const QJsonObject devices = o.value("devices").toObject();
    for (auto it = devices.begin(); it != devices.end(); ++it)
        p.devices.insert(it.key(), it.value().toString());
    const QJsonObject aliases = o.value("aliases").toObject();
    for (auto it = aliases.begin(); it != aliases.end(); ++it)
        p.deviceAliases.insert(it.key(), it.value().toString());
    p.machines = Strings(o.value("machines"));
    p.audioDrivers = Strings(o.value("audio"));
    return p;
}

bool FromDisk(const QString &key, const QFileInfo &fi, const QString &program, EmulatorProbe *probe)
{
    QMutexLocker lock(&g_diskMutex);
    ReadDiskCache();
    const QJsonObject e = g_disk.value(key).toObject();
    // Both time stamp and size must match the file as it is now; otherwise the stored answers
    // belong to an earlier program and it is asked again.
    if (e.isEmpty() ||
        e.value("modified").toString() != fi.lastModified().toString(Qt::ISODateWithMs) ||
        e.value("size").toDouble() != double(fi.size()))
        return false;
    *probe = FromJson(program, e.value("probe").toObject());
    // A valid probe has at least one option, so an entry without any is treated as not found.
    // *probe has been overwritten by then, so use it only when the result is true.
    return !probe->options.isEmpty();
}

void ToDisk(const QString &key, const QFileInfo &fi, const EmulatorProbe &probe)
{
    QMutexLocker lock(&g_diskMutex);
    // A failed probe is not written, so a later run asks the program again.
    if (g_diskFile.isEmpty() || !probe.valid)
        return;
    // Must come before the insert: the whole object is written back, and entries of other programs
    // would be lost if they had not been read first.
    ReadDiskCache();
    g_disk.insert(key, QJsonObject{{"modified", fi.lastModified().toString(Qt::ISODateWithMs)},
                                   {"size", double(fi.size())},
                                   {"probe", ToJson(probe)}});
    // QSaveFile replaces the old file only in commit(), so an interrupted write leaves the earlier
    // answers in place.
    QSaveFile f(g_diskFile);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(QJsonDocument(g_disk).toJson(QJsonDocument::Compact));
        f.commit();
    }
}

std::shared_future<EmulatorProbe> ProbeFuture(const QString &program)
{
    const QString key = CacheKey(program);
    const QFileInfo fi(key);
    const QDateTime modified = fi.lastModified();
    // Held from the lookup to the insert, so two callers for one program cannot both start a
    // probe.
    QMutexLocker lock(&g_cacheMutex);
    auto it = g_cache.find(key);
    if (it != g_cache.end() && it->second.modified == modified)
        return it->second.probe;
    CacheEntry entry;
    entry.modified = modified;
    EmulatorProbe stored;
    if (FromDisk(key, fi, program, &stored)) {
        // Stored answers become a future that is ready from the start, so callers need not know
        // where a probe came from.
        std::promise<EmulatorProbe> ready;
        ready.set_value(stored);
        entry.probe = ready.get_future().share();
    } else {
        // std::launch::async starts the work now; a deferred task would run only at get() and
        // never report ready to ProbeIsReady. fi already holds the time read above, so a program
        // replaced during the probe is filed under the old time and does not match later.
        entry.probe = std::async(std::launch::async, [program, key, fi] {
                          EmulatorProbe p = ProbeEmulatorNow(program);
                          ToDisk(key, fi, p);
                          return p;
                      }).share();
    }
    g_cache[key] = entry;
    return entry.probe;
}

} // namespace

EmulatorProbe ProbeEmulatorNow(const QString &program, int timeoutMs)
{
    EmulatorProbe probe;
    probe.program = program;
    // The result then has only its program set and valid false, and no process is started.
    if (!QFileInfo(program).isExecutable())
        return probe;
    // The positions matter: out[0] to out[3] and ok below are read by the same index.
    const QList<QStringList> queries{
        {QStringLiteral("-help")},
        kQuiet + QStringList{QStringLiteral("-device"), QStringLiteral("help")},
        {QStringLiteral("-machine"), QStringLiteral("help")},
        {QStringLiteral("-audiodev"), QStringLiteral("help")},
    };
    QList<bool> ok;
    const QList<QString> out = RunQueries(program, queries, timeoutMs, &ok);
    // Without a readable option list nothing can be decided.
    if (!ok.value(0) || out.value(0).isEmpty())
        return probe;
    ParseHelpText(out[0], &probe);
    if (probe.options.isEmpty())
        return probe;
    // The remaining lists are optional: a failed query leaves its list empty, and the probe is
    // still valid.
    if (ok.value(1))
        ParseDeviceHelp(out[1], &probe);
    if (ok.value(2))
        probe.machines = ParseMachineHelp(out[2]);
    // A program that does not know -audiodev answers with an error text, which must not be parsed
    // as a driver list.
    if (ok.value(3) && probe.hasOption(QStringLiteral("-audiodev")))
        probe.audioDrivers = ParseAudiodevHelp(out[3]);
    probe.valid = true;
    return probe;
}

EmulatorProbe ProbeEmulator(const QString &program)
{
    return ProbeFuture(program).get();
}

void WarmUpProbe(const QString &program)
{
    // The result can be dropped because g_cache holds another copy. The last copy of a std::async
    // future would wait for the task when destroyed.
    ProbeFuture(program);
}

bool ProbeIsReady(const QString &program)
{
    return ProbeFuture(program).wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void UseUserProbeCache()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                           QStringLiteral("/vantrel");
    if (QDir().mkpath(folder))
        SetProbeCacheFile(folder + QStringLiteral("/emulator-probes.json"));
}

QSet<QString> ProbeMachineProperties(const QString &program, const QString &machine)
{
    const QString key = CacheKey(program);
    {
        // Released before the program runs, so a slow answer does not hold up other probes. Two
        // callers may therefore ask the same question; the later answer replaces the equal earlier
        // one.
        QMutexLocker lock(&g_cacheMutex);
        auto it = g_cache.find(key);
        if (it != g_cache.end() && it->second.machineProperties.contains(machine))
            return it->second.machineProperties.value(machine);
    }
    QList<bool> ok;
    // An empty machine name asks about "pc" but is cached under the empty name.
    const QString query =
        (machine.isEmpty() ? QStringLiteral("pc") : machine) + QStringLiteral(",help");
    const QList<QString> out =
        RunQueries(program, {{QStringLiteral("-machine"), query}}, 5000, &ok);
    const QSet<QString> props =
        ok.value(0) ? ParseMachinePropertyHelp(out.value(0)) : QSet<QString>();
    QMutexLocker lock(&g_cacheMutex);
    auto it = g_cache.find(key);
    // Answers are kept only if the program has been probed already, and a failed query is kept as
    // an empty set. Creating an entry here would leave it with a future that has no state to wait
    // for.
    if (it != g_cache.end())
        it->second.machineProperties.insert(machine, props);
    return props;
}

void ClearProbeCache()
{
    // Wait for running probes outside the lock, then forget them.
    std::map<QString, CacheEntry> old;
    {
        // The swap empties the cache at once, so callers arriving during the wait get fresh
        // entries. The JSON file is not touched and can still supply their answers.
        QMutexLocker lock(&g_cacheMutex);
        old.swap(g_cache);
    }
    for (auto &e : old)
        e.second.probe.wait();
}

void SetProbeCacheFile(const QString &path)
{
    QMutexLocker lock(&g_diskMutex);
    g_diskFile = path;
    g_disk = QJsonObject();
    // Nothing is read here; the next FromDisk or ToDisk loads the new path. Probes already in
    // memory stay as they are.
    g_diskRead = false;
}
