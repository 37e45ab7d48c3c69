/*
 * Holds the fixed hardware choices for each emulated architecture and hands them out mostly as
 * PairedLists, in which row i of texts belongs to row i of ids. An architecture id such as "ppc"
 * picks the constant tables, and for processors and executables a width index (0 for 32 bit, 1 for
 * 64 bit) narrows the choice. LoadCpuCatalogue empties the caller's lists first, while the sound,
 * video and network loaders leave theirs alone and return false for an id without a table. Rows
 * are looked up by display text, so spelling and order in the tables matter.
 */
#include "vmdef/HardwareCatalogues.h"

#include "platform/SerialPorts.h"

#include <initializer_list>

// WidthsFor lists this text first and the 64 bit one second, so a row there equals the widthIndex
// that LoadCpuCatalogue and EmulatorExeFor take.
const char *const kWidth32 = "32 Bit";
const char *const kWidth64 = "64 Bit";

namespace {

// One choice: text is what is shown and searched for, id the short key beside it. The tables at
// namespace scope keep their entries for the life of the program; a braced table passed straight
// to toPaired lives only until that statement ends, which is enough because toPaired copies.
struct Entry
{
    const char *text;
    const char *id;
};

using Table = std::initializer_list<Entry>;

PairedList toPaired(Table table)
{
    PairedList list;
    for (const Entry &e : table) {
        list.texts << QString::fromLatin1(e.text);
        list.ids << QString::fromLatin1(e.id);
    }
    return list;
}

// Both halves must grow by the same rows, or each id after the join would sit beside the wrong
// text.
void append(PairedList *list, const PairedList &more)
{
    list->texts += more.texts;
    list->ids += more.ids;
}

// Entries whose display text is the id.
PairedList sameTextAndId(const char *prefix, std::initializer_list<const char *> ids)
{
    // The prefix goes into the text alone: "Sparc " with "LEON2" gives the text "Sparc LEON2" and
    // the id "LEON2". With an empty prefix the two are equal.
    PairedList list;
    for (const char *id : ids) {
        list.texts << QString::fromLatin1(prefix) + QString::fromLatin1(id);
        list.ids << QString::fromLatin1(id);
    }
    return list;
}

// ---- Machine types ----

const Table kX86Machines32 = {
    {"Standard ACPI PCI Based PC", "pc"},
    {"Standard ISA Based PC", "isapc"},
    {"Standard PC (Q35 + ICH9, PCI Express)", "q35"},
};

// The ids match the 32 bit table row by row; only the first text differs, so "Standard ACPI PCI
// Based PC" is not found here by FindMachineIndex.
const Table kX86Machines64 = {
    {"Standard PCI Based PC", "pc"},
    {"Standard ISA Based PC", "isapc"},
    {"Standard PC (Q35 + ICH9, PCI Express)", "q35"},
};

// Serves ppc at both widths and ppcemb. The first row is the default, since defaultIndex gives 0
// for any filled list.
const Table kPpcMachines = {
    {"Heathrow based PowerMAC (default)", "g3beige"},
    {"Mac99 based PowerMAC", "mac99"},
    {"PowerPC PREP platform", "prep"},
    {"ref405ep", "ref405ep"},
    {"taihu", "taihu"},
    {"bamboo", "bamboo"},
    {"mpc8544ds", "mpc8544ds"},
};

// Loaded for arm whatever the width index is. Of the two SX1 boards, V1 has the id with the suffix
// and V2 the plain "sx1".
const Table kArmMachines = {
    {"ARM Integrator/CP (ARM926EJ-S) (default)", "integratorcp"},
    {"ARM Versatile/PB (ARM926EJ-S)", "versatilepb"},
    {"ARM Versatile/AB (ARM926EJ-S)", "versatileab"},
    {"ARM RealView Emulation Baseboard (ARM926EJ-S)", "realview"},
    {"Akita PDA (PXA270)", "akita"},
    {"Spitz PDA (PXA270)", "spitz"},
    {"Borzoi PDA (PXA270)", "borzoi"},
    {"Terrier PDA (PXA270)", "terrier"},
    {"Siemens SX1 (OMAP310) V1", "sx1-v1"},
    {"Siemens SX1 (OMAP310) V2", "sx1"},
    {"Palm Tungsten|E aka. Cheetah PDA (OMAP310)", "cheetah"},
    {"Nokia N800 tablet aka. RX-34 (OMAP2420)", "n800"},
    {"Nokia N810 tablet aka. RX-44 (OMAP2420)", "n810"},
    {"Stellaris LM3S811EVB", "lm3s811evb"},
    {"Stellaris LM3S6965EVB", "lm3s6965evb"},
    {"Gumstix Connex (PXA255)", "connex"},
    {"Gumstix Verdex (PXA270)", "verdex"},
    {"Mainstone II (PXA27x)", "mainstone"},
    {"Marvell 88w8618 / MusicPal (ARM926EJ-S)", "musicpal"},
    {"Tosa PDA (PXA255)", "tosa"},
};

const Table kMipsMachines = {
    {"MIPS Malta Core LV (default)", "malta"},
    {"MIPS Magnum", "magnum"},
    {"Acer Pica 61", "pica61"},
    {"MIPS MIPSsim platform", "mipssim"},
    {"mips r4k platform", "mips"},
};

const Table kSparcMachines = {
    {"Sun4m platform, SPARCstation 5 (default)", "SS-5"},
    {"Sun4m platform, SPARCstation 10", "SS-10"},
    {"Sun4m platform, SPARCserver 600MP", "SS-600MP"},
    {"Sun4m platform, SPARCstation 20", "SS-20"},
    {"Sun4c platform, SPARCstation 2", "SS-2"},
    {"Sun4m platform, SPARCstation Voyager", "Voyager"},
    {"Sun4m platform, SPARCstation LX", "LX"},
    {"Sun4m platform, SPARCstation 4", "SS-4"},
    {"Sun4m platform, SPARCClassic", "SPARCClassic"},
    {"Sun4m platform, SPARCbook", "SPARCbook"},
    {"Sun4d platform, SPARCserver 1000", "SS-1000"},
    {"Sun4d platform, SPARCcenter 2000", "SS-2000"},
};

// The default's text names 5206 while its id is the 5208 board; both are
// what existing VM files hold.
const Table kCfMachines = {
    {"MCF5206EVB (default)", "mcf5208evb"},
    {"Arnewsh 5206", "an5206"},
    {"Dummy board", "dummy"},
};

const Table kCrisMachines = {
    {"Bare ETRAX FS board (default)", "bareetraxfs"},
    {"AXIS devboard 88", "axis-dev88"},
};

// ---- CPU models ----

const Table kX86Cpus32 = {
    {"Qemu 32 Bit", "qemu32"}, {"Core Duo", "coreduo"},   {"486", "486"},
    {"Pentium", "pentium"},    {"Pentium 2", "pentium2"}, {"Pentium 3", "pentium3"},
    {"Athlon", "athlon"},      {"n270", "n270"},
};

// From "Core Duo" on the rows repeat the 32 bit table, but two places lower (row 3 instead of 1),
// so a row number does not carry over between widths; the text does.
const Table kX86Cpus64 = {
    {"Qemu 64 Bit", "qemu64"},
    {"Phenom", "phenom"},
    {"Core 2 Duo", "core2duo"},
    {"Core Duo", "coreduo"},
    {"486", "486"},
    {"Pentium", "pentium"},
    {"Pentium 2", "pentium2"},
    {"Pentium 3", "pentium3"},
    {"Athlon", "athlon"},
    {"n270", "n270"},
};

// Put in front of the arm and sparc lists and the 32 bit ppc, ppcemb and mipsel ones. Its id has a
// capital D, unlike the "default" of kSmallBoardCpus, so the two are different strings.
const Entry kQemuDefault = {"Qemu Default", "Default"};

// "MIPS RKEmR1" is the text existing VM files store for 4KEmR1 on 32 bit.
const Table kMipsCpus32 = {
    {"MIPS 4KEc", "4KEc"},     {"MIPS 4Kc", "4Kc"},       {"MIPS 4Km", "4Km"},
    {"MIPS 4KEcR1", "4KEcR1"}, {"MIPS RKEmR1", "4KEmR1"}, {"MIPS 4KEm", "4KEm"},
    {"MIPS 24Kc", "24Kc"},     {"MIPS 24Kf", "24Kf"},     {"MIPS 34Kf", "34Kf"},
};

// Brings its own default row, so LoadCpuCatalogue can use it as it is for mips and mipsel; the 32
// bit table has none and mipselCpus32 adds it.
const Table kMipsCpus64 = {
    {"Qemu Default", "Default"}, {"MIPS 4KEc", "4KEc"},
    {"MIPS 4Kc", "4Kc"},         {"MIPS 4Km", "4Km"},
    {"MIPS 4KEcR1", "4KEcR1"},   {"MIPS 4KEmR1", "4KEmR1"},
    {"MIPS 4KEm", "4KEm"},       {"MIPS 24Kc", "24Kc"},
    {"MIPS 24Kf", "24Kf"},       {"MIPS 34Kf", "34Kf"},
    {"MIPS R4000", "R4000"},     {"MIPS VR5432", "VR5432"},
    {"MIPS 5Kc", "5Kc"},         {"MIPS 5Kf", "5Kf"},
    {"MIPS 20Kc", "20Kc"},       {"MIPS64R2-generic", "MIPS64R2-generic"},
};

const Table kSmallBoardCpus = {{"Default", "default"}};

// PowerPC models as "name id;" pairs: the display text is "PowerPC " + name,
// the id is the processor version value, which the emulator takes in place
// of a model name. Several models share a value.
const char *const kPowerPcModels =
    "401 00270000; 401A1 00210000; 401B2 00220000; 401C2 00230000; 401D2 00240000; "
    "401E2 00250000; 401F2 00260000; 401G2 00270000; IOP480 00220000; Cobra 10100000; "
    "403 00200200; 403GA 00200011; 403GB 00200100; 403GC 00200200; 403GCX 00201400; "
    "405 41810000; 405D2 20010000; 405D4 41810000; 405CR 40110145; 405CRa 40110041; "
    "405CRb 401100c5; 405CRc 40110145; 405EP 51210950; 405EZ 41511460; 405GP 401100c4; "
    "405GPa 40110000; 405GPb 40110040; 405GPc 40110082; 405GPd 401100c4; "
    "405GPe 40110145; 405GPR 50910951; 405LP 41f10000; Npe405H 414100c0; "
    "Npe405H2 41410140; Npe405L 416100c0; Npe4GS3 40b10000; STB03 40310000; "
    "STB04 41810000; STB25 51510950; x2vp4 20010820; x2vp7 20010820; x2vp20 20010860; "
    "x2vp50 20010860; MPC52xx 80822011; MPC82xx 80822013; PowerQUICC-II 80822013; "
    "G2 00810011; G2H4 80811010; G2GP 80821010; G2LS 90810010; G2HiP3 00810101; "
    "G2HiP4 80811014; MPC603 00810100; G2le 80820010; G2leGP 80822010; G2leLS a0822010; "
    "G2leGP1 80822011; G2leGP3 80822011; MPC8240 00810100; MPC5200 80822011; "
    "MPC5200_v10 80822011; MPC5200_v11 80822011; MPC5200_v12 80822011; "
    "MPC5200B 80822011; MPC5200B_v20 80822011; MPC5200B_v21 80822011; MPC8241 80811014; "
    "MPC8245 80811014; MPC8247 80822013; MPC8248 80822013; MPC8250 80811014; "
    "MPC8250_HiP3 00810101; MPC8250_HiP4 80811014; MPC8255 80811014; "
    "MPC8255_HiP3 00810101; MPC8255_HiP4 80811014; MPC8260 80811014; "
    "MPC8260_HiP3 00810101; MPC8260_HiP4 80811014; MPC8264 80811014; "
    "MPC8264_HiP3 00810101; MPC8264_HiP4 80811014; MPC8265 80811014; "
    "MPC8265_HiP3 00810101; MPC8265_HiP4 80811014; MPC8266 80811014; "
    "MPC8266_HiP3 00810101; MPC8266_HiP4 80811014; MPC8270 80822013; MPC8271 80822013; "
    "MPC8272 80822013; MPC8275 80822013; MPC8280 80822013; e200 81120000; "
    "e200z5 81000000; e200z6 81120000; e300 00850010; e300c1 00830010; e300c2 00840010; "
    "e300c3 00850010; e300c4 00860010; MPC8343A 00830010; MPC8343EA 00830010; "
    "MPC8347A 00830010; MPC8347AT 00830010; MPC8347AP 00830010; MPC8347EA 00830010; "
    "MPC8347EAT 00830010; MPC8347EAP 00830010; MPC8349 00830010; MPC8349A 00830010; "
    "MPC8349E 00830010; MPC8349EA 00830010; MPC8377 00860010; MPC8377E 00860010; "
    "MPC8378 00860010; MPC8378E 00860010; MPC8379 00860010; MPC8379E 00860010; "
    "e500 80210022; e500v1 80200020; e500_v10 80200010; e500_v20 80200020; "
    "e500v2 80210022; e500v2_v10 80210010; e500v2_v20 80210020; e500v2_v21 80210021; "
    "e500v2_v22 80210022; e500v2_v30 80210030; MPC8533 80210022; MPC8533_v10 80210021; "
    "MPC8533_v11 80210022; MPC8533E 80210022; MPC8533E_v10 80210021; "
    "MPC8533E_v11 80210022; MPC8540 80200020; MPC8540_v10 80200010; "
    "MPC8540_v20 80200020; MPC8540_v21 80200020; MPC8541 80200020; MPC8541_v10 80200020; "
    "MPC8541_v11 80200020; MPC8541E 80200020; MPC8541E_v10 80200020; "
    "MPC8541E_v11 80200020; MPC8543 80210021; MPC8543_v10 80210010; "
    "MPC8543_v11 80210011; MPC8543_v20 80210020; MPC8543_v21 80210021; "
    "MPC8543E 80210021; MPC8543E_v10 80210010; MPC8543E_v11 80210011; "
    "MPC8543E_v20 80210020; MPC8543E_v21 80210021; MPC8544 80210022; "
    "MPC8544_v10 80210021; MPC8544_v11 80210022; MPC8544E 80210022; "
    "MPC8544E_v10 80210021; MPC8544E_v11 80210022; MPC8545 80210021; "
    "MPC8545_v20 80210020; MPC8545_v21 80210021; MPC8545E 80210021; "
    "MPC8545E_v20 80210020; MPC8545E_v21 80210021; MPC8547E 80210021; "
    "MPC8547E_v20 80210020; MPC8547E_v21 80210021; MPC8548 80210021; "
    "MPC8548_v10 80210010; MPC8548_v11 80210011; MPC8548_v20 80210020; "
    "MPC8548_v21 80210021; MPC8548E 80210021; MPC8548E_v10 80210010; "
    "MPC8548E_v11 80210011; MPC8548E_v20 80210020; MPC8548E_v21 80210021; "
    "MPC8555 80210011; MPC8555_v10 80210010; MPC8555_v11 80210011; MPC8555E 80210011; "
    "MPC8555E_v10 80210010; MPC8555E_v11 80210011; MPC8560 80210021; "
    "MPC8560_v10 80210010; MPC8560_v20 80210020; MPC8560_v21 80210021; MPC8567 80210022; "
    "MPC8567E 80210022; MPC8568 80210022; MPC8568E 80210022; MPC8572 80210030; "
    "MPC8572E 80210030; e600 80040010; MPC8641 80040010; MPC8641D 80040010; "
    "601 00010002; 601_v0 00010001; 601_v1 00010001; 601v 00010002; 601_v2 00010002; "
    "602 00050100; 603 00030100; Vanilla 00030100; 603e 00060401; Stretch 00060401; "
    "603e_v1.1 00060101; 603e_v1.2 00060102; 603e_v1.3 00060103; 603e_v1.4 00060104; "
    "603e_v2.2 00060202; 603e_v3 00060300; 603e_v4 00060400; 603e_v4.1 00060401; "
    "603e7 00070200; 603e7t 00071201; 603e7v 00070100; Vaillant 00070100; "
    "603e7v1 00070101; 603e7v2 00070201; 603p 00070000; 603r 00071201; "
    "Goldeneye 00071201; 604 00040103; 604e 00090204; Sirocco 00090204; "
    "604e_v1.0 00090100; 604e_v2.2 00090202; 604e_v2.4 00090204; 604r 000a0101; "
    "Mach5 000a0101; 740 00080301; Arthur 00080301; 750 00080301; Typhoon 00080301; "
    "G3 00080301; 740_v1.0 00080100; 750_v1.0 00080100; 740_v2.0 00080200; "
    "750_v2.0 00080200; 740_v2.1 00080201; 750_v2.1 00080201; 740_v2.2 00080202; "
    "750_v2.2 00080202; 740_v3.0 00080300; 750_v3.0 00080300; 740_v3.1 00080301; "
    "750_v3.1 00080301; 740e 00080100; 750e 00080200; 740p 10080000; 750p 10080000; "
    "Conan/Doyle 10080000; 750cl 00087210; 750cl_v1.0 00087200; 750cl_v2.0 00087210; "
    "750cx 00082202; 750cx_v1.0 00082100; 750cx_v2.0 00082200; 750cx_v2.1 00082201; "
    "750cx_v2.2 00082202; 750cxe 00083311; 750cxe_v2.1 00082211; 750cxe_v2.2 00082212; "
    "750cxe_v2.3 00082213; 750cxe_v2.4 00082214; 750cxe_v2.4b 00083214; "
    "750cxe_v3.0 00082310; 750cxe_v3.1 00082311; 750cxe_v3.1b 00083311; 750cxr 00083410; "
    "750fl 70000203; 750fx 70000203; 750fx_v1.0 70000100; 750fx_v2.0 70000200; "
    "750fx_v2.1 70000201; 750fx_v2.2 70000202; 750fx_v2.3 70000203; 750gl 70020102; "
    "750gx 70020102; 750gx_v1.0 70020100; 750gx_v1.1 70020101; 750gx_v1.2 70020102; "
    "750l 00088302; LoneStar 00088302; 750l_v2.0 00088200; 750l_v2.1 00088201; "
    "750l_v2.2 00088202; 750l_v3.0 00088300; 750l_v3.2 00088302; 745 00083208; "
    "755 00083208; Goldfinger 00083208; 745_v1.0 00083100; 755_v1.0 00083100; "
    "745_v1.1 00083101; 755_v1.1 00083101; 745_v2.0 00083200; 755_v2.0 00083200; "
    "745_v2.1 00083201; 755_v2.1 00083201; 745_v2.2 00083202; 755_v2.2 00083202; "
    "745_v2.3 00083203; 755_v2.3 00083203; 745_v2.4 00083204; 755_v2.4 00083204; "
    "745_v2.5 00083205; 755_v2.5 00083205; 745_v2.6 00083206; 755_v2.6 00083206; "
    "745_v2.7 00083207; 755_v2.7 00083207; 745_v2.8 00083208; 755_v2.8 00083208; "
    "7400 000c0209; Max 000c0209; G4 000c0209; 7400_v1.0 000c0100; 7400_v1.1 000c0101; "
    "7400_v2.0 000c0200; 7400_v2.1 000c0201; 7400_v2.2 000c0202; 7400_v2.6 000c0206; "
    "7400_v2.7 000c0207; 7400_v2.8 000c0208; 7400_v2.9 000c0209; 7410 800c1104; "
    "Nitro 800c1104; 7410_v1.0 800c1100; 7410_v1.1 800c1101; 7410_v1.2 800c1102; "
    "7410_v1.3 800c1103; 7410_v1.4 800c1104; 7448 80040201; 7448_v1.0 80040100; "
    "7448_v1.1 80040101; 7448_v2.0 80040200; 7448_v2.1 80040201; 7450 80000201; "
    "Vger 80000201; 7450_v1.0 80000100; 7450_v1.1 80000101; 7450_v1.2 80000102; "
    "7450_v2.0 80000200; 7450_v2.1 80000201; 7441 80000203; 7451 80000203; "
    "7441_v2.1 80000201; 7441_v2.3 80000203; 7451_v2.3 80000203; 7441_v2.10 80000210; "
    "7451_v2.10 80000210; 7445 80010302; 7455 80010302; Apollo6 80010302; "
    "7445_v1.0 80010100; 7455_v1.0 80010100; 7445_v2.1 80010201; 7455_v2.1 80010201; "
    "7445_v3.2 80010302; 7455_v3.2 80010302; 7445_v3.3 80010303; 7455_v3.3 80010303; "
    "7445_v3.4 80010304; 7455_v3.4 80010304; 7447 80020102; 7457 80020102; "
    "Apollo7 80020102; 7447_v1.0 80020100; 7457_v1.0 80020100; 7447_v1.1 80020101; "
    "7457_v1.1 80020101; 7457_v1.2 80020102; 7447A 80030102; 7457A 80030102; "
    "7447A_v1.0 80030100; 7457A_v1.0 80030100; Apollo7PM 80030100; 7447A_v1.1 80030101; "
    "7457A_v1.1 80030101; 7447A_v1.2 80030102; 7457A_v1.2 80030102; ppc32 00040103; "
    "ppc 00040103;";
// Same "name id;" form as above. powerPcCpus64 places these rows inside the other list, so their
// order here is the order shown.
const char *const kPowerPc64Models =
    "620 00140000; Trident 00140000; 970 00390202; 970fx 003c0301; 970fx_v1.0 00391100; "
    "970fx_v2.0 003c0200; 970fx_v2.1 003c0201; 970fx_v3.0 003c0300; 970fx_v3.1 003c0301; "
    "970gx 00450000; 970mp 00440101; 970mp_v1.0 00440100; 970mp_v1.1 00440101; "
    "ppc64 003c0301;";

// ppc64 inserts its models before the final "ppc32" and "ppc" entries.
const int kPowerPcTailLength = 2;

// Turns "401A1 00210000;" into the text "PowerPC 401A1" and the id "00210000". The id stays a
// string, leading zeros included, and is not turned into a number.
PairedList parseModels(const char *text)
{
    PairedList list;
    const QStringList pairs = QString::fromLatin1(text).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &pair : pairs) {
        const QString trimmed = pair.trimmed();
        // A blank after the last semicolon would leave such a piece, which SkipEmptyParts does not
        // drop.
        if (trimmed.isEmpty())
            continue;
        // Cutting at the last blank takes the value off the end, so a name could hold blanks
        // itself, but each pair needs at least one.
        const int blank = trimmed.lastIndexOf(QLatin1Char(' '));
        list.texts << QStringLiteral("PowerPC ") + trimmed.left(blank);
        list.ids << trimmed.mid(blank + 1);
    }
    return list;
}

