#pragma once

#include <cstddef>

/**
 * Multi-pattern search (Aho-Corasick) over bytes.
 *
 * Build an automaton with `ac_automata_init`, add every keyword with
 * `ac_automata_add`, then `ac_automata_finalize` it once; after that
 * `ac_automata_search` finds every keyword in a text in one pass, however
 * many keywords there are. Keywords and texts are plain bytes: no encoding
 * is assumed, nothing is case-folded, a NUL byte is a byte like any other.
 *
 * Matching: every occurrence of every keyword is reported, overlapping and
 * repeated ones included, with no word-boundary test. The callback is
 * called once per text position at which one or more keywords end, with
 * all the keywords that end there: the longest first, then ever shorter
 * suffixes of it that are keywords too.
 *
 * Keywords: the automaton copies the bytes, so the caller's buffers may go
 * once `ac_automata_add` has returned. A keyword whose bytes equal an
 * earlier one's is kept once, under the earlier one's number. The patterns
 * a match hands the callback point into the automaton's own copy and stay
 * valid until `ac_automata_release`.
 *
 * Layout: every state with edges of its own keeps one row of transitions
 * over a set of bytes: either those on which it moves otherwise than the
 * root does, or only those of its own edges, every other byte moving as
 * from its failure target's row (whichever makes all rows smallest); a
 * state without edges moves by its failure target's row. So a step is a
 * few loads (a small table, the row's header, one transition), with no
 * failure walk and no branch, and whether a keyword ends at the new state
 * is a bit of its reference; which keywords end there is kept beside the
 * transition, and looked up only then. Long texts are walked in several
 * interleaved lanes, so that the memory loads of a large automaton
 * overlap; reports still come in text order.
 *
 * Threads: one automaton may be used by one thread at a time (a search
 * advances its state). Distinct automata are independent.
 */

/** One keyword: its bytes, their count and the caller's number for it. */
struct AcPattern
{
    const char* text = nullptr;
    size_t length = 0;
    long number = 0;
};

/** A text to search: its bytes and their count. */
struct AcText
{
    const char* text = nullptr;
    size_t length = 0;
};

/**
 * What the callback gets: the keywords that end at one place of the text
 * (`count` of them at `patterns`) and that place, as the offset just past
 * their last byte, counted from the start of the text searched since the
 * last reset.
 */
struct AcMatch
{
    const AcPattern* patterns = nullptr;
    size_t count = 0;
    size_t position = 0;
};

/** The match callback; its result 0 goes on searching, any other value stops the search. */
typedef int (*AcMatchCallback)(const AcMatch* match, void* param);

enum AcStatus
{
    AC_SUCCESS = 0,
    AC_ZERO_PATTERN = 1,   ///< an empty keyword (or a null one) is refused
    AC_AUTOMATA_CLOSED = 2 ///< the automaton was finalised: no more keywords
};

struct AcAutomata;

/** A new, empty automaton that reports to `callback` (may be null: then nothing is reported). */
AcAutomata* ac_automata_init(AcMatchCallback callback);

/** Adds a keyword (bytes copied); refused when empty or after `ac_automata_finalize`. */
AcStatus ac_automata_add(AcAutomata* automata, const AcPattern* pattern);

/**
 * Builds the search structure from the keywords added; further adds are
 * refused. Calling it again does nothing. Cost: a sort of the keywords and
 * linear work in their total length.
 */
void ac_automata_finalize(AcAutomata* automata);

/**
 * Searches the text, calling the callback with `param` for every place
 * where keywords end. The search goes on from where the previous one ended
 * (a long text may be searched in pieces) until `ac_automata_reset`.
 * Returns 0 when the whole text was searched, 1 when the callback stopped
 * it (the state stays where it stopped), -1 for a null automaton or text or
 * an automaton not finalised (nothing is searched).
 */
int ac_automata_search(AcAutomata* automata, const AcText* text, void* param);

/** Puts the search back at the start: the next search begins a new text at offset 0. */
void ac_automata_reset(AcAutomata* automata);

/** Frees the automaton and its keyword copies; null does nothing. */
void ac_automata_release(AcAutomata* automata);

