/*
 * Checks the lists of hardware choices: which machines, processors and devices go with an
 * architecture and width, and which emulator program runs them. A list is a pair of parallel
 * string lists, a shown text and a stored id at the same position, so the tests compare lengths
 * and positions as well as contents. Functions ending in _data supply rows, and the function of
 * the same name runs once per row. The loaders write into a list owned by the caller, and the
 * tests fill it beforehand to tell replacing from keeping. An unknown architecture empties the
 * processor and machine lists but leaves a device list as it was.
 */
#include "vmdef/HardwareCatalogues.h"

#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

// Something a load must replace (or keep, where it has no list).
PairedList stalePairs()
{
    // One text and one id keep the pair consistent. The words occur in no expected row, so a
    // leftover entry cannot pass for a real one.
    PairedList list;
    list.texts << QStringLiteral("stale");
    list.ids << QStringLiteral("stale-id");
    return list;
}

// Both halves hold an old entry, so a load that replaces the machines but forgets the processors,
// or the reverse, is caught by the counts.
CpuCatalogue staleCatalogue()
{
    return CpuCatalogue{stalePairs(), stalePairs()};
}

// Returns the first string that was already seen further up, so a, b, c, b gives b. An empty
// result means no repeat, and comparing with QString() lets a failure print the offending entry.
QString firstDuplicate(const QStringList &list)
{
    QSet<QString> seen;
    for (const QString &s : list) {
        if (seen.contains(s))
            return s;
        seen.insert(s);
    }
    return QString();
}

} // namespace

// Qt Test calls the private slots by name. A _data slot has to keep the exact name of its test
// plus the suffix, otherwise the test finds no rows to fetch.
class TestHardwareCatalogues : public QObject
{
    Q_OBJECT

private slots:
    void cpuCatalogueShape_data();
    void cpuCatalogueShape();
    void cpuChoice_data();
    void cpuChoice();
    void powerPc64InsertsAndSwaps();
    void powerPcIdsAreVersionValues();
    void widthsMatchLoadableCatalogues();
    void emulatorExe_data();
    void emulatorExe();
    void deviceCatalogues_data();
    void deviceCatalogues();
    void fixedLists();
    void hostSerialPorts();
};

