// The radio medium shared by the simulated boards of one host: a folder of datagram sockets, one per
// board, named by the board's address. A board sends a broadcast PDU (an advertisement) to every other
// socket in the folder and a directed one (a scan request, a connection's packets) to its peer's socket.
//
// Every datagram is one frame: the header below (little-endian, no padding), then `length` payload bytes.
// The test peer (tools/ble_peer.py) writes and reads the same frames; keep the two in step.
//
//   bytes  field
//   4      magic "ORAD"
//   1      version (1)
//   1      kind (radio_kind)
//   1      sender address type (0 public, 1 random)
//   6      sender address, least significant byte first
//   1      target address type
//   6      target address (the peer a directed frame is for; zero in broadcasts)
//   1      transmit power of the sender, dBm (int8)
//   1      flags: the reason of a terminate; bit 0 "the advertisement was connectable" in a scan response
//   2      sender's distance in centimetres (uint16)
//   4      link: the connection's number, chosen by the initiator
//   2      connection interval (1.25 ms units) in a connect request; its supervision timeout (10 ms units)
//          follows as the payload's two bytes
//   1      payload length (0 ... 255; the controller refuses more than a legacy PDU holds)
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

enum class radio_kind : uint8_t {
    // Link-layer PDU types of the advertising channels.
    adv_ind = 0,          // connectable and scannable
    adv_direct_ind = 1,   // connectable, for the target only
    adv_nonconn_ind = 2,  // neither
    scan_req = 3,
    scan_rsp = 4,
    connect_ind = 5,
    adv_scan_ind = 6,  // scannable
    // A connection's packets.
    connect_ack = 0x10,  // the advertiser took the connect request: the connection exists on both sides
    keepalive = 0x11,    // sent every connection interval; its absence ends the link by supervision timeout
    terminate = 0x12,    // ends the link with the reason in `flags`
};

constexpr size_t RADIO_HEADER_BYTES = 31;
constexpr size_t RADIO_MAX_PAYLOAD = 255;

struct radio_frame {
    radio_kind kind;
    uint8_t sender_type;
    uint8_t sender[6];
    uint8_t target_type;
    uint8_t target[6];
    int8_t tx_power;
    uint8_t flags;
    uint16_t distance_cm;
    uint32_t link;
    uint16_t interval;
    uint8_t length;
    uint8_t payload[RADIO_MAX_PAYLOAD];
};

// Frame coding. radio_encode answers the datagram's size; radio_decode answers false for a datagram that
// is not a whole frame of this version (it is then ignored, as a garbled packet on the air).
size_t radio_encode(const radio_frame &frame, uint8_t *out);
bool radio_decode(const uint8_t *data, size_t size, radio_frame *frame);

// Joins the medium in folder `dir` (made when missing) with the socket of `address`. A socket left behind
// by a board that is gone is replaced. 0; -EADDRINUSE when a board with this address is on the medium;
// another negative errno when the socket cannot be made.
int radio_join(const char *dir, const uint8_t address[6]);
// Leaves the medium (removes this board's socket). Safe to call when not joined, also at power-off.
void radio_leave(void);
// The socket to poll for frames; -1 when not joined.
int radio_fd(void);
// Sends a frame to every other board on the medium.
void radio_broadcast(const radio_frame &frame);
// Sends a frame to the board with `address`; false when no such board is on the medium.
bool radio_send_to(const uint8_t address[6], const radio_frame &frame);
// Takes the next frame that has arrived, without waiting: 1 with a frame, 0 when none is waiting; datagrams
// that are not frames are dropped.
int radio_receive(radio_frame *frame);
