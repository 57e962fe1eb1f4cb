#!/usr/bin/env bash
# Fuzzes the control socket's request handler over a wired board (see fuzz_over_core.sh): the handler, the
# wiring file's reader and the device models are instrumented; the RTOS stand-in is linked as it is built.
# Usage: tests/fuzz/run_control_fuzz.sh [seconds]   (default 20)
FUZZ_SANITIZERS=address,undefined FUZZ_INCLUDES=sim/include FUZZ_CORE_LIBS="sim/libondrel_rtos.a lib/tlsf/libondrel_tlsf.a" \
  FUZZ_LIBS=/usr/lib/i386-linux-gnu/libpng16.so exec "$(dirname "$0")/fuzz_over_core.sh" control \
  "sim/host/control_protocol sim/host/control_audio sim/host/picture_png sim/host/wiring_file sim/host/wiring_attach
   sim/host/toml_syntax sim/devices/gpio sim/devices/switches sim/devices/register_chip sim/devices/tmp102
   sim/devices/spi_probe sim/devices/sd_card_slot sim/devices/sd_card sim/devices/dcs_panel sim/devices/ssd1306
   sim/devices/panel_picture sim/devices/board_parts sim/devices/pin_names sim/devices/uart0 sim/devices/i2c_bus
   sim/devices/spi_bus" 1024 "${1:-20}"