void TestHardwareCatalogues::cpuCatalogueShape_data()
{
    QTest::addColumn<QString>("arc");
    // The width is a position in the list WidthsFor returns, not a number of bits: 0 stands for
    // "32 Bit" and 1 for "64 Bit". Values such as -1 and 2 are in the table to check positions
    // that are not offered.
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("machines");
    QTest::addColumn<int>("cpus");
    // "text=id" of first and last entries; empty when the lists are empty.
    QTest::addColumn<QString>("firstMachine");
    QTest::addColumn<QString>("lastMachine");
    QTest::addColumn<QString>("firstCpu");
    QTest::addColumn<QString>("lastCpu");

    QTest::newRow("x86 32") << "x86" << 0 << 3 << 8 << "Standard ACPI PCI Based PC=pc"
                            << "Standard PC (Q35 + ICH9, PCI Express)=q35"
                            << "Qemu 32 Bit=qemu32"
                            << "n270=n270";
    // The first machine has another text than in the 32 bit list but the same id, pc. Code that
    // finds an entry by its text has to use the list of the right width.
    QTest::newRow("x86 64") << "x86" << 1 << 3 << 10 << "Standard PCI Based PC=pc"
                            << "Standard PC (Q35 + ICH9, PCI Express)=q35"
                            << "Qemu 64 Bit=qemu64"
                            << "n270=n270";
    // A position past the offered widths must give empty lists. Keeping the previous ones would
    // offer processors that do not belong to the choice.
    QTest::newRow("x86 index 2") << "x86" << 2 << 0 << 0 << ""
                                 << ""
                                 << ""
                                 << "";
    // 2 leading entries + 388 models; 64 bit adds 14 more.
    QTest::newRow("ppc 32") << "ppc" << 0 << 7 << 390 << "Heathrow based PowerMAC (default)=g3beige"
                            << "mpc8544ds=mpc8544ds"
                            << "Qemu Default=Default"
                            << "PowerPC ppc=00040103";
    // The last entry is the same as for 32 bit although the list is longer, which shows that the
    // 14 extra models are inserted before the end and not appended.
    QTest::newRow("ppc 64") << "ppc" << 1 << 7 << 404 << "Heathrow based PowerMAC (default)=g3beige"
                            << "mpc8544ds=mpc8544ds"
                            << "PowerPC Default=Default"
                            << "PowerPC ppc=00040103";
    QTest::newRow("ppcemb 32") << "ppcemb" << 0 << 7 << 390
                               << "Heathrow based PowerMAC (default)=g3beige"
                               << "mpc8544ds=mpc8544ds"
                               << "Qemu Default=Default"
                               << "PowerPC ppc=00040103";
    // The embedded variant exists for 32 bit alone, so the list is emptied here and does not fall
    // back to the 64 bit list of ppc.
    QTest::newRow("ppcemb 64") << "ppcemb" << 1 << 0 << 0 << ""
                               << ""
                               << ""
                               << "";
    QTest::newRow("arm 32") << "arm" << 0 << 20 << 23
                            << "ARM Integrator/CP (ARM926EJ-S) (default)=integratorcp"
                            << "Tosa PDA (PXA255)=tosa"
                            << "Qemu Default=Default"
                            << "pxa270-c5=pxa270-c5";
    // arm ignores the width, even one that is not offered.
    QTest::newRow("arm 64") << "arm" << 1 << 20 << 23
                            << "ARM Integrator/CP (ARM926EJ-S) (default)=integratorcp"
                            << "Tosa PDA (PXA255)=tosa"
                            << "Qemu Default=Default"
                            << "pxa270-c5=pxa270-c5";
    QTest::newRow("arm no width") << "arm" << -1 << 20 << 23
                                  << "ARM Integrator/CP (ARM926EJ-S) (default)=integratorcp"
                                  << "Tosa PDA (PXA255)=tosa"
                                  << "Qemu Default=Default"
                                  << "pxa270-c5=pxa270-c5";
    // This list has no "Qemu Default" entry and starts with a real model. The 64 bit list and both
    // mipsel lists do start with that entry, so the first processor cannot be assumed to be a
    // default.
    QTest::newRow("mips 32") << "mips" << 0 << 5 << 9 << "MIPS Malta Core LV (default)=malta"
                             << "mips r4k platform=mips"
                             << "MIPS 4KEc=4KEc"
                             << "MIPS 34Kf=34Kf";
    QTest::newRow("mips 64") << "mips" << 1 << 5 << 16 << "MIPS Malta Core LV (default)=malta"
                             << "mips r4k platform=mips"
                             << "Qemu Default=Default"
                             << "MIPS64R2-generic=MIPS64R2-generic";
    QTest::newRow("mips index 2") << "mips" << 2 << 0 << 0 << ""
                                  << ""
                                  << ""
                                  << "";
    // One entry more than mips at the same width: the default in front. Models behind it therefore
    // stand one position later than in the mips list.
    QTest::newRow("mipsel 32") << "mipsel" << 0 << 5 << 10 << "MIPS Malta Core LV (default)=malta"
                               << "mips r4k platform=mips"
                               << "Qemu Default=Default"
                               << "MIPS 34Kf=34Kf";
    QTest::newRow("mipsel 64") << "mipsel" << 1 << 5 << 16 << "MIPS Malta Core LV (default)=malta"
                               << "mips r4k platform=mips"
                               << "Qemu Default=Default"
                               << "MIPS64R2-generic=MIPS64R2-generic";
    QTest::newRow("sparc 32") << "sparc" << 0 << 12 << 22
                              << "Sun4m platform, SPARCstation 5 (default)=SS-5"
                              << "Sun4d platform, SPARCcenter 2000=SS-2000"
                              << "Qemu Default=Default"
                              << "Sparc LEON3=LEON3";
    QTest::newRow("sparc 64") << "sparc" << 1 << 0 << 0 << ""
                              << ""
                              << ""
                              << "";
    // With a single processor the first and last entry are the same one. Its id is "default" in
    // lower case, unlike the "Default" of the larger lists, and ids are compared by case.
    QTest::newRow("cf 32") << "cf" << 0 << 3 << 1 << "MCF5206EVB (default)=mcf5208evb"
                           << "Dummy board=dummy"
                           << "Default=default"
                           << "Default=default";
    QTest::newRow("cf 64") << "cf" << 1 << 0 << 0 << ""
                           << ""
                           << ""
                           << "";
    QTest::newRow("cris 32") << "cris" << 0 << 2 << 1 << "Bare ETRAX FS board (default)=bareetraxfs"
                             << "AXIS devboard 88=axis-dev88"
                             << "Default=default"
                             << "Default=default";
    QTest::newRow("cris 64") << "cris" << 1 << 0 << 0 << ""
                             << ""
                             << ""
                             << "";
    QTest::newRow("ids compare by case") << "X86" << 0 << 0 << 0 << ""
                                         << ""
                                         << ""
                                         << "";
    // A machine file without an architecture reads as empty text, and that must end in empty lists
    // like an unknown id.
    QTest::newRow("empty arc") << "" << 0 << 0 << 0 << ""
                               << ""
                               << ""
                               << "";
}

void TestHardwareCatalogues::cpuCatalogueShape()
{
    QFETCH(QString, arc);
    QFETCH(int, width);
    QFETCH(int, machines);
    QFETCH(int, cpus);
    QFETCH(QString, firstMachine);
    QFETCH(QString, lastMachine);
    QFETCH(QString, firstCpu);
    QFETCH(QString, lastCpu);

    // Starting from old entries makes appending visible: cris would then show 3 machines instead
    // of 2.
    CpuCatalogue cat = staleCatalogue();
    LoadCpuCatalogue(arc, width, &cat);

    // Texts and ids are counted separately because they are used by common position. A missing id
    // would shift the ones behind it and pair texts with the wrong hardware.
    QCOMPARE(cat.machines.texts.size(), machines);
    QCOMPARE(cat.machines.ids.size(), machines);
    QCOMPARE(cat.cpus.texts.size(), cpus);
    QCOMPARE(cat.cpus.ids.size(), cpus);
    // The preselected entry is the first one, and -1 says there is nothing to select, which
    // callers have to handle before they index the list.
    QCOMPARE(defaultIndex(cat.cpus), cpus ? 0 : -1);
    QCOMPARE(defaultIndex(cat.machines), machines ? 0 : -1);

    // Joins text and id so that one comparison covers both and a failure shows them together. at()
    // requires a valid position, hence the size checks before and the tests for 0 after.
    auto pairAt = [](const PairedList &l, int i) { return l.texts.at(i) + '=' + l.ids.at(i); };
    if (machines) {
        QCOMPARE(pairAt(cat.machines, 0), firstMachine);
        // The count from the row gives the last position: 7 machines end at position 6. An entry
        // lost or added in the middle is caught by the size, a changed end by this line.
        QCOMPARE(pairAt(cat.machines, machines - 1), lastMachine);
    }
    if (cpus) {
        QCOMPARE(pairAt(cat.cpus, 0), firstCpu);
        QCOMPARE(pairAt(cat.cpus, cpus - 1), lastCpu);
    }
    // A dialog preselects by text, so a repeated text would hide an entry.
    QCOMPARE(firstDuplicate(cat.machines.texts), QString());
    QCOMPARE(firstDuplicate(cat.cpus.texts), QString());
    // Processor ids are left out of this check because repeats are normal there: in the ppc list
    // "PowerPC Default" and "PowerPC ppc32" both carry 00040103. Reading a processor back from its
    // id would therefore be ambiguous, while the texts identify it.
    QCOMPARE(firstDuplicate(cat.machines.ids), QString());
}

