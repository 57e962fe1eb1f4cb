// The USB device stack: one device context with its string descriptors, configurations and class
// instances. The class instances the board offers are named "cdc_acm_0" and "cdc_acm_1" (serial channels,
// whose UART devices are board_cdc_acm_uart[0] and [1]) and "msc_0" (mass storage over the disks named by
// the USBD_DEFINE_MSC_LUN records).
//
// Order of use: descriptors, configuration, classes, code triple, power, message callback, usbd_init, then
// usbd_enable (directly, or from the message callback when bus power arrives). Results are 0 or a negative
// errno: -EALREADY (already added, registered, initialised or enabled), -EINVAL (bad argument or order),
// -ENOENT (no class instance of that name), -EPERM (not initialised).
#pragma once

#include <stdbool.h>
#include <stdint.h>

#include "rtos/device.h"

enum usbd_speed {
    USBD_SPEED_FS = 1,  // full speed, the only speed of this controller
    USBD_SPEED_HS = 2,
};

// Kinds of string descriptor.
enum usbd_str_desc_utype {
    USBD_DUT_STRING_LANG = 0,
    USBD_DUT_STRING_MANUFACTURER,
    USBD_DUT_STRING_PRODUCT,
    USBD_DUT_STRING_SERIAL_NUMBER,
    USBD_DUT_STRING_CONFIG,
    USBD_DUT_STRING_INTERFACE,
};

struct usbd_desc_node {
    enum usbd_str_desc_utype utype;
    const char *text;  // string descriptors; null for the language descriptor
    uint16_t lang_id;  // the language descriptor's language (0x0409 = English, United States)
    bool added;        // owned by the stack
    struct usbd_desc_node *next;
};

#define USBD_DESC_LANG_DEFINE(name) \
    static struct usbd_desc_node name = {USBD_DUT_STRING_LANG, nullptr, 0x0409, false, nullptr}
#define USBD_DESC_MANUFACTURER_DEFINE(name, s) \
    static struct usbd_desc_node name = {USBD_DUT_STRING_MANUFACTURER, (s), 0, false, nullptr}
#define USBD_DESC_PRODUCT_DEFINE(name, s) \
    static struct usbd_desc_node name = {USBD_DUT_STRING_PRODUCT, (s), 0, false, nullptr}
#define USBD_DESC_CONFIG_DEFINE(name, s) \
    static struct usbd_desc_node name = {USBD_DUT_STRING_CONFIG, (s), 0, false, nullptr}

// Configuration attributes (bmAttributes); bit 7 is always set.
#define USB_SCD_RESERVED 0x80
#define USB_SCD_SELF_POWERED 0x40
#define USB_SCD_REMOTE_WAKEUP 0x20

struct usbd_config_node {
    uint8_t attributes;
    uint8_t max_power;            // in units of 2 mA
    struct usbd_desc_node *desc;  // the configuration's string, or null
    bool added;                   // owned by the stack
};

#define USBD_CONFIGURATION_DEFINE(name, attrib, power, dn) \
    static struct usbd_config_node name = {(uint8_t)(USB_SCD_RESERVED | (attrib)), (power), (dn), false}

// Messages the stack sends to the application's callback, from the stack's own thread.
enum usbd_msg_type {
    USBD_MSG_VBUS_READY = 0,  // bus power arrived: the application may enable the device
    USBD_MSG_VBUS_REMOVED,    // bus power is gone: the application may disable the device
    USBD_MSG_RESUME,
    USBD_MSG_SUSPEND,
    USBD_MSG_RESET,
    USBD_MSG_CONFIGURATION,  // the host selected a configuration
};

struct usbd_context;
struct usbd_msg {
    enum usbd_msg_type type;
    int status;
};
typedef void (*usbd_msg_cb_t)(struct usbd_context *const ctx, const struct usbd_msg *const msg);

// A device. Define one with USBD_DEVICE_DEFINE; its fields are the stack's.
struct usbd_context {
    const char *name;
    uint16_t vid, pid;
    uint16_t bcd_device;  // device release: the RTOS version, 0x0404
    uint8_t dev_class, dev_subclass, dev_protocol;
    bool self_powered;
    bool initialised, enabled;
    usbd_msg_cb_t msg_cb;
    struct usbd_desc_node *descriptors;  // in the order added
    struct usbd_config_node *fs_config;  // the one full-speed configuration
    uint32_t classes;                    // bit set of the registered class instances
};

#define USBD_DEVICE_DEFINE(device_name, vid_, pid_) \
    struct usbd_context device_name = { \
        #device_name, (vid_), (pid_), 0x0404, 0, 0, 0, false, false, false, nullptr, nullptr, nullptr, 0}

int usbd_add_descriptor(struct usbd_context *ctx, struct usbd_desc_node *dn);
int usbd_add_configuration(struct usbd_context *ctx, enum usbd_speed speed, struct usbd_config_node *cfg);
// Adds the class instance `name` to configuration `cfg` (1-based).
int usbd_register_class(struct usbd_context *ctx, const char *name, enum usbd_speed speed, uint8_t cfg);
int usbd_device_set_code_triple(
    struct usbd_context *ctx, enum usbd_speed speed, uint8_t base_class, uint8_t subclass, uint8_t protocol);
int usbd_self_powered(struct usbd_context *ctx, bool status);
int usbd_msg_register_cb(struct usbd_context *ctx, usbd_msg_cb_t cb);
// Checks the set-up (a language descriptor and a full-speed configuration) and readies the controller.
int usbd_init(struct usbd_context *ctx);
// Whether the controller reports bus power itself (USBD_MSG_VBUS_READY / _REMOVED).
bool usbd_can_detect_vbus(struct usbd_context *ctx);
// Attaches the device to the bus: the host enumerates it and its classes start.
int usbd_enable(struct usbd_context *ctx);
int usbd_disable(struct usbd_context *ctx);

// A logical unit of the mass-storage class: the disk (by its disk-access name) and its SCSI inquiry data.
struct usbd_msc_lun {
    const char *disk;
    const char *vendor;    // at most 8 characters
    const char *product;   // at most 16
    const char *revision;  // at most 4
};
void usbd_msc_lun_register(const struct usbd_msc_lun *lun);
#define USBD_DEFINE_MSC_LUN(id, disk_name, t_vendor, t_product, t_revision) \
    static const struct usbd_msc_lun usbd_msc_lun_##id = {disk_name, t_vendor, t_product, t_revision}; \
    [[maybe_unused]] static const int usbd_msc_lun_reg_##id = (usbd_msc_lun_register(&usbd_msc_lun_##id), 0)

// The UART devices of the two CDC-ACM class instances.
extern const struct device *const board_cdc_acm_uart[2];
