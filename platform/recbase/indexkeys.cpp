#include "recbase/indexkeys.h"

#include <cstdio>

namespace mwservice {
namespace {

// One slot of 4 bytes per position: up to two digits and the zero byte.
struct KeyTable
{
    char keys[kMaxIndexedFields][4] = {};
    KeyTable()
    {
        for (int i = 0; i < kMaxIndexedFields; ++i)
            std::snprintf(keys[i], sizeof keys[i], "%d", i);
    }
};

const KeyTable& keyTable()
{
    static const KeyTable* table = new KeyTable; // never freed: used until the process ends
    return *table;
}

} // namespace

const char* indexKey(int index)
{
    if (index < 0 || index >= kMaxIndexedFields)
        return nullptr;
    return keyTable().keys[index];
}

int indexFromKey(const char* name, size_t length)
{
    if (!name || length == 0 || length > 2)
        return -1;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!digit(name[0]))
        return -1;
    if (length == 1)
        return name[0] - '0';
    if (name[0] == '0' || !digit(name[1]))
        return -1;
    return (name[0] - '0') * 10 + (name[1] - '0');
}

} // namespace mwservice
