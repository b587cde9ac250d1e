#pragma once
// The port of the program's own dashboard and mod API server, for the areas that call mods back: a
// callback that leads to the program itself makes it call itself again at each turn, every turn holding
// a connection and a handler thread until all are taken.
#include <string_view>

namespace corvane {

// Set by the server once it has bound its socket; 0 before. Any thread.
void setOwnServerPort(int port);
int ownServerPort();

// Whether url (http or https) names a loopback host (localhost, 127.x.x.x, [::1]) on the program's own
// port (80 or 443 when it names none). False while the port is not known.
bool callsOwnServer(std::string_view url);

// Why such a callback is refused.
inline constexpr std::string_view kOwnServerCallback =
    "a callback URL must not lead to Corvane's own server: it would call itself";

}  // namespace corvane
