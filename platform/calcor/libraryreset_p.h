#pragma once

// The engine's `reset` also puts the stand-ins of the engine library's free
// functions back as at start-up (private to calcor).

namespace se {
namespace detail {

/** Drops the test controls of the parser factory and of the other free functions. */
void resetLibraryFunctions();

} // namespace detail
} // namespace se
