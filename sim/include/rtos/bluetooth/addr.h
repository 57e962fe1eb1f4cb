// Bluetooth device addresses: six bytes, least significant first, with their kind.
#pragma once

#include <stdint.h>
#include <string.h>

#define BT_ADDR_LE_PUBLIC 0x00
#define BT_ADDR_LE_RANDOM 0x01

typedef struct {
    uint8_t val[6];
} bt_addr_t;

typedef struct {
    uint8_t type;  // BT_ADDR_LE_PUBLIC or BT_ADDR_LE_RANDOM
    bt_addr_t a;
} bt_addr_le_t;

// The "any" address (all zero, public): what an unset identity reads as.
extern const bt_addr_le_t bt_addr_le_any;
#define BT_ADDR_LE_ANY (&bt_addr_le_any)

static inline int bt_addr_le_cmp(const bt_addr_le_t *a, const bt_addr_le_t *b) { return memcmp(a, b, sizeof *a); }

// A static random address has the two top bits of its most significant byte set.
static inline bool bt_addr_is_static(const bt_addr_t *a) { return (a->val[5] & 0xc0) == 0xc0; }
