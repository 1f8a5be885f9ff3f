#pragma once

// Builders of compressed quote packets for the packet tests, written from the
// layout alone (never through the decoder): a bit writer, a column packer
// and the payload and packet wrappers.

#include <cstdint>
#include <string>
#include <vector>

#include "common/bsondefs.h"

namespace packettest {

/** Appends bits least significant first, as the packed columns keep them. */
class BitWriter
{
public:
    void put(uint64_t value, unsigned bits);
    const std::vector<unsigned char>& bytes() const { return m_bytes; }
    uint64_t bitCount() const { return m_bits; }

private:
    std::vector<unsigned char> m_bytes;
    uint64_t m_bits = 0;
};

/** A column's header fields followed by the stream bytes. */
std::vector<unsigned char> columnBytes(uint32_t firstCount, uint32_t firstWidth, uint32_t secondWidth, uint32_t n,
                                       int32_t base, const std::vector<unsigned char>& stream);

/**
 * Packs `values` as deltas from `base`: a magnitude that fits `firstWidth`
 * bits goes to the first stream, any other to the second (which must hold
 * it). Deltas are taken in 32-bit arithmetic and must stay below 2^31 in
 * magnitude.
 */
std::vector<unsigned char> packColumn(const std::vector<int32_t>& values, int32_t base, uint32_t firstWidth,
                                      uint32_t secondWidth);

/** Appends a column's bytes as binary data. */
void appendColumn(bson::BSONObjBuilder& builder, const std::string& name, const std::vector<unsigned char>& bytes);

/** { "Z": BinData(zlib(payload bytes)) }; `payloadSize` defaults to the whole document. */
bson::BSONObj packetOf(const char* payload, size_t payloadSize);
bson::BSONObj packetOf(const bson::BSONObj& payload);

/** The int32 values of an array element, in order; fails the test on any other element type. */
std::vector<int32_t> intsOf(const bson::BSONElement& array);

} // namespace packettest
