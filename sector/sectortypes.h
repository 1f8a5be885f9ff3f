#pragma once

#include <QString>

#include <string>

#include "codehelp/indexdetail.h"
#include "common/qvexport.h"
#include "dealrecs/instrumentdetail.h"

namespace KQ {

// Sector type numbers, the folders of the member files and the cache codes
// of sector members. Pure functions of their arguments and of the
// application folders (and, for the look-ups, of the instrument list): any
// thread.

/** The lowest and highest sector type numbers; 0 also stands for "no type". */
constexpr int kFirstSectorType = 2;
constexpr int kLastSectorType = 27;

/**
 * The catalogue name of a sector type: 2 "自定义指数板块", 3 "我的", 4
 * "D概念", 5 "T概念", 6 "T行业", 7 "地域", 8 "指数成分股板块", 9 to 17 the
 * industry classifications, 18 "WIND数据库", 20 "中金所指数", 21 "ETF展示",
 * 22 "申万行业可转债", 23 "证监会行业可转债", 24 "系统", 25 to 27 the index
 * industry folders. Empty for 19 and for any number outside the table.
 */
QV_EXPORT QString getSectorTypeName(int type);

/**
 * The type number of a catalogue name (exact comparison): the inverse of
 * `getSectorTypeName`, except that "星空图指数" gives 19 and "系统等权" 24
 * ("系统" gives 0). 0 for any other name.
 */
QV_EXPORT int getSectorNameType(const QString& name);

/**
 * The folder of a type's member files: the external-data folder, "/",
 * "Sector", "/" and the type's name. For a type below 2 or above 27 the
 * result stops after "Sector"; type 19 (a type without a name) gives the
 * "Sector" folder followed by "/".
 */
QV_EXPORT QString getSectorTypePath(int type);

/**
 * The member file of a sector: the type's folder, "/" and the sector name as
 * the file name (no extension). The name must be one plain path component
 * (`KQ::safeFilePath`): for an empty name, ".", "..", a name holding "/",
 * "\" or NUL, or one over 255 bytes the result is empty and one WARN line
 * is logged. Such a sector keeps its members in memory only.
 */
QV_EXPORT QString getSectorCacheFile(const QString& sectorName, int type);

/**
 * The cache code of an instrument: its InstrumentID, "." and its ExchangeID
 * ("600000.SH"); empty for a null record.
 */
QV_EXPORT std::string instrumentDetail2SectorCacheCode(const mwservice::CInstrumentDetailPtr& detail);

/**
 * The instrument of a cache code: split at "."; with two or more pieces the
 * instrument list's record of market = second piece and code = first piece,
 * otherwise the record whose key is the whole text. Null when not found.
 */
QV_EXPORT mwservice::CInstrumentDetailPtr sectorCacheCode2InstrumentDetail(const std::string& code);

/**
 * The instrument key of a cache code (market followed by code: "SH600000"
 * for "600000.SH"); a text without "." comes back unchanged.
 */
QV_EXPORT std::string sectorCacheCode2CodeKey(const std::string& code);

/**
 * Makes a non-null instrument record describe a user index: ExchangeID
 * "CD", InstrumentID the index code, InstrumentName its name. Returns false
 * in every case (callers rely on nothing else); does nothing for a null
 * record or index.
 */
QV_EXPORT bool transDatastruct(mwservice::CInstrumentDetailPtr& instrument, CIndexDetail* index);

/**
 * Whether a futures code looks like an option: false below 10 characters;
 * true when basekit's `isFutureOptionInstrument` accepts it; otherwise false
 * when it holds "&" or "(", else whether it holds "C" or "P".
 */
QV_EXPORT bool isTryFutureOptionInstrument(const std::string& code);

/**
 * The SW classification level of an industry name: 1, 2 or 3 when it begins
 * with "SW1", "SW2" or "SW3" (case-sensitive); -1 otherwise, also for a
 * text shorter than three characters.
 */
QV_EXPORT int swIndustryLevel(const std::string& name);

/**
 * A member-cache code with its exchange part in the maker's short market
 * code: the text after the last "." goes through `getMarketInKwpl` unless it
 * is a stock market ("SH", "SZ", "BJ"); a code without "." comes back
 * unchanged ("rb2410.SHFE" gives "rb2410.SF").
 */
QV_EXPORT std::string stockTraderName2MarketName(const std::string& code);

} // namespace KQ