// The rows probe single entries inside the lists, where the shape test looks at the ends.
// Positions count from 0, and a row expecting -1 has an empty id that is not compared.
void TestHardwareCatalogues::cpuChoice_data()
{
    QTest::addColumn<QString>("arc");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("machine"); // false: CPU list
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("index"); // -1: not found
    QTest::addColumn<QString>("id");

    // The same text stands at 3 here and at 1 in the 32 bit list. A position is therefore
    // meaningful only together with the width it was looked up with, and must be searched again
    // when the width changes.
    QTest::newRow("x86 64 Core Duo") << "x86" << 1 << false << "Core Duo" << 3 << "coreduo";
    QTest::newRow("x86 64 n270") << "x86" << 1 << false << "n270" << 9 << "n270";
    QTest::newRow("x86 32 Core Duo") << "x86" << 0 << false << "Core Duo" << 1 << "coreduo";
    // A text from the 64 bit world must be reported as missing, not mapped to a neighbour.
    QTest::newRow("x86 32 has no Phenom") << "x86" << 0 << false << "Phenom" << -1 << "";
    QTest::newRow("exact case only") << "x86" << 1 << false << "core duo" << -1 << "";
    // Empty text is an ordinary miss and does not select the first entry.
    QTest::newRow("empty text") << "x86" << 1 << false << "" << -1 << "";
    QTest::newRow("x86 isa machine")
        << "x86" << 0 << true << "Standard ISA Based PC" << 1 << "isapc";
    QTest::newRow("ppc bamboo") << "ppc" << 0 << true << "bamboo" << 5 << "bamboo";
    // Together with the 64 bit row below this pins position 1: the text there changes with the
    // width, while the id stays 00040103.
    QTest::newRow("ppc 32 PowerPC Default")
        << "ppc" << 0 << false << "PowerPC Default" << 1 << "00040103";
    // 64 bit swaps the two leading texts but not their ids.
    QTest::newRow("ppc 64 Qemu Default")
        << "ppc" << 1 << false << "Qemu Default" << 1 << "00040103";
    // The models start at position 2, behind the two leading entries. The rows that follow sample
    // the long list at several depths, so a dropped or doubled line shows up as a shift.
    QTest::newRow("ppc 401") << "ppc" << 0 << false << "PowerPC 401" << 2 << "00270000";
    QTest::newRow("ppc IOP480") << "ppc" << 0 << false << "PowerPC IOP480" << 10 << "00220000";
    QTest::newRow("ppc e500v2_v22")
        << "ppc" << 0 << false << "PowerPC e500v2_v22" << 129 << "80210022";
    QTest::newRow("ppc Conan/Doyle")
        << "ppc" << 0 << false << "PowerPC Conan/Doyle" << 257 << "10080000";
    QTest::newRow("ppc 750cl") << "ppc" << 0 << false << "PowerPC 750cl" << 258 << "00087210";
    QTest::newRow("ppc Apollo7PM")
        << "ppc" << 0 << false << "PowerPC Apollo7PM" << 383 << "80030100";
    QTest::newRow("ppc 7457A_v1.2")
        << "ppc" << 0 << false << "PowerPC 7457A_v1.2" << 387 << "80030102";
    QTest::newRow("ppc 32 ppc32") << "ppc" << 0 << false << "PowerPC ppc32" << 388 << "00040103";
    QTest::newRow("ppc 32 has no 970") << "ppc" << 0 << false << "PowerPC 970" << -1 << "";
    QTest::newRow("ppc 64 Conan/Doyle")
        << "ppc" << 1 << false << "PowerPC Conan/Doyle" << 257 << "10080000";
    QTest::newRow("ppc 64 7457A_v1.2")
        << "ppc" << 1 << false << "PowerPC 7457A_v1.2" << 387 << "80030102";
    // Position 388 is where the 32 bit list has ppc32. The 14 models inserted here push that entry
    // to 388 + 14 = 402, and the last inserted one, ppc64, lands at 388 + 13 = 401.
    QTest::newRow("ppc 64 620") << "ppc" << 1 << false << "PowerPC 620" << 388 << "00140000";
    QTest::newRow("ppc 64 ppc64") << "ppc" << 1 << false << "PowerPC ppc64" << 401 << "003c0301";
    QTest::newRow("ppc 64 ppc32") << "ppc" << 1 << false << "PowerPC ppc32" << 402 << "00040103";
    QTest::newRow("ppcemb 970 absent") << "ppcemb" << 0 << false << "PowerPC 970" << -1 << "";
    QTest::newRow("mipsel RKEmR1") << "mipsel" << 0 << false << "MIPS RKEmR1" << 5 << "4KEmR1";
    // The text says RKEmR1 while the id says 4KEmR1, and the next row confirms that the id's
    // spelling is not found as a text at this width. The 64 bit list does use the text "MIPS
    // 4KEmR1", so a lookup needs the exact text of the list in use.
    QTest::newRow("mips 32 RKEmR1") << "mips" << 0 << false << "MIPS RKEmR1" << 4 << "4KEmR1";
    QTest::newRow("mips 32 no 4KEmR1 text") << "mips" << 0 << false << "MIPS 4KEmR1" << -1 << "";
    QTest::newRow("mips 32 no default") << "mips" << 0 << false << "Qemu Default" << -1 << "";
    QTest::newRow("mips 64 4KEmR1") << "mips" << 1 << false << "MIPS 4KEmR1" << 5 << "4KEmR1";
    QTest::newRow("mips 64 R4000") << "mips" << 1 << false << "MIPS R4000" << 10 << "R4000";
    QTest::newRow("mips magnum") << "mips" << 1 << true << "MIPS Magnum" << 1 << "magnum";
    QTest::newRow("arm cortex-a8") << "arm" << 0 << false << "cortex-a8" << 9 << "cortex-a8";
    QTest::newRow("arm sx1 v1") << "arm" << 0 << true << "Siemens SX1 (OMAP310) V1" << 8
                                << "sx1-v1";
    // The text contains a bar, a dot and brackets. It is plain text for the lookup and must not be
    // treated as a pattern or split at the bar.
    QTest::newRow("arm cheetah") << "arm" << 0 << true
                                 << "Palm Tungsten|E aka. Cheetah PDA (OMAP310)" << 10 << "cheetah";
    // Sparc ids carry blanks; the text is "Sparc " + id.
    QTest::newRow("sparc MicroSparc IIep")
        << "sparc" << 0 << false << "Sparc TI MicroSparc IIep" << 8 << "TI MicroSparc IIep";
    QTest::newRow("sparc Weitek") << "sparc" << 0 << false << "Sparc Weitek W8601" << 19
                                  << "Weitek W8601";
    QTest::newRow("sparc SS-2") << "sparc" << 0 << true << "Sun4c platform, SPARCstation 2" << 4
                                << "SS-2";
    QTest::newRow("cf an5206") << "cf" << 0 << true << "Arnewsh 5206" << 1 << "an5206";
}

