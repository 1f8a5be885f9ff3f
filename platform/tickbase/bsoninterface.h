#pragma once

#include "common/bsondefs.h"

namespace quoter {

/**
 * A record with a BSON form. `appendElements` adds the record's fields to a
 * builder under their member names; `bsonValueFromObj` reads them back:
 * absent keys and keys of another type leave the member as it was, and the
 * result tells whether every key that was present could be read.
 */
class BsonInterface
{
public:
    virtual ~BsonInterface() = default;
    virtual void appendElements(bson::BSONObjBuilder& builder) const = 0;
    virtual bool bsonValueFromObj(const bson::BSONObj& obj) = 0;
};

} // namespace quoter
