/*
 * Joins the parts with underscores; the atomic post-increment gives concurrent callers different
 * numbers.
 */
#include "calcor/idgenerator.h"

namespace se {

std::string IdGenerator::genId(int kind, const std::string& name, const std::string& code)
{
    const std::string n = std::to_string(m_nNext++);
    return (kind ? std::to_string(kind) + "_" : std::string()) + name + "_" + code + "_" + n;
}

} // namespace se
