#pragma once

namespace mwservice {

/**
 * Registers the ten service record types (type ids 2601 to 2610) with their
 * fields and factories: for each type, in type-id order, a default instance
 * in its descriptor, one field per member in declaration order, and the
 * descriptor and factory in TypeManager. Returns 0.
 *
 * The library does this once while it loads (a static initialiser of this
 * library), so callers never need to; a later call changes nothing and
 * returns 0. Safe to call from any thread: concurrent callers wait for the
 * first one to finish.
 */
int registerClearRecordTypes();

} // namespace mwservice
