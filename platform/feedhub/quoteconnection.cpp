#include "feedhub/quoteconnection.h"

namespace se {

CQuoteConnection::~CQuoteConnection() = default;

} // namespace se
