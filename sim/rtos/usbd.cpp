// The USB device stack of the simulated board: descriptors, configuration and class bookkeeping, bus
// power and the message callback (run on the stack's own thread), and starting the class instances when
// the device is enabled. The host that enumerates the device is implied: enabling attaches the classes.
#include <errno.h>
#include <pthread.h>
#include <string.h>

#include "rtos/kernel.h"
#include "rtos/usb/usbd.h"
#include "sim/rtos/internal.h"
#include "sim/rtos/usb_sim.h"

namespace {
// Each value is one bit of a context's `classes` mask, so cdc_acm_0 and msc_0 registered together
// give 1 | 4 = 5.
enum class_bit : uint32_t { CLASS_CDC0 = 1, CLASS_CDC1 = 2, CLASS_MSC = 4 };
struct class_instance {
    const char *name;
    uint32_t bit;
};
// Names are looked up and logged from this table, but attach_classes tests the bits one by one, so
// a new entry needs a branch there too.
const class_instance class_instances[] = {{"cdc_acm_0", CLASS_CDC0}, {"cdc_acm_1", CLASS_CDC1}, {"msc_0", CLASS_MSC}};

pthread_mutex_t usb_mutex = PTHREAD_MUTEX_INITIALIZER;  // guards everything below and the context fields
// Has no static initialiser because sim_cond_init puts it on the monotonic clock; usb_once must
// have run before anyone posts or waits.
pthread_cond_t usb_cond;
pthread_once_t usb_once = PTHREAD_ONCE_INIT;
usbd_context *the_device = nullptr;   // the initialised device
usbd_context *last_set_up = nullptr;  // the device most recently being set up, for sim_usb_reset
bool vbus = true;
bool vbus_detect = true;
const char *drive_socket = nullptr;
const usbd_msc_lun *msc_lun = nullptr;
// Non-null only while the host side is being served; a failed start leaves it null.
sim_msc_server *msc_server = nullptr;

// Messages for the callback, delivered in order by the stack thread.
constexpr int queue_size = 8;
// A ring: the oldest message is at queue_head and the next free slot is (queue_head + queue_count)
// % 8, so head 6 with 3 queued puts the next message in slot 1.
usbd_msg queue[queue_size];
int queue_head = 0, queue_count = 0;
bool thread_started = false;

void usb_init_once() { sim_cond_init(&usb_cond); }

void *stack_thread(void *) {
    // Makes this thread's waits count for the virtual clock; post already counted it as runnable
    // when spawning it.
    sim_board_thread_started();
    pthread_mutex_lock(&usb_mutex);
    for (;;) {
        while (queue_count == 0) sim_cond_wait_until(&usb_cond, &usb_mutex, K_TICKS_FOREVER);
        usbd_msg msg = queue[queue_head];
        queue_head = (queue_head + 1) % queue_size;
        queue_count--;
        // The device is looked up at delivery, not at posting; with no device or no callback the
        // message is dropped.
        usbd_context *ctx = the_device;
        usbd_msg_cb_t cb = ctx != nullptr ? ctx->msg_cb : nullptr;
        // The callback runs unlocked because it may call back into the stack, for instance
        // usbd_enable, which takes this non-recursive mutex and would deadlock.
        pthread_mutex_unlock(&usb_mutex);
        if (cb != nullptr) cb(ctx, &msg);
        pthread_mutex_lock(&usb_mutex);
    }
    return nullptr;
}

// Queues a message for the callback (mutex held).
void post(usbd_msg_type type) {
    // The thread starts with the first message and then stays for good, across sim_usb_reset too.
    // If creation fails the flag stays false, so the next post tries again.
    if (!thread_started) {
        pthread_t t;
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        // Counted before creation so the virtual clock cannot jump between the creation and the
        // thread's first instructions; a failed creation takes the count back below.
        sim_board_thread_spawning();
        thread_started = pthread_create(&t, &attr, stack_thread, nullptr) == 0;
        if (!thread_started) sim_board_thread_ended();
        pthread_attr_destroy(&attr);
    }
    // A full queue drops the newest message: with 8 waiting, the ninth is lost and the poster is
    // not told.
    if (queue_count == queue_size) return;
    queue[(queue_head + queue_count) % queue_size] = {type, 0};
    queue_count++;
    // Also marks the waiting stack thread as runnable at once, which a plain pthread broadcast
    // would not, so virtual time holds still until the message is handled.
    sim_cond_broadcast(&usb_cond);
}

const class_instance *find_class(const char *name) {
    for (const class_instance &c : class_instances) {
        if (strcmp(c.name, name) == 0) return &c;
    }
    return nullptr;
}

// Starts or stops the host side of the registered classes (mutex held).
void attach_classes(usbd_context *ctx, bool on) {
    if (ctx->classes & CLASS_CDC0) sim_cdc_acm_attach(0, on);
    if (ctx->classes & CLASS_CDC1) sim_cdc_acm_attach(1, on);
    if (ctx->classes & CLASS_MSC) {
        // Needs both a socket path and a logical unit at the moment of enabling; setting either
        // later starts nothing until the next enable.
        if (on && msc_server == nullptr && drive_socket != nullptr && msc_lun != nullptr) {
            msc_server = sim_msc_serve(msc_lun->disk, msc_lun, drive_socket);
        } else if (!on && msc_server != nullptr) {
            // Joins the serving thread while usb_mutex is held, so nothing that thread calls may
            // take this mutex. It also frees the server, hence the pointer is cleared right after.
            sim_msc_stop(msc_server);
            msc_server = nullptr;
        }
    }
}

void log_device(const usbd_context *ctx) {
    printk("usb: device %04x:%04x release %04x class %02x/%02x/%02x, %s-powered\n", ctx->vid, ctx->pid, ctx->bcd_device,
        ctx->dev_class, ctx->dev_subclass, ctx->dev_protocol, ctx->self_powered ? "self" : "bus");
    for (const usbd_desc_node *d = ctx->descriptors; d != nullptr; d = d->next) {
        if (d->utype == USBD_DUT_STRING_LANG) {
            printk("usb:   language %04x\n", d->lang_id);
        } else {
            printk("usb:   string %d \"%s\"\n", (int)d->utype, d->text != nullptr ? d->text : "");
        }
    }
    const usbd_config_node *cfg = ctx->fs_config;
    // max_power is in units of 2 mA, so a value of 50 is logged as 100 mA. fs_config is not
    // checked here because usbd_init refuses a device without one.
    printk("usb:   configuration \"%s\" attributes %02x power %u mA\n",
        cfg->desc != nullptr && cfg->desc->text != nullptr ? cfg->desc->text : "", cfg->attributes,
        2u * cfg->max_power);
    for (const class_instance &c : class_instances) {
        if (ctx->classes & c.bit) printk("usb:   class %s\n", c.name);
    }
}
}  // namespace