void TestHardwareCatalogues::cpuChoice()
{
    QFETCH(QString, arc);
    QFETCH(int, width);
    QFETCH(bool, machine);
    QFETCH(QString, text);
    QFETCH(int, index);
    QFETCH(QString, id);

    CpuCatalogue cat;
    LoadCpuCatalogue(arc, width, &cat);
    // The flag picks the list to search, and the same flag picks the list for the id below. Mixing
    // them would compare a machine position with a processor id.
    const int found = machine ? FindMachineIndex(cat, text) : FindCpuIndex(cat, text);
    QCOMPARE(found, index);
    // A miss has no id to compare, and -1 is no valid position for at().
    if (index >= 0)
        QCOMPARE((machine ? cat.machines : cat.cpus).ids.at(index), id);
}

// Compares the two widths as whole lists, so a change to one of them that is not meant for both is
// noticed even where no single entry is sampled.
void TestHardwareCatalogues::powerPc64InsertsAndSwaps()
{
    CpuCatalogue c32, c64;
    LoadCpuCatalogue(QStringLiteral("ppc"), 0, &c32);
    LoadCpuCatalogue(QStringLiteral("ppc"), 1, &c64);

    QCOMPARE(c64.cpus.texts.mid(0, 2), QStringList({"PowerPC Default", "Qemu Default"}));
    QCOMPARE(c32.cpus.texts.mid(0, 2), QStringList({"Qemu Default", "PowerPC Default"}));
    // The first two texts trade places but their ids do not. As a result "Qemu Default" means the
    // id Default with 32 bit and 00040103 with 64 bit.
    QCOMPARE(c64.cpus.ids.mid(0, 2), c32.cpus.ids.mid(0, 2));

    // The names are in list order, since the loop below checks them by position. The ids run
    // parallel to them and repeat where models share a version, as 620 and Trident do with
    // 00140000.
    const QStringList inserted = {
        "620",        "Trident",    "970",   "970fx", "970fx_v1.0", "970fx_v2.0", "970fx_v2.1",
        "970fx_v3.0", "970fx_v3.1", "970gx", "970mp", "970mp_v1.0", "970mp_v1.1", "ppc64"};
    const QStringList insertedIds = {"00140000", "00140000", "00390202", "003c0301", "00391100",
                                     "003c0200", "003c0201", "003c0300", "003c0301", "00450000",
                                     "00440101", "00440100", "00440101", "003c0301"};
    // The block ends right before ppc32, so its start is that entry's position minus the length of
    // the block: 402 - 14 = 388. If the text were missing, indexOf would give -1 and the
    // comparison with 388 would fail before the loop starts.
    const int at = c64.cpus.texts.indexOf(QStringLiteral("PowerPC ppc32")) - inserted.size();
    QCOMPARE(at, 388);
    for (int i = 0; i < inserted.size(); ++i) {
        QCOMPARE(c64.cpus.texts.at(at + i), QStringLiteral("PowerPC ") + inserted.at(i));
        QCOMPARE(c64.cpus.ids.at(at + i), insertedIds.at(i));
    }

    // Apart from the insert and the two swapped texts the lists agree.
    PairedList rest = c64.cpus;
    // The copy is turned back into the 32 bit list. Taking 14 entries from both halves leaves 404
    // - 14 = 390 and keeps texts and ids aligned.
    rest.texts.remove(at, inserted.size());
    rest.ids.remove(at, inserted.size());
    // The texts alone are swapped back, because the ids were the same in both widths from the
    // start.
    rest.texts.swapItemsAt(0, 1);
    QCOMPARE(rest.texts, c32.cpus.texts);
    QCOMPARE(rest.ids, c32.cpus.ids);

    // ppcemb has to offer exactly what ppc offers with 32 bit. An edit to one of the two lists
    // must reach the other.
    CpuCatalogue emb;
    LoadCpuCatalogue(QStringLiteral("ppcemb"), 0, &emb);
    QCOMPARE(emb.cpus.texts, c32.cpus.texts);
    QCOMPARE(emb.cpus.ids, c32.cpus.ids);
    QCOMPARE(emb.machines.ids, c32.machines.ids);
    // The machines do not depend on the width on ppc, in contrast to the processors.
    QCOMPARE(c64.machines.ids, c32.machines.ids);
}

