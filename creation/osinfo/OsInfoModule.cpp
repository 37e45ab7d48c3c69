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
void pickResources(OsinfoResourcesList *list, const char *arch, gint64 *ram, gint64 *storage)
{
    *ram = -1;
    *storage = -1;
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
    }
}

// Resources of the OS, or of the one it derives from or clones when it
// names none itself.
void resources(OsinfoOs *os, bool minimum, const char *arch, gint64 *ram, gint64 *storage)
{
    for (int depth = 0; os && depth < 8; ++depth) {
        OsinfoResourcesList *list =
            minimum ? osinfo_os_get_minimum_resources(os) : osinfo_os_get_recommended_resources(os);
        pickResources(list, arch, ram, storage);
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
    resources(os, false, arch, &ram, &storage);
    resources(os, true, arch, &minRam, &minStorage);
    if (storage <= 0)
        storage = minStorage;
    std::string s = "{\"known\":true";
    s += ",\"name\":" + jsonString(osinfo_product_get_name(p));
    s += ",\"shortId\":" + jsonString(osinfo_product_get_short_id(p));
    s += ",\"ramMb\":" + std::to_string(ram > 0 ? ram / 1048576 : 0);
    s += ",\"storageMb\":" + std::to_string(storage > 0 ? storage / 1048576 : 0);
    s += ",\"minRamMb\":" + std::to_string(minRam > 0 ? minRam / 1048576 : 0);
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

// The OS whose short id, or else name, is text (case-sensitive).
__attribute__((visibility("default"))) char *vt_osinfo_lookup(const char *text)
{
    if (!loadDb())
        return give("{\"known\":false,\"error\":" + jsonString(g_loadError.c_str()) + "}");
    OsinfoOsList *list = osinfo_db_get_os_list(g_db);
    const int n = osinfo_list_get_length(OSINFO_LIST(list));
    OsinfoOs *found = nullptr;
    for (int pass = 0; pass < 2 && !found; ++pass)
        for (int i = 0; i < n && !found; ++i) {
            auto *os = OSINFO_OS(osinfo_list_get_nth(OSINFO_LIST(list), i));
            if (pass == 0) {
                GList *ids = osinfo_product_get_short_id_list(OSINFO_PRODUCT(os));
                for (GList *l = ids; l && !found; l = l->next)
                    if (std::strcmp(static_cast<const char *>(l->data), text) == 0)
                        found = os;
                g_list_free(ids);
            } else {
                const char *name = osinfo_product_get_name(OSINFO_PRODUCT(os));
                if (name && std::strcmp(name, text) == 0)
                    found = os;
            }
        }
    std::string s = found ? describeOs(found, "x86_64") + "}" : "{\"known\":false}";
    g_object_unref(list);
    return give(s);
}

__attribute__((visibility("default"))) void vt_osinfo_free(char *text)
{
    std::free(text);
}
}
