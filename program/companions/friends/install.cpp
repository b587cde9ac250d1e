/*
 * Calls friendPoints() for its effect alone and drops what it returns.
 */
#include "program/companions/friends/install.h"

#include "program/companions/friends/friends.h"

namespace corvane::companions {

void installFriends() {
  (void)friendPoints();
}

}  // namespace corvane::companions