// Checks the form of the entries, not their values. The 64 bit list is enough, since the test
// above shows that the 32 bit models are the same ones without the insert.
void TestHardwareCatalogues::powerPcIdsAreVersionValues()
{
    CpuCatalogue c64;
    LoadCpuCatalogue(QStringLiteral("ppc"), 1, &c64);
    // Exactly eight lower-case hex digits, anchored at both ends, so a shortened id, a capital
    // letter or a 0x prefix fails.
    const QRegularExpression version(QStringLiteral("^[0-9a-f]{8}$"));
    // The model name is one word without blanks. Other characters are allowed, as in "PowerPC
    // Conan/Doyle" and "PowerPC 7457A_v1.2".
    const QRegularExpression name(QStringLiteral("^PowerPC \\S+$"));
    // Starts at 2 because the leading entries follow other rules: the id at position 0 is the word
    // Default, which is no version value.
    for (int i = 2; i < c64.cpus.size(); ++i) {
        QVERIFY2(name.match(c64.cpus.texts.at(i)).hasMatch(), qPrintable(c64.cpus.texts.at(i)));
        QVERIFY2(version.match(c64.cpus.ids.at(i)).hasMatch(), qPrintable(c64.cpus.texts.at(i)));
    }
}

// Ties three functions together that must agree on the same architecture ids and width positions:
// the offered widths, the catalogue loader and the emulator lookup. A new architecture has to be
// added to them together.
void TestHardwareCatalogues::widthsMatchLoadableCatalogues()
{
    const QStringList both = {"32 Bit", "64 Bit"};
    const QStringList only32 = {"32 Bit"};
    const QStringList arcs = ArchitectureIds();
    // The order is part of the check, as it is for the wizard list further down.
    QCOMPARE(arcs,
             QStringList({"x86", "ppc", "ppcemb", "arm", "mips", "mipsel", "sparc", "cf", "cris"}));
    for (const QString &arc : arcs) {
        const QStringList widths = WidthsFor(arc);
        // The five names here are the architectures with a second width. The others, among them
        // sparc and ppcemb, must offer 32 bit alone.
        const bool twoWidths = QStringList({"x86", "ppc", "arm", "mips", "mipsel"}).contains(arc);
        QCOMPARE(widths, twoWidths ? both : only32);
        // Every offered width has lists and an emulator.
        for (int w = 0; w < widths.size(); ++w) {
            CpuCatalogue cat;
            // The loop position goes straight in as the width, exactly as a selection in a list
            // would. The five architectures with two widths and the four with one make 14
            // combinations.
            LoadCpuCatalogue(arc, w, &cat);
            QVERIFY2(!cat.machines.isEmpty() && !cat.cpus.isEmpty(), qPrintable(arc));
            QString exe;
            QVERIFY2(EmulatorExeFor(w, arc, &exe), qPrintable(arc));
        }
    }
    // A wrongly spelled id gets no widths at all, so there is nothing a user could select for it.
    QCOMPARE(WidthsFor(QStringLiteral("X86")), QStringList());

    const PairedList wizard = WizardArchitectures();
    QStringList withoutEmb = arcs;
    // The wizard offers the same architectures in the same order, less the embedded variant: eight
    // of the nine. The texts below are compared in that order, which keeps names and ids paired.
    withoutEmb.removeAll(QStringLiteral("ppcemb"));
    QCOMPARE(wizard.ids, withoutEmb);
    QCOMPARE(wizard.texts, QStringList({"Standard x86/x64 PC", "PowerPC Emulation", "ARM Emulation",
                                        "Mips Emulation", "Mipsel Emulation", "Sparc Emulation",
                                        "Coldfire Emulation", "Cris Emulation"}));
}

