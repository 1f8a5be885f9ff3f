#pragma once

#include <QString>

#include <string>

namespace ZB {

/**
 * Text conversions between the engine's std::string and Qt's QString, and the
 * QString form of instrument keys. All are thread-safe.
 */

/**
 * UTF-8 bytes to QString: the kit's default conversion, used for everything
 * the engine and the data services hand over. Bytes that are not UTF-8 become
 * U+FFFD.
 */
QString sToQs(const std::string& text);

/** UTF-8 bytes to QString; the same conversion as `sToQs`, for call sites that name the encoding. */
QString sUtf8ToQs(const std::string& text);

/**
 * GBK bytes (code page 936) to QString, for the contents of text files.
 * Bytes that do not decode as GBK are taken as UTF-8 instead (see
 * `utils::safeGbk2Utf8`). Paths are UTF-8 on this platform: convert them with
 * `sToQs`.
 */
QString sToQsGBK(const std::string& text);

/** The instrument key of (market, code): the market followed by the code ("SH600000"). */
QString qvStockKey(const QString& market, const QString& code);

/**
 * Splits an instrument key into market and code by the rule of
 * `utils::splitQvStockKey` (the longest known market code first). Returns
 * whether the market is a known market code.
 */
bool splitQvStockKey(const QString& key, QString& market, QString& code);

} // namespace ZB
