#pragma once

namespace corvane::companions {

// Installs the friends: the points the vehicles fill for them (the steps of the BringFriend action that the
// actions ask for go through the companions' side of the actions' port, for_actions.cpp). Called from the
// companions' install.
void installFriends();

}  // namespace corvane::companions