void TestHardwareCatalogues::emulatorExe_data()
{
    QTest::addColumn<QString>("arc");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("exe"); // empty: output unchanged

    QTest::newRow("x86 32") << "x86" << 0 << "qemu.exe";
    QTest::newRow("x86 64") << "x86" << 1 << "qemu-system-x86_64.exe";
    QTest::newRow("arm 32") << "arm" << 0 << "qemu-system-arm.exe";
    // One program serves both widths of arm, whereas the other architectures with two widths have
    // a separate program for each.
    QTest::newRow("arm 64") << "arm" << 1 << "qemu-system-arm.exe";
    QTest::newRow("ppc 32") << "ppc" << 0 << "qemu-system-ppc.exe";
    QTest::newRow("ppc 64") << "ppc" << 1 << "qemu-system-ppc64.exe";
    QTest::newRow("ppcemb 32") << "ppcemb" << 0 << "qemu-system-ppcemb.exe";
    // No 64 bit width is offered here, so there is no program either, and the lookup must not fall
    // back to the 32 bit one.
    QTest::newRow("ppcemb 64") << "ppcemb" << 1 << "";
    QTest::newRow("mips 32") << "mips" << 0 << "qemu-system-mips.exe";
    QTest::newRow("mips 64") << "mips" << 1 << "qemu-system-mips64.exe";
    QTest::newRow("mipsel 32") << "mipsel" << 0 << "qemu-system-mipsel.exe";
    QTest::newRow("mipsel 64") << "mipsel" << 1 << "qemu-system-mips64el.exe";
    QTest::newRow("sparc 32") << "sparc" << 0 << "qemu-system-sparc.exe";
    QTest::newRow("sparc 64") << "sparc" << 1 << "";
    QTest::newRow("cf 32") << "cf" << 0 << "qemu-system-m68k.exe";
    QTest::newRow("cf 64") << "cf" << 1 << "";
    QTest::newRow("cris 32") << "cris" << 0 << "qemu-system-cris.exe";
    QTest::newRow("cris 64") << "cris" << 1 << "";
    // Position 2 is refused for arm although its processor list ignores the width. Loading a list
    // successfully therefore does not mean that a program exists for that width.
    QTest::newRow("arm index 2") << "arm" << 2 << "";
    QTest::newRow("x86 no width") << "x86" << -1 << "";
    // m68k is part of a program name, but the architecture id for that program is cf. Ids are not
    // derived from program names.
    QTest::newRow("unknown arc") << "m68k" << 0 << "";
    QTest::newRow("ids compare by case") << "ARM" << 0 << "";
}

void TestHardwareCatalogues::emulatorExe()
{
    QFETCH(QString, arc);
    QFETCH(int, width);
    QFETCH(QString, exe);

    // A name no row expects, so an output that was left alone can be told from one that was set.
    const QString previous = QStringLiteral("previous.exe");
    QString out = previous;
    const bool set = EmulatorExeFor(width, arc, &out);
    // The return value and the output have to agree: true comes with a new name, false with the
    // old one untouched. A caller that ignores the result would keep the program of an earlier
    // choice.
    QCOMPARE(set, !exe.isEmpty());
    QCOMPARE(out, exe.isEmpty() ? previous : exe);
}