const PairedList &powerPcCpus32()
{
    // Parsed once, at the first call, and kept for the life of the program; callers get a
    // reference and LoadCpuCatalogue copies it into its own list.
    static const PairedList list = [] {
        // Row 1 shares its id with the closing "ppc32" and "ppc" models, so an id does not name a
        // single row here.
        PairedList l = toPaired({kQemuDefault, {"PowerPC Default", "00040103"}});
        append(&l, parseModels(kPowerPcModels));
        return l;
    }();
    return list;
}

// Builds the 64 bit list from the 32 bit models with the 64 bit ones set in near the end. Since
// the leading texts are swapped, "Qemu Default" leads to the id "Default" at 32 bit and to
// "00040103" here, so a text kept while the width changes picks another processor.
const PairedList &powerPcCpus64()
{
    static const PairedList list = [] {
        // The two leading texts swap places against 32 bit; the ids do not.
        PairedList l = toPaired({{"PowerPC Default", "Default"}, {"Qemu Default", "00040103"}});
        PairedList models = parseModels(kPowerPcModels);
        const PairedList inserted = parseModels(kPowerPc64Models);
        // Taken once before the loop, because models grows with each insert. Adding i keeps the
        // inserted order, so the list ends in "PowerPC ppc64", "PowerPC ppc32", "PowerPC ppc".
        const int at = models.size() - kPowerPcTailLength;
        for (int i = 0; i < inserted.size(); ++i) {
            models.texts.insert(at + i, inserted.texts.at(i));
            models.ids.insert(at + i, inserted.ids.at(i));
        }
        append(&l, models);
        return l;
    }();
    return list;
}

