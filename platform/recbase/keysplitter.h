#pragma once

namespace mwservice {

/**
 * The text between the parts of a composite record key (for example the four
 * key texts of a fee record). Key texts are made with it; key hashes are not
 * (each record type states what its hash runs over).
 */
inline constexpr char KEY_SPLITTER[] = "|";

} // namespace mwservice
