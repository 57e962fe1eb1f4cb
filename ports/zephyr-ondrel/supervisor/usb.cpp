// The USB device: identity, set-up, bus-power handling and the serial channel switches.
#include "supervisor/usb.h"

#include "board_identity.h"
#include "common-hal/usb_cdc/__init__.h"
#include "rtos/kernel.h"
#include "rtos/logging/log.h"
#include "rtos/usb/usbd.h"
#include "shared-bindings/usb_cdc/Serial.h"
#include "shared-bindings/usb_cdc/__init__.h"
#include "supervisor/port.h"
#include "ports/zephyr-ondrel/supervisor/usb_disk.h"

// Builds the USB device from static descriptors and runtime switches, exposing up to two serial
// channels and a mass-storage drive. The enable flags are plain state set beforehand. usb_init
// reads them to create the channel objects and again to register the matching classes, so they
// must be settled before it runs. port_serial_init later copies the console pointer, so it finds a
// console only after usb_init has made one. After set-up, either usb_init attaches the device
// itself or usb_msg_cb does so as bus power comes and goes.
LOG_MODULE_REGISTER(usb, LOG_LEVEL_ERR);

// The maker's assigned vendor id and this product's id.
constexpr uint16_t ondrel_usb_vid = 0x1915;
constexpr uint16_t ondrel_usb_pid = 0x5340;
// The receive queue of each serial channel.
constexpr uint16_t channel_queue_bytes = 128;

USBD_DEVICE_DEFINE(ondrel_usbd, ondrel_usb_vid, ondrel_usb_pid);
USBD_DESC_LANG_DEFINE(ondrel_lang);
USBD_DESC_MANUFACTURER_DEFINE(ondrel_manufacturer, ONDREL_USB_MANUFACTURER);
USBD_DESC_PRODUCT_DEFINE(ondrel_product, ONDREL_USB_PRODUCT);
USBD_DESC_CONFIG_DEFINE(ondrel_fs_config_desc, "FS Configuration");
// Bus powered, no remote wake-up; 100 units of 2 mA.
USBD_CONFIGURATION_DEFINE(ondrel_fs_config, 0, 100, &ondrel_fs_config_desc);
USBD_DEFINE_MSC_LUN(ondrel, "ONDREL", "Zephyr", "FlashDisk", "0.00");

usb_cdc_serial_obj_t usb_cdc_console_obj;
usb_cdc_serial_obj_t usb_cdc_data_obj;
// Null while the channel is off, when its queue could not be allocated, or when usb_init returned
// before making the channels; users must test it first.
usb_cdc_serial_obj_t *usb_cdc_console = nullptr;
usb_cdc_serial_obj_t *usb_cdc_data = nullptr;

namespace {
bool usb_cdc_console_is_enabled = true;
bool usb_cdc_data_is_enabled = false;

// Builds a channel object over CDC-ACM device `index`; null when its queue cannot be allocated.
usb_cdc_serial_obj_t *make_channel(usb_cdc_serial_obj_t *self, int index) {
    // The queue comes from the port allocator, whose memory outlives a Python run, because the
    // channel stays in use across runs.
    uint8_t *queue = (uint8_t *)port_malloc(channel_queue_bytes, false);
    if (queue == nullptr) return nullptr;
    common_hal_usb_cdc_serial_construct_from_device(self, board_cdc_acm_uart[index], channel_queue_bytes, queue);
    return self;
}

// Runs in the USB stack's context: attach when bus power arrives, detach when it goes.
void usb_msg_cb(struct usbd_context *const ctx, const struct usbd_msg *const msg) {
    if (msg->type == USBD_MSG_VBUS_READY) {
        // A failure is only logged; nothing retries until bus power is next reported.
        if (usbd_enable(ctx) != 0) LOG_ERR("Failed to enable device support");
    } else if (msg->type == USBD_MSG_VBUS_REMOVED) {
        if (usbd_disable(ctx) != 0) LOG_ERR("Failed to disable device support");
    }
}
}  // namespace

