#pragma once

#include "codehelp/stockdetail.h"
#include "dealrecs/instrumentdetail.h"

#include <QString>

#include <string>

namespace KQ {

/** The instrument key of a record: its ExchangeID followed by its InstrumentID; empty for null. */
QString getDetailQsKey(const mwservice::CInstrumentDetailPtr& detail);
/** The same key as UTF-8 bytes. */
std::string getDetailKey(const mwservice::CInstrumentDetailPtr& detail);
/** The record's market (ExchangeID) and code (InstrumentID); empty for null. */
QString getDetailMarket(const mwservice::CInstrumentDetailPtr& detail);
QString getDetailCode(const mwservice::CInstrumentDetailPtr& detail);

/**
 * The code to show for a record: the code as the exchange writes it
 * (ExchangeInstrumentID) when the record has one, else its InstrumentID;
 * empty for null. Clipboard recognition shows it in its entries.
 */
QString getDetailQsCode(const mwservice::CInstrumentDetailPtr& detail);
/** The record's name (InstrumentName, UTF-8); empty for null. */
QString getDetailQsName(const mwservice::CInstrumentDetailPtr& detail);

/**
 * Fills a flat description from a record: market, code, name, previous
 * close (also the reference price), price step, price limits and
 * multiplier; missing prices (the largest double) become 0.0. False, with
 * `out` unchanged, for a null record.
 */
bool convertStockDetail(const mwservice::CInstrumentDetailPtr& detail, CStockDetail& out);

/**
 * Orders records by (ExchangeID, InstrumentID), bytewise; a null record
 * sorts before every other. A strict weak order for sorts and binary
 * searches of instrument lists.
 */
bool instrumentPtrLessThan(const mwservice::CInstrumentDetailPtr& a, const mwservice::CInstrumentDetailPtr& b);

/**
 * Turns the full-width forms in a UTF-8 text into their half-width
 * counterparts: U+FF01..U+FF5E become ASCII '!'..'~' and the ideographic
 * space U+3000 a blank. Everything else, invalid bytes included, is kept.
 */
std::string ToDBS(const std::string& utf8);

} // namespace KQ
