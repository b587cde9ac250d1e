#pragma once
// Error texts that reach the feed, the session log or the dashboard never carry an API key: neither
// the key of the provider the role calls nor a key-like query parameter or bearer token in a URL.
#include <string>
#include <string_view>

namespace corvane::dialogue {

// The text with the role provider's key, "key=", "api_key=", "apikey=", "token=" and "access_token="
// query values and bearer tokens masked.
std::string withoutSecrets(std::string_view text, std::string_view role);

}  // namespace corvane::dialogue