void usb_init(void) {
    printk("Initializing USB\n");
    printk("Adding language descriptor\n");
    // The language descriptor goes first because USB reserves string index 0 for the language
    // list, and the other strings depend on it.
    int err = usbd_add_descriptor(&ondrel_usbd, &ondrel_lang);
    if (err != 0) {
        LOG_ERR("Failed to initialize language descriptor (%d)", err);
        return;
    }
    err = usbd_add_descriptor(&ondrel_usbd, &ondrel_manufacturer);
    if (err != 0) {
        LOG_ERR("Failed to initialize manufacturer descriptor (%d)", err);
        return;
    }
    err = usbd_add_descriptor(&ondrel_usbd, &ondrel_product);
    if (err != 0) {
        LOG_ERR("Failed to initialize product descriptor (%d)", err);
        return;
    }

    usb_cdc_console = usb_cdc_console_is_enabled ? make_channel(&usb_cdc_console_obj, 0) : nullptr;
    usb_cdc_data = usb_cdc_data_is_enabled ? make_channel(&usb_cdc_data_obj, 1) : nullptr;

    // The drive's unit reaches its storage through the disk layer, so the disk is registered
    // before the device can start.
    err = disk_access_register(&usb_msc_disk);
    if (err != 0) {
        printk("Failed to register disk access %d\n", err);
        return;
    }

    printk("Adding Full-Speed configuration\n");
    // The classes below attach to configuration 1 at full speed, so that configuration must exist
    // first.
    if (usbd_add_configuration(&ondrel_usbd, USBD_SPEED_FS, &ondrel_fs_config) != 0) {
        LOG_ERR("Failed to add Full-Speed configuration");
        return;
    }

    const char *channel_classes[2] = {"cdc_acm_0", "cdc_acm_1"};
    const bool channel_enabled[2] = {usb_cdc_console_is_enabled, usb_cdc_data_is_enabled};
    for (int i = 0; i < 2; i++) {
        // With the defaults {true, false}, only cdc_acm_0 is registered, followed by msc_0. With
        // both flags off the drive is the only function.
        if (!channel_enabled[i]) continue;
        printk("Registering Full-Speed cdc_acm class\n");
        if (usbd_register_class(&ondrel_usbd, channel_classes[i], USBD_SPEED_FS, 1) != 0) {
            printk("Failed to add register classes\n");
            return;
        }
    }
    err = usbd_register_class(&ondrel_usbd, "msc_0", USBD_SPEED_FS, 1);
    if (err != 0) {
        printk("Failed to add register MSC class %d\n", err);
        return;
    }

    // Interface association: the device class tells the host to look at the interface associations.
    usbd_device_set_code_triple(&ondrel_usbd, USBD_SPEED_FS, 0xEF, 0x02, 0x01);
    printk("Setting self powered\n");
    usbd_self_powered(&ondrel_usbd, false);
    printk("Registering callback\n");
    // Registered before usbd_init so that no bus-power message can arrive without a receiver.
    if (usbd_msg_register_cb(&ondrel_usbd, usb_msg_cb) != 0) {
        LOG_ERR("Failed to register message callback");
        return;
    }
    printk("usbd_init\n");
    if (usbd_init(&ondrel_usbd) != 0) {
        LOG_ERR("Failed to initialize device support");
        return;
    }
    printk("USB initialized\n");

    // With bus-power detection the message callback enables the device when power arrives.
    if (usbd_can_detect_vbus(&ondrel_usbd)) return;
    // Without bus-power detection no such message would ever come, so the device attaches at once.
    if (usbd_enable(&ondrel_usbd) != 0) {
        LOG_ERR("Failed to enable device support");
        return;
    }
    printk("usbd enabled\n");
}

void usb_set_defaults(void) { usb_cdc_set_defaults(); }
void usb_setup_with_vm(void) {}
bool usb_connected(void) { return false; }

bool usb_cdc_console_enabled(void) { return usb_cdc_console_is_enabled; }
bool usb_cdc_data_enabled(void) { return usb_cdc_data_is_enabled; }

void usb_cdc_set_defaults(void) {
    usb_cdc_console_is_enabled = true;
    usb_cdc_data_is_enabled = false;
}

bool common_hal_usb_cdc_enable(bool console, bool data) {
    // Only records the choice; classes already registered by usb_init stay as they are.
    usb_cdc_console_is_enabled = console;
    usb_cdc_data_is_enabled = data;
    return true;
}

bool common_hal_usb_cdc_disable(void) {
    usb_cdc_console_is_enabled = false;
    usb_cdc_data_is_enabled = false;
    return true;
}
