#pragma once

// Symbols of the host-facing interface. Everything else in the library is
// hidden (the build sets -fvisibility=hidden), so only what carries this
// macro can be reached from the host program.
#define QV_EXPORT __attribute__((visibility("default")))