// The default row, then models whose text is the bare id, as the prefix is empty. Built anew on
// each call, unlike the PowerPC lists.
PairedList armCpus()
{
    PairedList l = toPaired({kQemuDefault});
    append(&l,
           sameTextAndId("", {"any",        "arm926",      "arm946",    "arm1026",   "arm1136",
                              "arm1136-r2", "arm11mpcore", "cortex-m3", "cortex-a8", "ti925t",
                              "pxa250",     "pxa255",      "pxa260",    "pxa261",    "pxa262",
                              "pxa270",     "pxa270-a0",   "pxa270-a1", "pxa270-b0", "pxa270-b1",
                              "pxa270-c0",  "pxa270-c5"}));
    return l;
}

// The texts carry the "Sparc " prefix, the ids do not. Many ids hold blanks, as in "TI MicroSparc
// II", so they have to be used whole.
PairedList sparcCpus()
{
    PairedList l = toPaired({kQemuDefault});
    append(&l, sameTextAndId("Sparc ", {"Fujitsu MB86904",
                                        "Fujitsu MB86907",
                                        "LSI L64811",
                                        "Cypress CY7C601",
                                        "Cypress CY7C611",
                                        "TI MicroSparc I",
                                        "TI MicroSparc II",
                                        "TI MicroSparc IIep",
                                        "TI SuperSparc 40",
                                        "TI SuperSparc 50",
                                        "TI SuperSparc 51",
                                        "TI SuperSparc 60",
                                        "TI SuperSparc 61",
                                        "TI SuperSparc II",
                                        "Ross RT625",
                                        "Ross RT620",
                                        "BIT B5010",
                                        "Matsushita MN10501",
                                        "Weitek W8601",
                                        "LEON2",
                                        "LEON3"}));
    return l;
}

