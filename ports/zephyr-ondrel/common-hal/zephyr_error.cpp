// Kernel error reporting for the port's drivers.
#include "common-hal/zephyr_error.h"

#include "py/runtime.h"
#include "rtos/kernel.h"

namespace {
struct named_error {
    int code;
    const char *name;
};
// The RTOS's own numbering, which differs from the host's for most of these.
constexpr named_error named_errors[] = {
    {-134, "ENOTSUP"},
    {-128, "ENOTCONN"},
    {-127, "EISCONN"},
    {-126, "ENETRESET"},
    {-125, "EADDRNOTAVAIL"},
    {-123, "EPROTONOSUPPORT"},
    {-122, "EMSGSIZE"},
    {-121, "EDESTADDRREQ"},
    {-120, "EALREADY"},
    {-112, "EADDRINUSE"},
    {-88, "ENOSYS"},
    {-22, "EINVAL"},
    {-5, "EIO"},
};
}  // namespace

void raise_zephyr_error(int err) {
    if (err == 0) return;
    const char *name = nullptr;
    for (const named_error &e : named_errors) {
        if (e.code == err) name = e.name;
    }
    if (name != nullptr) {
        printk("%s\n", name);
    } else {
        printk("Zephyr error %d\n", err);
    }
    hv_raise_OSError(-err);
}
