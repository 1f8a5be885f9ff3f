#pragma once

#include <log4cxx/logger.h>

#include <boost/format.hpp>

#include <QString>

#include <string>
#include <utility>

#include "common/logcenter.h"
#include "common/loggers.h"

namespace utils {

inline const std::string& logText(const std::string& text) { return text; }
inline std::string logText(const char* text) { return text ? std::string(text) : std::string(); }
inline std::string logText(const QString& text) { return text.toStdString(); }
inline std::string logText(const boost::format& text) { return text.str(); }

/**
 * Fills a boost format pattern ("%1%", "%2%", ...). A pattern with too few or
 * too many arguments never throws: missing places stay empty, extra arguments
 * are ignored.
 */
template <typename... Args>
std::string bfmt(const std::string& pattern, Args&&... args)
{
    boost::format f(pattern);
    f.exceptions(boost::io::no_error_bits);
    (void)std::initializer_list<int>{((void)(f % std::forward<Args>(args)), 0)...};
    return f.str();
}

} // namespace utils

/** The shared logger, as the code base has always called it. */
#define g_MWStdLogger (::utils::mwStdLogger())
#define g_MWFormulaFileLogger (::utils::mwFormulaFileLogger())

/**
 * Writes a line when the log centre has logging on and the logger is enabled
 * for the level; the text is built only then. The text may be a std::string,
 * a C string, a QString (written as UTF-8) or a boost::format.
 */
#define QV_LOG_AT(logger, level, text)                                                           \
    do {                                                                                         \
        const ::log4cxx::LoggerPtr& qvLogger_ = (logger);                                        \
        const ::log4cxx::LevelPtr& qvLevel_ = (level);                                           \
        if (::utils::CLogCenter::isLogEnabled() && qvLogger_ && qvLogger_->isEnabledFor(qvLevel_)) \
            ::utils::CLogCenter::write(qvLogger_, qvLevel_, ::utils::logText(text), LOG4CXX_LOCATION); \
    } while (0)

/** Like QV_LOG_AT, but always straight to the logger with location, never queued. */
#define QV_LOG_DIRECT(logger, level, text)                                                       \
    do {                                                                                         \
        const ::log4cxx::LoggerPtr& qvLogger_ = (logger);                                        \
        const ::log4cxx::LevelPtr& qvLevel_ = (level);                                           \
        if (::utils::CLogCenter::isLogEnabled() && qvLogger_ && qvLogger_->isEnabledFor(qvLevel_)) \
            ::utils::CLogCenter::writeDirect(qvLogger_, qvLevel_, ::utils::logText(text), LOG4CXX_LOCATION); \
    } while (0)

#define QV_TRACE(logger, text) QV_LOG_AT(logger, ::log4cxx::Level::getTrace(), text)
#define QV_DEBUG(logger, text) QV_LOG_AT(logger, ::log4cxx::Level::getDebug(), text)
#define QV_INFO(logger, text) QV_LOG_AT(logger, ::log4cxx::Level::getInfo(), text)
#define QV_WARN(logger, text) QV_LOG_AT(logger, ::log4cxx::Level::getWarn(), text)
#define QV_ERROR(logger, text) QV_LOG_AT(logger, ::log4cxx::Level::getError(), text)