// Links the caller's node into the context without copying it, so the node must outlive its use.
// Order matters: nodes are appended at the tail, and usbd_init demands that the first is the
// language descriptor.
int usbd_add_descriptor(struct usbd_context *ctx, struct usbd_desc_node *dn) {
    if (ctx == nullptr || dn == nullptr) return -EINVAL;
    pthread_mutex_lock(&usb_mutex);
    // Lets sim_usb_reset clean up a context whose set-up never got as far as usbd_init.
    last_set_up = ctx;
    int rc = 0;
    if (ctx->initialised) {
        rc = -EPERM;
    } else if (dn->added) {
        // Linking a node a second time would cut or loop the list, as its `next` is overwritten.
        rc = -EALREADY;
    } else {
        dn->added = true;
        dn->next = nullptr;
        usbd_desc_node **tail = &ctx->descriptors;
        while (*tail != nullptr) tail = &(*tail)->next;
        *tail = dn;
    }
    pthread_mutex_unlock(&usb_mutex);
    return rc;
}

int usbd_add_configuration(struct usbd_context *ctx, enum usbd_speed speed, struct usbd_config_node *cfg) {
    if (ctx == nullptr || cfg == nullptr || speed != USBD_SPEED_FS) return -EINVAL;
    pthread_mutex_lock(&usb_mutex);
    last_set_up = ctx;
    int rc = 0;
    if (ctx->initialised) {
        rc = -EPERM;
    } else if (cfg->added || ctx->fs_config != nullptr) {
        rc = -EALREADY;
    } else {
        cfg->added = true;
        ctx->fs_config = cfg;
    }
    pthread_mutex_unlock(&usb_mutex);
    return rc;
}