// One table serves three loaders. The kind column chooses among them, and the machine id has an
// effect for network cards alone.
void TestHardwareCatalogues::deviceCatalogues_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("arc");
    QTest::addColumn<QString>("machineId");
    // A count of -1 is not the same as an empty list: it says that the loader returns false and
    // leaves the caller's list alone.
    QTest::addColumn<int>("count"); // -1: no list, output kept
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("sample"); // any entry, as text=id

    QTest::newRow("sound x86") << "sound"
                               << "x86"
                               << "" << 6 << "ENSONIQ AudioPCI ES1370=es1370"
                               << "Use ALL=all"
                               << "PC Speaker=pcspk";
    // Repeats the row above with another sample. A row can name one entry besides the first and
    // last, so a second row is how one more entry of the same list is checked.
    QTest::newRow("sound x86 adlib") << "sound"
                                     << "x86"
                                     << "" << 6 << "ENSONIQ AudioPCI ES1370=es1370"
                                     << "Use ALL=all"
                                     << "Adlib=adlib";
    QTest::newRow("sound arm") << "sound"
                               << "arm"
                               << "" << 1 << "Use ALL=all"
                               << "Use ALL=all"
                               << "Use ALL=all";
    QTest::newRow("sound ppc") << "sound"
                               << "ppc"
                               << "" << 4 << "Intel 82801AA AC97 Audio=ac97"
                               << "Use ALL=all"
                               << "ENSONIQ AudioPCI ES1370=es1370";
    QTest::newRow("sound ppcemb") << "sound"
                                  << "ppcemb"
                                  << "" << 4 << "Intel 82801AA AC97 Audio=ac97"
                                  << "Use ALL=all"
                                  << "Creative Sound Blaster 16=sb16";
    // The text here is "PC speaker", while the x86 list writes "PC Speaker" for the same id pcspk.
    // A stored text matches by case and so belongs to one of the two lists.
    QTest::newRow("sound mips") << "sound"
                                << "mips"
                                << "" << 5 << "Intel 82801AA AC97 Audio=ac97"
                                << "Use ALL=all"
                                << "PC speaker=pcspk";
    QTest::newRow("sound mipsel") << "sound"
                                  << "mipsel"
                                  << "" << 5 << "Intel 82801AA AC97 Audio=ac97"
                                  << "Use ALL=all"
                                  << "ENSONIQ AudioPCI ES1370=es1370";
    // This architecture is known but has no sound cards, and it is handled like an unknown one:
    // false, and the list stays.
    QTest::newRow("sound sparc") << "sound"
                                 << "sparc"
                                 << "" << -1 << ""
                                 << ""
                                 << "";
    QTest::newRow("sound cf") << "sound"
                              << "cf"
                              << "" << -1 << ""
                              << ""
                              << "";
    QTest::newRow("sound cris") << "sound"
                                << "cris"
                                << "" << -1 << ""
                                << ""
                                << "";
    QTest::newRow("sound unknown") << "sound"
                                   << "x64"
                                   << "" << -1 << ""
                                   << ""
                                   << "";

    QTest::newRow("video x86") << "video"
                               << "x86"
                               << "" << 6 << "Cirrus Logic GD5446=cirrus"
                               << "QXL (SPICE)=qxl"
                               << "Standard VGA Card=std";
    // Eight architectures share one video list, so the rows are generated. addRow formats the
    // name, which keeps it unique, as in "video ppc". The x86 list is longer and starts with
    // another card.
    for (const char *arc : {"ppc", "ppcemb", "arm", "mips", "mipsel", "sparc", "cf", "cris"}) {
        QTest::addRow("video %s", arc) << "video" << arc << "" << 4 << "Standard VGA Card=std"
                                       << "None=none"
                                       << "VMWare SVGA-II=vmware";
    }
    // The known id is sparc in lower case, so this spelling counts as unknown.
    QTest::newRow("video unknown") << "video"
                                   << "Sparc"
                                   << "" << -1 << ""
                                   << ""
                                   << "";

    QTest::newRow("nic x86 isapc") << "nic"
                                   << "x86"
                                   << "isapc" << 1 << "NE2000 ISA=ne2k_isa"
                                   << "NE2000 ISA=ne2k_isa"
                                   << "NE2000 ISA=ne2k_isa";
    // Only the exact word selects the ISA card.
    QTest::newRow("nic x86 ISAPC") << "nic"
                                   << "x86"
                                   << "ISAPC" << 8 << "Realtek 8139=rtl8139"
                                   << "Virtio=virtio"
                                   << "NE2000 PCI=ne2k_pci";
    QTest::newRow("nic x86 pc") << "nic"
                                << "x86"
                                << "pc" << 8 << "Realtek 8139=rtl8139"
                                << "Virtio=virtio"
                                << "Intel 82557b=i82557b";
    QTest::newRow("nic x86 no machine") << "nic"
                                        << "x86"
                                        << "" << 8 << "Realtek 8139=rtl8139"
                                        << "Virtio=virtio"
                                        << "PCNet Lan Card=pcnet";
    // Eight cards as on x86, but with PCNet in front instead of Realtek. The first entry depends
    // on the architecture even where the count is the same.
    QTest::newRow("nic mips") << "nic"
                              << "mips"
                              << "malta" << 8 << "PCNet Lan Card=pcnet"
                              << "Virtio=virtio"
                              << "Intel E1000=e1000";
    QTest::newRow("nic mipsel") << "nic"
                                << "mipsel"
                                << "malta" << 8 << "PCNet Lan Card=pcnet"
                                << "Virtio=virtio"
                                << "Realtek 8139=rtl8139";
    // The machine id matters only on x86.
    QTest::newRow("nic ppc isapc") << "nic"
                                   << "ppc"
                                   << "isapc" << 8 << "NE2000 PCI=ne2k_pci"
                                   << "Virtio=virtio"
                                   << "PCNet Lan Card=pcnet";
    QTest::newRow("nic ppcemb") << "nic"
                                << "ppcemb"
                                << "bamboo" << 8 << "NE2000 PCI=ne2k_pci"
                                << "Virtio=virtio"
                                << "Intel 82559e=i82559e";
    QTest::newRow("nic sparc") << "nic"
                               << "sparc"
                               << "SS-5" << 1 << "Lance=lance"
                               << "Lance=lance"
                               << "Lance=lance";
    QTest::newRow("nic arm") << "nic"
                             << "arm"
                             << "" << 1 << "SMC 91C111=smc91c111"
                             << "SMC 91C111=smc91c111"
                             << "SMC 91C111=smc91c111";
    QTest::newRow("nic cf") << "nic"
                            << "cf"
                            << "" << 1 << "MCF_FEC=mcf_fec"
                            << "MCF_FEC=mcf_fec"
                            << "MCF_FEC=mcf_fec";
    QTest::newRow("nic cris") << "nic"
                              << "cris"
                              << "" << 1 << "FSETH=fseth"
                              << "FSETH=fseth"
                              << "FSETH=fseth";
    // The machine isapc selects the ISA card within x86 alone. Without an architecture it must not
    // be enough to produce a list.
    QTest::newRow("nic unknown") << "nic"
                                 << ""
                                 << "isapc" << -1 << ""
                                 << ""
                                 << "";
}

