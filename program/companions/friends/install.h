#pragma once

namespace corvane::companions {

// Installs the friends: the points the vehicles fill for them and the steps of the BringFriend action
// (its cool-down, the phone-call pose and fetching a named friend) that the actions ask for. Called from
// the companions' install.
void installFriends();

}  // namespace corvane::companions
