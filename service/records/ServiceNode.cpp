/*
 * Sorts nodes so that the one with fewer online users comes first.
 */
#include "ServiceNode.h"

namespace records {

bool CompareNodesByOnlineUsers(const ServiceNode& a, const ServiceNode& b)
{
    return a.online_users < b.online_users;
}

} // namespace records
