// Calls into subsystems that are not part of this firmware yet. Each does what its subsystem does
// when no such device or object exists; a subsystem that lands replaces its entries here.
#pragma once
