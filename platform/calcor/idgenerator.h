#pragma once

#include "common/singleton.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace se {

/**
 * Request ids of the engine, reached as
 * `utils::CSingletonT<se::IdGenerator>::instance()`. `genId` gives
 * "<name>_<code>_<n>" for a kind of 0 and "<kind>_<name>_<code>_<n>"
 * otherwise, n counting from 1 per process (so ids never repeat within a
 * run). Thread-safe.
 */
class IdGenerator : public utils::CSingletonT<IdGenerator>
{
public:
    std::string genId(int kind, const std::string& name, const std::string& code);

private:
    std::atomic<uint64_t> m_nNext{1};
};

} // namespace se