void TestHardwareCatalogues::deviceCatalogues()
{
    QFETCH(QString, kind);
    QFETCH(QString, arc);
    QFETCH(QString, machineId);
    QFETCH(int, count);
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QString, sample);

    PairedList list = stalePairs();
    bool filled = false;
    // A kind other than sound or video goes to the network loader, so a misspelled kind in a row
    // would test that one.
    if (kind == "sound")
        filled = LoadSoundCatalogue(arc, &list);
    else if (kind == "video")
        filled = LoadVideoCatalogue(arc, &list);
    else
        filled = LoadNicCatalogue(arc, machineId, &list);

    if (count < 0) {
        QVERIFY(!filled);
        // Comparing with a fresh stale list proves that neither half was touched; a loader that
        // clears first and then finds nothing would fail here.
        QCOMPARE(list.texts, stalePairs().texts);
        QCOMPARE(list.ids, stalePairs().ids);
        return;
    }
    QVERIFY(filled);
    QCOMPARE(list.texts.size(), count);
    QCOMPARE(list.ids.size(), count);
    QCOMPARE(list.texts.first() + '=' + list.ids.first(), first);
    QCOMPARE(list.texts.last() + '=' + list.ids.last(), last);
    // The part before the first equals sign is the text. The later section call takes the rest, so
    // "Adlib=adlib" splits into Adlib and adlib.
    const QString sampleText = sample.section('=', 0, 0);
    const int at = list.texts.indexOf(sampleText);
    // Stops the test with the missing text in the message before at() is called with -1.
    QVERIFY2(at >= 0, qPrintable(sampleText));
    QCOMPARE(list.ids.at(at), sample.section('=', 1));
    QCOMPARE(firstDuplicate(list.texts), QString());
    // Device ids must be unique, unlike processor ids, so a stored id leads back to exactly one
    // entry.
    QCOMPARE(firstDuplicate(list.ids), QString());
}

void TestHardwareCatalogues::fixedLists()
{
    const QStringList keyboards = KeyboardLayouts();
    QCOMPARE(keyboards.size(), 33);
    QCOMPARE(keyboards.first(), QStringLiteral("ar"));
    QCOMPARE(keyboards.last(), QStringLiteral("tr"));
    // The stored text keeps its trailing blank.
    QCOMPARE(keyboards.at(3), QStringLiteral("de-ch "));
    // The entry is "de-ch " with a blank at the end, so the trimmed word is not found. Trimming a
    // stored value before the lookup would lose the user's choice, and so would tidying up the
    // list.
    QCOMPARE(keyboards.indexOf(QStringLiteral("de-ch")), -1);
    // Two more positions further down confirm that nothing was inserted or lost in the middle,
    // which the total of 33 alone would not show if one entry replaced another.
    QCOMPARE(keyboards.indexOf(QStringLiteral("en-us")), 5);
    QCOMPARE(keyboards.indexOf(QStringLiteral("pt-br")), 27);
    QCOMPARE(firstDuplicate(keyboards), QString());

    const PairedList audio = AudioLibraries();
    QCOMPARE(audio.texts, QStringList({"PipeWire/PulseAudio", "ALSA", "SDL", "None"}));
    QCOMPARE(audio.ids, QStringList({"pa", "alsa", "sdl", "none"}));
    // Stored choices of the Windows era stand at the desktop's sound server.
    for (const char *id : {"dsound", "winwave", "fmod", ""})
        QCOMPARE(AudioLibraryPosition(QLatin1String(id)), 0);
    // A current id gives its own place in the list, here the third entry. An unknown one gives -1
    // and is not mapped to the first entry as the older ids and the empty text are.
    QCOMPARE(AudioLibraryPosition(QStringLiteral("sdl")), 2);
    QCOMPARE(AudioLibraryPosition(QStringLiteral("wav")), -1);

    // The order runs from lowest to highest priority.
    QCOMPARE(ProcessPriorities(), QStringList({"Idle", "Normal", "High", "Realtime"}));
}

// The second argument supplies the ports directly, so the rules for replacing and keeping can be
// checked without depending on the hardware of the test machine.
void TestHardwareCatalogues::hostSerialPorts()
{
    const QStringList previous = {"/dev/ttyUSB9"};

    QStringList ports = previous;
    LoadHostSerialPorts(&ports, QStringList());
    // Finding no ports keeps the earlier list instead of clearing it.
    QCOMPARE(ports, previous);

    LoadHostSerialPorts(&ports, QStringList({"/dev/ttyS0", "/dev/ttyS1"}));
    // A result replaces the list: /dev/ttyUSB9 is gone and the new names are not appended to it.
    QCOMPARE(ports, QStringList({"/dev/ttyS0", "/dev/ttyS1"}));

    // The real host: either nothing found (list kept) or device paths.
    ports = previous;
    LoadHostSerialPorts(&ports);
    // What the host has is unknown, so the test passes with or without ports and checks the form
    // of the result where the list changed.
    if (ports != previous) {
        QVERIFY(!ports.isEmpty());
        for (const QString &p : ports)
            QVERIFY2(p.startsWith(QLatin1String("/dev/")), qPrintable(p));
    }
}

// Runs with a core application and so needs no display, which suits a build machine. The moc
// include has to follow the class, because the class with Q_OBJECT is declared in this source
// file.
QTEST_GUILESS_MAIN(TestHardwareCatalogues)
#include "tst_hardwarecatalogues.moc"
