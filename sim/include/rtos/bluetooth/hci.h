// Raw HCI commands to the controller, for vendor commands the host has no call for.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "rtos/kernel.h"

// A command or event buffer: `len` bytes used at `data`, room for `size`.
struct net_buf {
    uint8_t *data;
    uint16_t len;
    uint16_t size;
    uint8_t storage[64];
    bool in_use;
};

// A command buffer from the host's pool, or null when none frees up within `timeout`.
struct net_buf *bt_hci_cmd_alloc(k_timeout_t timeout);
// Appends `len` bytes and answers where they go (the caller fills them).
void *net_buf_add(struct net_buf *buf, size_t len);
uint8_t *net_buf_add_u8(struct net_buf *buf, uint8_t value);
void net_buf_add_le16(struct net_buf *buf, uint16_t value);
void net_buf_unref(struct net_buf *buf);

// Vendor-specific: set the transmit power of an advertising set or a connection. Parameters: handle type
// (u8: 0 advertising, 1 connection), handle (le16), power (i8, dBm). The response: status, handle type,
// handle (le16), the power selected (i8).
#define BT_HCI_OP_VS_WRITE_TX_POWER_LEVEL 0xfc0e
enum { BT_HCI_VS_LL_HANDLE_TYPE_ADV = 0x00, BT_HCI_VS_LL_HANDLE_TYPE_CONN = 0x01 };

// Sends `buf` (its parameters; the buffer is consumed) as command `opcode` and waits for its completion.
// With `rsp` non-null, *rsp gets the response buffer (release it with net_buf_unref). 0; -EIO when the
// controller answers a non-zero status (unknown command, bad parameters); -EAGAIN before bt_enable.
int bt_hci_cmd_send_sync(uint16_t opcode, struct net_buf *buf, struct net_buf **rsp);
