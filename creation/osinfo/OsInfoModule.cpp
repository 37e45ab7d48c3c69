// The operating-system database, as a module loaded on first use: libosinfo
// brings GLib, libsoup, libxml2 and Kerberos with it, which no start of the
// window or of vantrel-cli should pay for. Answers are JSON text so that the
// two sides share no types. Callers serialise the calls.

#include <gio/gio.h>
#include <glib-object.h>
// libosinfo's headers declare C functions without saying so to C++.
extern "C" {
#include <osinfo/osinfo.h>
}

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

OsinfoLoader *g_loader = nullptr;
OsinfoDb *g_db = nullptr;
std::string g_loadError;

bool loadDb()
{
    if (g_db)
        return true;
    if (!g_loadError.empty())
        return false;
    g_loader = osinfo_loader_new();
    GError *err = nullptr;
    osinfo_loader_process_default_path(g_loader, &err);
    if (err) {
        g_loadError = err->message ? err->message : "cannot read the database";
        g_error_free(err);
        return false;
    }
    g_db = osinfo_loader_get_db(g_loader);
    return g_db != nullptr;
}

std::string jsonString(const char *text)
{
    std::string out = "\"";
    for (const char *p = text ? text : ""; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char buf[8];
            snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

char *give(const std::string &s)
{
    char *out = static_cast<char *>(std::malloc(s.size() + 1));
    if (out)
        std::memcpy(out, s.c_str(), s.size() + 1);
    return out;
}

// The resources entry for the architecture, else "all", else the first.
void pickResources(OsinfoResourcesList *list, const char *arch, gint64 *ram, gint64 *storage,
                   gint *cpus)
{
    *ram = -1;
    *storage = -1;
    *cpus = -1;
    if (!list)
        return;
    OsinfoResources *chosen = nullptr;
    const int n = osinfo_list_get_length(OSINFO_LIST(list));
    for (int pass = 0; pass < 3 && !chosen; ++pass)
        for (int i = 0; i < n && !chosen; ++i) {
            auto *r = OSINFO_RESOURCES(osinfo_list_get_nth(OSINFO_LIST(list), i));
            const char *a = osinfo_resources_get_architecture(r);
            if ((pass == 0 && arch && a && std::strcmp(a, arch) == 0) ||
                (pass == 1 && a && std::strcmp(a, "all") == 0) || pass == 2)
                chosen = r;
        }
    if (chosen) {
        *ram = osinfo_resources_get_ram(chosen);
        *storage = osinfo_resources_get_storage(chosen);
        *cpus = osinfo_resources_get_n_cpus(chosen);
    }
}

// Resources of the OS, or of the one it derives from or clones when it
// names none itself.
void resources(OsinfoOs *os, bool minimum, const char *arch, gint64 *ram, gint64 *storage,
               gint *cpus)
{
    for (int depth = 0; os && depth < 8; ++depth) {
        OsinfoResourcesList *list =
            minimum ? osinfo_os_get_minimum_resources(os) : osinfo_os_get_recommended_resources(os);
        pickResources(list, arch, ram, storage, cpus);
        if (list)
            g_object_unref(list);
        if (*ram > 0)
            return;
        OsinfoOs *next = nullptr;
        for (auto rel :
             {OSINFO_PRODUCT_RELATIONSHIP_DERIVES_FROM, OSINFO_PRODUCT_RELATIONSHIP_CLONES}) {
            OsinfoProductList *parents = osinfo_product_get_related(OSINFO_PRODUCT(os), rel);
            if (parents && osinfo_list_get_length(OSINFO_LIST(parents)) > 0)
                next = OSINFO_OS(osinfo_list_get_nth(OSINFO_LIST(parents), 0));
            if (parents)
                g_object_unref(parents);
            if (next)
                break;
        }
        os = next;
    }
}

std::string describeOs(OsinfoOs *os, const char *arch)
{
    OsinfoProduct *p = OSINFO_PRODUCT(os);
    gint64 ram = -1, storage = -1, minRam = -1, minStorage = -1;
    gint cpus = -1, minCpus = -1;
    resources(os, false, arch, &ram, &storage, &cpus);
    resources(os, true, arch, &minRam, &minStorage, &minCpus);
    // Some systems name only their minimum (Windows 11: 4 GiB, 64 GiB, 2 CPUs).
    if (ram < minRam)
        ram = minRam;
    if (storage < minStorage)
        storage = minStorage;
    std::string s = "{\"known\":true";
    s += ",\"name\":" + jsonString(osinfo_product_get_name(p));
    s += ",\"shortId\":" + jsonString(osinfo_product_get_short_id(p));
    s += ",\"ramMb\":" + std::to_string(ram > 0 ? ram / 1048576 : 0);
    s += ",\"storageMb\":" + std::to_string(storage > 0 ? storage / 1048576 : 0);
    s += ",\"minRamMb\":" + std::to_string(minRam > 0 ? minRam / 1048576 : 0);
    s += ",\"cpus\":" + std::to_string(std::max(cpus, minCpus) > 0 ? std::max(cpus, minCpus) : 0);
    s += ",\"devices\":[";
    OsinfoDeviceList *devices = osinfo_os_get_all_devices(os, nullptr);
    const int n = devices ? osinfo_list_get_length(OSINFO_LIST(devices)) : 0;
    for (int i = 0; i < n; ++i) {
        auto *d = OSINFO_DEVICE(osinfo_list_get_nth(OSINFO_LIST(devices), i));
        if (i)
            s += ',';
        s += jsonString(osinfo_device_get_name(d));
    }
    if (devices)
        g_object_unref(devices);
    return s + "]";
}

} // namespace

extern "C" {

// Loads the database; 1 when it is usable.
__attribute__((visibility("default"))) int vt_osinfo_warm()
{
    return loadDb() ? 1 : 0;
}

// What the database makes of the medium at path (a file the caller has
// checked is a regular file or a block device).
__attribute__((visibility("default"))) char *vt_osinfo_identify(const char *path)
{
    if (!loadDb())
        return give("{\"known\":false,\"error\":" + jsonString(g_loadError.c_str()) + "}");
    GError *err = nullptr;
    // Not only bootable media: the answer for the rest is "not recognised".
    OsinfoMedia *media = osinfo_media_create_from_location_with_flags(path, nullptr, 0, &err);
    if (!media) {
        const std::string why = err && err->message ? err->message : "not a CD/DVD image";
        if (err)
            g_error_free(err);
        return give("{\"known\":false,\"error\":" + jsonString(why.c_str()) + "}");
    }
    std::string s;
    const std::string volume = ",\"volumeId\":" + jsonString(osinfo_media_get_volume_id(media));
    if (osinfo_db_identify_media(g_db, media)) {
        const char *arch = osinfo_media_get_architecture(media);
        OsinfoOs *os = osinfo_media_get_os(media); // a reference of our own
        s = describeOs(os, arch);
        if (os)
            g_object_unref(os);
        s += ",\"arch\":" + jsonString(arch) + volume + "}";
    } else {
        s = "{\"known\":false" + volume + "}";
    }
    g_object_unref(media);
    return give(s);
}

// A trailing release number of a name ("Debian 12" -> "Debian", 12); false
// when the name does not end in one.
bool splitRelease(const std::string &name, std::string *family, double *release)
{
    size_t end = name.size();
    while (end > 0 && name[end - 1] == ' ')
        --end;
    size_t start = end;
    while (start > 0 &&
           (std::isdigit(static_cast<unsigned char>(name[start - 1])) || name[start - 1] == '.'))
        --start;
    if (start == end || start == 0 || name[start - 1] != ' ' ||
        !std::isdigit(static_cast<unsigned char>(name[start])))
        return false;
    *family = name.substr(0, start - 1);
    *release = std::strtod(name.substr(start, end - start).c_str(), nullptr);
    return true;
}

std::string lowered(const char *text)
{
    std::string out = text ? text : "";
    for (char &c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool endsWithWord(const std::string &name, const std::string &tail)
{
    return name.size() > tail.size() &&
           name.compare(name.size() - tail.size(), tail.size(), tail) == 0 &&
           name[name.size() - tail.size() - 1] == ' ';
}

// The OS whose short id is text; else whose name is text (any case), or ends
// with it after a vendor ("Windows 11" is "Microsoft Windows 11"). A newer
// release the database does not know yet ("Debian 12" with a database up to
// Debian 11) gets the defaults of the family's newest release, under the
// name typed; "basedOn" names the release they come from.
__attribute__((visibility("default"))) char *vt_osinfo_lookup(const char *text)
{
    if (!loadDb())
        return give("{\"known\":false,\"error\":" + jsonString(g_loadError.c_str()) + "}");
    OsinfoOsList *list = osinfo_db_get_os_list(g_db);
    const int n = osinfo_list_get_length(OSINFO_LIST(list));
    const std::string wanted = lowered(text);
    const auto osAt = [list](int i) {
        return OSINFO_OS(osinfo_list_get_nth(OSINFO_LIST(list), i));
    };
    const auto nameOf = [](OsinfoOs *os) {
        return lowered(osinfo_product_get_name(OSINFO_PRODUCT(os)));
    };
    OsinfoOs *found = nullptr;
    for (int i = 0; i < n && !found; ++i) {
        GList *ids = osinfo_product_get_short_id_list(OSINFO_PRODUCT(osAt(i)));
        for (GList *l = ids; l && !found; l = l->next)
            if (std::strcmp(static_cast<const char *>(l->data), text) == 0)
                found = osAt(i);
        g_list_free(ids);
    }
    for (int i = 0; i < n && !found; ++i)
        if (nameOf(osAt(i)) == wanted)
            found = osAt(i);
    for (int i = 0; i < n && !found && !wanted.empty(); ++i)
        if (endsWithWord(nameOf(osAt(i)), wanted))
            found = osAt(i);
    std::string basedOn;
    std::string family;
    double release = 0;
    if (!found && splitRelease(wanted, &family, &release)) {
        // The newest release; on a tie the family's own name ("Fedora 37"
        // before "Fedora Silverblue 37"), then the shorter one.
        double best = -1;
        int bestTier = 2;
        size_t bestLength = 0;
        for (int i = 0; i < n; ++i) {
            const std::string name = nameOf(osAt(i));
            std::string f;
            double r = 0;
            if (!splitRelease(name, &f, &r) || r >= release)
                continue;
            const int tier = f == family || endsWithWord(f, family) ? 0
                             : f.rfind(family + " ", 0) == 0        ? 1
                                                                    : -1;
            if (tier < 0)
                continue;
            if (r > best || (r == best &&
                             (tier < bestTier || (tier == bestTier && name.size() < bestLength)))) {
                best = r;
                bestTier = tier;
                bestLength = name.size();
                found = osAt(i);
            }
        }
        if (found)
            basedOn = osinfo_product_get_name(OSINFO_PRODUCT(found));
    }
    std::string s = "{\"known\":false}";
    if (found) {
        s = describeOs(found, "x86_64");
        if (!basedOn.empty())
            s += ",\"basedOn\":" + jsonString(basedOn.c_str()) +
                 ",\"typedName\":" + jsonString(text);
        s += "}";
    }
    g_object_unref(list);
    return give(s);
}

__attribute__((visibility("default"))) void vt_osinfo_free(char *text)
{
    std::free(text);
}
}
