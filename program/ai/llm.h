#pragma once
// The chat client: every language-model and vision-model request of the program goes through chatMin
// (by role) or chatWith (explicit provider and model). Both speak the OpenAI-compatible chat-completions
// protocol, refuse calls that must not be made, hide the player's name from people who do not know it,
// strip reasoning blocks and record every attempt. No retries and no limit on concurrent calls: each
// call runs in the caller's task, holds no lock across the network, and returns a text or an error.
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/http_client.h"
#include "program/ai/calllog.h"
#include "program/ai/messages.h"
#include "program/config/providers.h"

namespace corvane::ai {

inline constexpr std::size_t kChatBodyLimit = 4u << 20;
inline constexpr std::size_t kModelListLimit = 16u << 20;
inline constexpr std::string_view kOpenAIHost = "api.openai.com";
inline constexpr std::string_view kDeepSeekHost = "api.deepseek.com";
inline constexpr std::string_view kOpenRouterRoot = "https://openrouter.ai/api/v1";
inline constexpr std::string_view kProjectURL = "https://github.com/corvane/corvane";
inline constexpr std::string_view kAppTitle = "Corvane (GTA VI)";

struct ChatParams {
  std::string role;        // recorded, and the name whose rotation counter chatMin used
  std::string provider;    // provider id
  std::string model;       // sent even when empty
  int maxTokens = 0;       // 0 or less: no token limit sent
  int timeoutS = 0;        // 0 or less: 75 s
  double temperature = 0;  // 0 or less: none sent
};

// A reply for the role's settings (the role "default" when the configuration lacks the name), with at
// least minTokens of room when the role sets a smaller limit. who names the speaker or purpose.
// stop ends a call that waits in the gate or for the model at once, with an error (the speaker's turn
// was cut short, or the program stops).
Result<std::string> chatMin(std::string_view role, const std::vector<Msg>& messages, std::string_view who,
                            int minTokens = 0, std::stop_token stop = {});

// A reply from that provider and model; the steps are the gate, the speaker check, the provider and key
// checks, the request, and the record of the call.
Result<std::string> chatWith(const ChatParams& params, const std::vector<Msg>& messages, std::string_view who,
                             std::stop_token stop = {});

// Ends every model call still waiting (in the gate or for the model) with an error, and makes later ones
// fail at once: the program is stopping. Once per program; any thread.
void endModelCalls();
// Reads stopped once endModelCalls was called: every model call ends on it besides its caller's stop
// (see EitherStop), from the gate on.
std::stop_token modelCallsEnded();

// The model ids a provider offers (its "/models" list; the decisions provider lists OpenRouter's).
// Not gated and not recorded.
Result<std::vector<std::string>> listModels(std::string_view providerID, std::stop_token stop = {});

// The URL a chat call to the provider is sent to (the warm-up opens its connection ahead of the call).
std::string chatURL(const Provider& provider);

// The request body and headers of a chat call (exposed for the tests of the wire format).
Json chatBody(const Provider& provider, const ChatParams& params, const std::vector<Msg>& messages, bool promptCaching);
std::vector<platform::HttpHeader> chatHeaders(const Provider& provider, const std::string& key);

// The text with every occurrence of the key replaced by its masked form, for error texts and logs: as
// it is, and for keys of 8 characters or more also in any mix of case, spaced out, or written with JSON,
// percent or HTML escapes (key_forms.cpp).
std::string withoutKey(std::string_view text, std::string_view key);

// Sends a model request and fills the call's latency and status; it ends early when the request's stop
// is signalled or endModelCalls is called. A transport failure is recorded (with the key taken out of its
// message) and returned; an answer is returned for the caller to read, its body already cleaned of the key.
Result<platform::HttpResponse> sendModelRequest(const platform::HttpRequest& request, AICall& call,
                                                std::string_view key);

}  // namespace corvane::ai
