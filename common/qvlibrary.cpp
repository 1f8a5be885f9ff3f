// The shared library the host loads. Its content is the subsystem archives,
// linked whole; this unit only gives the target a source of its own.