// The mips table with a default row in front, so each model sits one row lower than for mips:
// "MIPS 4KEc" is row 1 here and row 0 there.
PairedList mipselCpus32()
{
    PairedList l = toPaired({kQemuDefault});
    append(&l, toPaired(kMipsCpus32));
    return l;
}

// ---- Emulator executables: {arc, 32 bit, 64 bit}; null = no executable ----

struct ExeRow
{
    const char *arc;
    const char *exe32;
    const char *exe64;
};

// The rows with a null 64 bit name are the ones for which WidthsFor offers 32 bit alone; change
// both together. For arm both widths name the same program.
const ExeRow kExecutables[] = {
    {"x86", "qemu.exe", "qemu-system-x86_64.exe"},
    {"arm", "qemu-system-arm.exe", "qemu-system-arm.exe"},
    {"ppc", "qemu-system-ppc.exe", "qemu-system-ppc64.exe"},
    {"ppcemb", "qemu-system-ppcemb.exe", nullptr},
    {"mips", "qemu-system-mips.exe", "qemu-system-mips64.exe"},
    {"mipsel", "qemu-system-mipsel.exe", "qemu-system-mips64el.exe"},
    {"sparc", "qemu-system-sparc.exe", nullptr},
    {"cf", "qemu-system-m68k.exe", nullptr},
    {"cris", "qemu-system-cris.exe", nullptr},
};