int usbd_register_class(struct usbd_context *ctx, const char *name, enum usbd_speed speed, uint8_t cfg) {
    if (ctx == nullptr || name == nullptr || speed != USBD_SPEED_FS) return -EINVAL;
    const class_instance *c = find_class(name);
    if (c == nullptr) return -ENOENT;
    pthread_mutex_lock(&usb_mutex);
    int rc = 0;
    // The configuration must be added before any class, and as there is only one, its number can
    // only be 1.
    if (ctx->fs_config == nullptr || cfg != 1) {
        rc = -EINVAL;
    } else if (ctx->initialised) {
        rc = -EPERM;
    } else if (ctx->classes & c->bit) {
        rc = -EALREADY;
    } else {
        ctx->classes |= c->bit;
    }
    pthread_mutex_unlock(&usb_mutex);
    return rc;
}

int usbd_device_set_code_triple(
    struct usbd_context *ctx, enum usbd_speed speed, uint8_t base_class, uint8_t subclass, uint8_t protocol) {
    if (ctx == nullptr || speed != USBD_SPEED_FS) return -EINVAL;
    pthread_mutex_lock(&usb_mutex);
    ctx->dev_class = base_class;
    ctx->dev_subclass = subclass;
    ctx->dev_protocol = protocol;
    pthread_mutex_unlock(&usb_mutex);
    return 0;
}

int usbd_self_powered(struct usbd_context *ctx, bool status) {
    if (ctx == nullptr) return -EINVAL;
    pthread_mutex_lock(&usb_mutex);
    ctx->self_powered = status;
    pthread_mutex_unlock(&usb_mutex);
    return 0;
}

int usbd_msg_register_cb(struct usbd_context *ctx, usbd_msg_cb_t cb) {
    if (ctx == nullptr) return -EINVAL;
    pthread_mutex_lock(&usb_mutex);
    int rc = ctx->initialised ? -EPERM : 0;
    if (rc == 0) ctx->msg_cb = cb;
    pthread_mutex_unlock(&usb_mutex);
    return rc;
}

int usbd_init(struct usbd_context *ctx) {
    if (ctx == nullptr) return -EINVAL;
    pthread_once(&usb_once, usb_init_once);
    pthread_mutex_lock(&usb_mutex);
    int rc = 0;
    // Only the head of the list is looked at, so a language descriptor added after a string does
    // not count.
    bool has_lang = ctx->descriptors != nullptr && ctx->descriptors->utype == USBD_DUT_STRING_LANG;
    if (ctx->initialised) {
        rc = -EALREADY;
    } else if (the_device != nullptr) {
        rc = -EBUSY;  // the controller has one device
    } else if (!has_lang || ctx->fs_config == nullptr) {
        rc = -EINVAL;
    } else {
        ctx->initialised = true;
        the_device = ctx;
        log_device(ctx);
        // The cable is in from power-up and sim_usb_set_vbus posts only changes, so without this a
        // device initialised with the cable in would never hear of its power.
        if (vbus_detect && vbus) post(USBD_MSG_VBUS_READY);
    }
    pthread_mutex_unlock(&usb_mutex);
    return rc;
}

bool usbd_can_detect_vbus(struct usbd_context *ctx) {
    (void)ctx;
    pthread_mutex_lock(&usb_mutex);
    bool on = vbus_detect;
    pthread_mutex_unlock(&usb_mutex);
    return on;
}

int usbd_enable(struct usbd_context *ctx) {
    if (ctx == nullptr) return -EINVAL;
    pthread_mutex_lock(&usb_mutex);
    int rc = 0;
    if (!ctx->initialised) {
        rc = -EPERM;
    } else if (ctx->enabled) {
        rc = -EALREADY;
    } else {
        // Enabling succeeds even when the mass-storage server could not start; that failure shows
        // only in the log.
        ctx->enabled = true;
        printk("usb: device enabled\n");
        attach_classes(ctx, true);
    }
    pthread_mutex_unlock(&usb_mutex);
    return rc;
}

