#pragma once

// The engine's enumerations. Values other than the named ones are valid
// where the engine passes them through (a proxy kind is any number 0..20).

namespace se {

/**
 * Kind of a server connection of the engine. Kinds 0..10 are quote
 * connections, 11..20 trading connections (`se::isTradeProxyType`).
 */
enum EProxyType
{
    EProxyType_Quote = 0,        // the main quote server
    EProxyType_QuoteBackup = 1,
    EProxyType_ForeignQuote = 2, // foreign futures quotes
    EProxyType_Trade = 11,       // stock trading
    EProxyType_Ctp = 12,         // futures trading (the CTP route)
    EProxyType_StockOption = 14, // stock options trading
    EProxyType_Hgt = 17,         // Shanghai connect
    EProxyType_Sgt = 18,         // Shenzhen connect
    EProxyType_Max = 20,
};

/**
 * Language of a formula. 32-bit with a fixed type: stored settings and
 * engine records may carry any number here.
 */
enum EFormulaLanguage : int
{
    EFormulaLanguage_None = -1,   // a catalog node that holds no single formula
    EFormulaLanguage_Formula = 0, // the formula language (a VBA-style script)
    EFormulaLanguage_Python = 1,
};

/** Outcome of saving, renaming or deleting a formula (any int may come back: fixed 32-bit type). */
enum EFileOperationResult : int
{
    EFileOperationResult_Success = 0,
    EFileOperationResult_Failed = 1,
    EFileOperationResult_Exists = 2,
    EFileOperationResult_NotFound = 3,
    EFileOperationResult_CompileError = 4,
};

/** What a custom-sector change asks of the engine. */
enum SectorOP
{
    SectorOP_Position = 0, // a position sector, replaced whole
    SectorOP_Custom = 1,   // any other custom sector
};

/** How a formula runs. */
enum ERunMode
{
    ERunMode_Normal = 0,
    ERunMode_Trade = 1,
    ERunMode_BackTest = 2,
};

} // namespace se