// ---- Sound cards ----

const Table kX86Sound = {
    {"ENSONIQ AudioPCI ES1370", "es1370"},
    {"Intel AC97 Audio", "ac97"},
    {"Creative Sound Blaster 16", "sb16"},
    {"PC Speaker", "pcspk"},
    {"Adlib", "adlib"},
    {"Use ALL", "all"},
};

const Table kArmSound = {{"Use ALL", "all"}};

// Used for ppc and ppcemb. The ac97 text differs from the x86 one though the id is the same, so a
// text from one table may not be found in the other.
const Table kPpcSound = {
    {"Intel 82801AA AC97 Audio", "ac97"},
    {"Creative Sound Blaster 16", "sb16"},
    {"ENSONIQ AudioPCI ES1370", "es1370"},
    {"Use ALL", "all"},
};

// "PC speaker" has a small s here and a capital one for x86; FindTextIndex compares case
// sensitively, so the two are not interchangeable.
const Table kMipsSound = {
    {"Intel 82801AA AC97 Audio", "ac97"},
    {"PC speaker", "pcspk"},
    {"Creative Sound Blaster 16", "sb16"},
    {"ENSONIQ AudioPCI ES1370", "es1370"},
    {"Use ALL", "all"},
};

// ---- Video cards ----

const Table kX86Video = {
    {"Cirrus Logic GD5446", "cirrus"}, {"Standard VGA Card", "std"},
    {"VMWare SVGA-II", "vmware"},      {"None", "none"},
    {"VirtIO GPU", "virtio"},          {"QXL (SPICE)", "qxl"},
};

