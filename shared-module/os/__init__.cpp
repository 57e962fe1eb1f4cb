// The portable layer of the os module.
#include "shared-module/os/__init__.h"

#include "board_identity.h"
#include "py/objattrtuple.h"
#include "py/objstr.h"
#include "supervisor/settings.h"

namespace {

const qstr uname_fields[] = {HV_QSTR_sysname, HV_QSTR_nodename, HV_QSTR_release, HV_QSTR_version, HV_QSTR_machine};
const char os_name[] = ONDREL_MCU_NAME;
const char os_release[] = ONDREL_FIRMWARE_VERSION;
const char os_version[] = ONDREL_FIRMWARE_VERSION " on " __DATE__;
const char os_machine[] = ONDREL_MACHINE;

hv_obj_t str_of(const char *text, size_t size) { return hv_obj_new_str(text, size - 1); }

}  // namespace

hv_obj_t common_hal_os_uname(void) {
    hv_obj_t items[5] = {str_of(os_name, sizeof os_name), str_of(os_name, sizeof os_name),
        str_of(os_release, sizeof os_release), str_of(os_version, sizeof os_version),
        str_of(os_machine, sizeof os_machine)};
    return hv_obj_new_attrtuple(uname_fields, 5, items);
}

hv_obj_t common_hal_os_getenv(const char *key, hv_obj_t default_val) {
    vstr_t buf;
    vstr_init(&buf, 64);
    if (settings_get_raw_vstr(key, &buf) != SETTINGS_OK) {
        // No string is built from the buffer on this path, so it must be released here.
        vstr_clear(&buf);
        return default_val;
    }
    return hv_obj_new_str_from_vstr(&buf);
}
