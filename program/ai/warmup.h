#pragma once
// Opening the model connections ahead of the first reply of a session, so that the reply does not pay the
// connect and TLS handshake on its way to the model.
#include <stop_token>
#include <string>
#include <vector>

namespace corvane::ai {

// The chat URLs of the providers that usable roles call, each once, in the roles' order. Empty while
// the AI is switched off.
std::vector<std::string> modelWarmURLs();

// Opens a connection to each of them (platform::httpWarm), one after the other. A server that can't be
// reached is left for the call itself to report. Ends early on stop or once model calls end. Any task;
// it blocks for up to a few seconds per server, so it runs as background work.
void warmModelConnections(std::stop_token stop);

}  // namespace corvane::ai