// Shared by the known architectures other than x86. "std" leads here where x86 has "cirrus", which
// makes it the default, and the virtio and qxl cards are left out.
const Table kOtherVideo = {
    {"Standard VGA Card", "std"},
    {"Cirrus Logic GD5446", "cirrus"},
    {"VMWare SVGA-II", "vmware"},
    {"None", "none"},
};

// ---- Network cards ----

const Table kIsaNic = {{"NE2000 ISA", "ne2k_isa"}};

const Table kX86Nic = {
    {"Realtek 8139", "rtl8139"}, {"NE2000 PCI", "ne2k_pci"},  {"Intel 82551", "i82551"},
    {"Intel 82557b", "i82557b"}, {"Intel 82559e", "i82559e"}, {"Intel E1000", "e1000"},
    {"PCNet Lan Card", "pcnet"}, {"Virtio", "virtio"},
};

// Holds the same eight cards as the x86 and ppc tables in another order. The first row is the
// default, so x86 starts with Realtek 8139, mips with PCNet and ppc with NE2000 PCI.
const Table kMipsNic = {
    {"PCNet Lan Card", "pcnet"}, {"NE2000 PCI", "ne2k_pci"},  {"Realtek 8139", "rtl8139"},
    {"Intel 82551", "i82551"},   {"Intel 82557b", "i82557b"}, {"Intel 82559e", "i82559e"},
    {"Intel E1000", "e1000"},    {"Virtio", "virtio"},
};

const Table kPpcNic = {
    {"NE2000 PCI", "ne2k_pci"},  {"Realtek 8139", "rtl8139"}, {"Intel 82551", "i82551"},
    {"Intel 82557b", "i82557b"}, {"Intel 82559e", "i82559e"}, {"Intel E1000", "e1000"},
    {"PCNet Lan Card", "pcnet"}, {"Virtio", "virtio"},
};

const Table kSparcNic = {{"Lance", "lance"}};
const Table kArmNic = {{"SMC 91C111", "smc91c111"}};
const Table kCfNic = {{"MCF_FEC", "mcf_fec"}};
const Table kCrisNic = {{"FSETH", "fseth"}};

// ---- Architectures and fixed lists ----