int usbd_disable(struct usbd_context *ctx) {
    if (ctx == nullptr) return -EINVAL;
    pthread_mutex_lock(&usb_mutex);
    int rc = 0;
    // `enabled` is set only on an initialised device, so this test also covers one that never was.
    if (!ctx->enabled) {
        rc = -EALREADY;
    } else {
        ctx->enabled = false;
        printk("usb: device disabled\n");
        attach_classes(ctx, false);
    }
    pthread_mutex_unlock(&usb_mutex);
    return rc;
}

void usbd_msc_lun_register(const struct usbd_msc_lun *lun) {
    pthread_mutex_lock(&usb_mutex);
    // The first registration wins and later ones are ignored. The pointer is kept, so the record
    // must stay valid.
    if (msc_lun == nullptr) msc_lun = lun;  // one logical unit
    pthread_mutex_unlock(&usb_mutex);
}

// ---- Host-side control ----
void sim_usb_set_drive_socket(const char *path) {
    pthread_mutex_lock(&usb_mutex);
    // Keeps the pointer, not a copy, so the string must stay valid. A server already running stays
    // on its old path.
    drive_socket = path;
    pthread_mutex_unlock(&usb_mutex);
}

const char *sim_usb_drive_socket(void) { return drive_socket; }

void sim_usb_set_vbus(bool present) {
    pthread_once(&usb_once, usb_init_once);
    pthread_mutex_lock(&usb_mutex);
    // Only a change is posted, so plugging in twice gives one message. The state is recorded even
    // with no device, for usbd_init to read later.
    if (present != vbus) {
        vbus = present;
        if (the_device != nullptr && vbus_detect) post(present ? USBD_MSG_VBUS_READY : USBD_MSG_VBUS_REMOVED);
    }
    pthread_mutex_unlock(&usb_mutex);
}

void sim_usb_set_vbus_detect(bool on) {
    pthread_mutex_lock(&usb_mutex);
    vbus_detect = on;
    pthread_mutex_unlock(&usb_mutex);
}

const struct usbd_context *sim_usb_device(void) { return the_device; }

bool sim_usb_enabled(void) {
    pthread_mutex_lock(&usb_mutex);
    bool on = the_device != nullptr && the_device->enabled;
    pthread_mutex_unlock(&usb_mutex);
    return on;
}

bool sim_usb_class_registered(const char *name) {
    const class_instance *c = find_class(name);
    pthread_mutex_lock(&usb_mutex);
    bool on = c != nullptr && the_device != nullptr && (the_device->classes & c->bit);
    pthread_mutex_unlock(&usb_mutex);
    return on;
}

void sim_usb_reset(void) {
    pthread_mutex_lock(&usb_mutex);
    // Drops undelivered messages; queue_head can stay where it is, since an empty ring may start
    // at any slot.
    queue_count = 0;
    if (the_device == nullptr) the_device = last_set_up;
    last_set_up = nullptr;
    if (the_device != nullptr) {
        // Must come before `classes` is cleared, because attach_classes uses that mask to decide
        // what to detach.
        if (the_device->enabled) attach_classes(the_device, false);
        for (usbd_desc_node *d = the_device->descriptors, *next; d != nullptr; d = next) {
            // Read before the node is unlinked, or the walk would end at the first one. Clearing
            // `added` lets the same static nodes be added again instead of failing with -EALREADY.
            next = d->next;
            d->added = false;
            d->next = nullptr;
        }
        if (the_device->fs_config != nullptr) the_device->fs_config->added = false;
        the_device->descriptors = nullptr;
        the_device->fs_config = nullptr;
        the_device->classes = 0;
        the_device->initialised = the_device->enabled = false;
        the_device->msg_cb = nullptr;
        the_device = nullptr;
    }
    // Back to the power-up state without posting a message. The drive socket and the logical unit
    // are kept.
    vbus = true;
    vbus_detect = true;
    pthread_mutex_unlock(&usb_mutex);
}