const Table kWizardArchitectures = {
    {"Standard x86/x64 PC", "x86"}, {"PowerPC Emulation", "ppc"},   {"ARM Emulation", "arm"},
    {"Mips Emulation", "mips"},     {"Mipsel Emulation", "mipsel"}, {"Sparc Emulation", "sparc"},
    {"Coldfire Emulation", "cf"},   {"Cris Emulation", "cris"},
};

// Unlike the wizard's table this has ppcemb too. LoadVideoCatalogue also uses it to tell known ids
// from unknown ones, so an id added here gets the video list at once, while the other loaders need
// their own branch.
const char *const kArchitectureIds[] = {"x86",    "ppc",   "ppcemb", "arm", "mips",
                                        "mipsel", "sparc", "cf",     "cris"};

// "de-ch " keeps its trailing blank: VM files store it that way.
const char *const kKeyboardLayouts[] = {
    "ar",    "da",    "de",    "de-ch ", "en-gb", "en-us", "es", "et", "fi", "fo", "fr",
    "fr-be", "fr-ca", "fr-ch", "hr",     "hu",    "is",    "it", "ja", "lt", "lv", "mk",
    "nl",    "nl-be", "no",    "pl",     "pt",    "pt-br", "ru", "sl", "sv", "th", "tr",
};

// What a Linux desktop plays through; PulseAudio's protocol is served by
// PipeWire too.
const Table kAudioLibraries = {
    {"PipeWire/PulseAudio", "pa"},
    {"ALSA", "alsa"},
    {"SDL", "sdl"},
    {"None", "none"},
};

const char *const kProcessPriorities[] = {"Idle", "Normal", "High", "Realtime"};

template <size_t N> QStringList toStringList(const char *const (&items)[N])
{
    QStringList list;
    for (const char *item : items)
        list << QString::fromLatin1(item);
    return list;
}

bool isOneOf(const QString &arc, std::initializer_list<const char *> ids)
{
    for (const char *id : ids) {
        if (arc == QLatin1String(id))
            return true;
    }
    return false;
}

} // namespace

void PairedList::clear()
{
    texts.clear();
    ids.clear();
}

// Whichever entry leads a table is its default; -1 for an empty list means no row.
int defaultIndex(const PairedList &list)
{
    return list.isEmpty() ? -1 : 0;
}

// Exact and case sensitive, giving the first match or -1. The result also indexes ids, as the
// halves run in step.
int FindTextIndex(const PairedList &list, const QString &text)
{
    return list.texts.indexOf(text);
}

// Fills machines and cpus for one architecture and width. Both are emptied before anything else,
// so an unknown id, or sparc with width 1, gives two empty lists instead of those of the last
// call. out must point to a catalogue.
void LoadCpuCatalogue(const QString &arc, int widthIndex, CpuCatalogue *out)
{
    out->machines.clear();
    out->cpus.clear();
    // Any other index, such as -1 for no selection, sets neither flag, and the branches below then
    // load nothing, except for arm.
    const bool w32 = widthIndex == 0;
    const bool w64 = widthIndex == 1;

    if (arc == QLatin1String("x86")) {
        if (w32) {
            out->machines = toPaired(kX86Machines32);
            out->cpus = toPaired(kX86Cpus32);
        } else if (w64) {
            out->machines = toPaired(kX86Machines64);
            out->cpus = toPaired(kX86Cpus64);
        }
    } else if (arc == QLatin1String("ppc")) {
        if (w32 || w64) {
            out->machines = toPaired(kPpcMachines);
            out->cpus = w32 ? powerPcCpus32() : powerPcCpus64();
        }
    } else if (arc == QLatin1String("ppcemb")) {
        if (w32) {
            out->machines = toPaired(kPpcMachines);
            out->cpus = powerPcCpus32();
        }
    } else if (arc == QLatin1String("arm")) {
        // No width test: both widths give the same boards and processors, and so does an index of
        // -1.
        out->machines = toPaired(kArmMachines);
        out->cpus = armCpus();
    } else if (arc == QLatin1String("mips") || arc == QLatin1String("mipsel")) {
        // The boards are the same for mips and mipsel at either width. The processors differ
        // between the two at 32 bit, where mipsel alone gets a default row in front.
        if (w32 || w64)
            out->machines = toPaired(kMipsMachines);
        if (w64)
            out->cpus = toPaired(kMipsCpus64);
        else if (w32)
            out->cpus = arc == QLatin1String("mips") ? toPaired(kMipsCpus32) : mipselCpus32();
    } else if (arc == QLatin1String("sparc")) {
        if (w32) {
            out->machines = toPaired(kSparcMachines);
            out->cpus = sparcCpus();
        }
    } else if (arc == QLatin1String("cf")) {
        if (w32) {
            out->machines = toPaired(kCfMachines);
            out->cpus = toPaired(kSmallBoardCpus);
        }
    } else if (arc == QLatin1String("cris")) {
        if (w32) {
            out->machines = toPaired(kCrisMachines);
            out->cpus = toPaired(kSmallBoardCpus);
        }
    }
}

int FindCpuIndex(const CpuCatalogue &catalogue, const QString &text)
{
    return FindTextIndex(catalogue.cpus, text);
}

// For x86 at 32 bit "Standard ISA Based PC" gives 1, and the id at that row is "isapc", the value
// LoadNicCatalogue compares with.
int FindMachineIndex(const CpuCatalogue &catalogue, const QString &text)
{
    return FindTextIndex(catalogue.machines, text);
}

// Finds the program name for an architecture and width. *exe is written only when the result is
// true, so after false it still holds what the caller put there.
bool EmulatorExeFor(int widthIndex, const QString &arc, QString *exe)
{
    if (widthIndex != 0 && widthIndex != 1)
        return false;
    for (const ExeRow &row : kExecutables) {
        if (arc != QLatin1String(row.arc))
            continue;
        const char *name = widthIndex == 0 ? row.exe32 : row.exe64;
        // The architecture is known but has no program for this width, as with sparc and width 1;
        // no later row can match, so the search ends.
        if (!name)
            return false;
        *exe = QString::fromLatin1(name);
        return true;
    }
    return false;
}

// Replaces *out and returns true for the architectures with a sound table. For sparc, cf, cris or
// an unknown id it returns false and leaves *out as it was, so a caller that reuses a list has to
// look at the result.
bool LoadSoundCatalogue(const QString &arc, PairedList *out)
{
    if (arc == QLatin1String("x86"))
        *out = toPaired(kX86Sound);
    else if (arc == QLatin1String("arm"))
        *out = toPaired(kArmSound);
    else if (isOneOf(arc, {"ppc", "ppcemb"}))
        *out = toPaired(kPpcSound);
    else if (isOneOf(arc, {"mips", "mipsel"}))
        *out = toPaired(kMipsSound);
    else
        return false;
    return true;
}

// x86 has its own table; the others share one, found by asking ArchitectureIds. An id outside that
// list returns false with *out untouched.
bool LoadVideoCatalogue(const QString &arc, PairedList *out)
{
    if (arc == QLatin1String("x86"))
        *out = toPaired(kX86Video);
    else if (ArchitectureIds().contains(arc))
        *out = toPaired(kOtherVideo);
    else
        return false;
    return true;
}

// machineId matters for x86 alone and is the id, not the display text: "isapc" gives the one ISA
// card, and anything else, an empty id included, the PCI cards. An unknown architecture leaves
// *out untouched.
bool LoadNicCatalogue(const QString &arc, const QString &machineId, PairedList *out)
{
    if (arc == QLatin1String("x86"))
        *out = toPaired(machineId == QLatin1String("isapc") ? kIsaNic : kX86Nic);
    else if (isOneOf(arc, {"mips", "mipsel"}))
        *out = toPaired(kMipsNic);
    else if (isOneOf(arc, {"ppc", "ppcemb"}))
        *out = toPaired(kPpcNic);
    else if (arc == QLatin1String("sparc"))
        *out = toPaired(kSparcNic);
    else if (arc == QLatin1String("arm"))
        *out = toPaired(kArmNic);
    else if (arc == QLatin1String("cf"))
        *out = toPaired(kCfNic);
    else if (arc == QLatin1String("cris"))
        *out = toPaired(kCrisNic);
    else
        return false;
    return true;
}

// cf, sparc, ppcemb and cris get one entry, so index 1 does not exist in their list; an unknown id
// gives an empty list.
QStringList WidthsFor(const QString &arc)
{
    if (isOneOf(arc, {"x86", "ppc", "arm", "mips", "mipsel"}))
        return {QString::fromLatin1(kWidth32), QString::fromLatin1(kWidth64)};
    if (isOneOf(arc, {"cf", "sparc", "ppcemb", "cris"}))
        return {QString::fromLatin1(kWidth32)};
    return {};
}

QStringList ArchitectureIds()
{
    return toStringList(kArchitectureIds);
}

// ppcemb is in ArchitectureIds but not here, so a machine of that kind has no row in this list.
PairedList WizardArchitectures()
{
    return toPaired(kWizardArchitectures);
}

QStringList KeyboardLayouts()
{
    return toStringList(kKeyboardLayouts);
}

PairedList AudioLibraries()
{
    return toPaired(kAudioLibraries);
}

// An empty id counts as one of these as well, so a machine with no stored library is handled the
// same way.
bool IsWindowsAudioLibrary(const QString &id)
{
    return id.isEmpty() || isOneOf(id, {"dsound", "winwave", "fmod"});
}

// Row in AudioLibraries for a stored id. The Windows ids and the empty one map to row 0, which is
// "pa" and has to stay first for that; "sdl" gives 2, and an id in neither group gives -1.
int AudioLibraryPosition(const QString &storedId)
{
    if (IsWindowsAudioLibrary(storedId))
        return 0;
    return toPaired(kAudioLibraries).ids.indexOf(storedId);
}

QStringList ProcessPriorities()
{
    return toStringList(kProcessPriorities);
}

// An empty host list leaves *ports as it is, so entries the caller put there beforehand remain;
// otherwise they are replaced, not added to.
void LoadHostSerialPorts(QStringList *ports, const QStringList &hostPorts)
{
    if (hostPorts.isEmpty())
        return;
    *ports = hostPorts;
}

void LoadHostSerialPorts(QStringList *ports)
{
    LoadHostSerialPorts(ports, HostSerialPorts());
}

QStringList BootDriveItems()
{
    return {QStringLiteral("Hard Disk"), QStringLiteral("Floppy Disk"), QStringLiteral("CD-ROM"),
            QStringLiteral("None")};
}

QString BootOnceKey()
{
    return QStringLiteral("Boot Once");
}
