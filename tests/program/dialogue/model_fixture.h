#pragma once
// The dialogue tests that reach a model: the dialogue fixture with every chat role pointing at one
// model test server, the speech area installed (lines land on the real utterance queue) and the
// dashboard hold raised so that calls pass the AI gate.
#include "tests/program/config/test_models.h"
#include "tests/program/dialogue/dialogue_fixture.h"

#include "program/link/game_state.h"
#include "program/speech/install.h"
#include "program/speech/utterances.h"
#include "tools/model-server/model_server.h"

namespace corvane::dialogue::test {

class ModelDialogueTest : public DialogueTest {
 protected:
  void SetUp() override {
    DialogueTest::SetUp();
    speech::install(program);
    updateConfig([&](Config& c) {
      c.PlayerName = "Jason";
      c.Providers = {corvane::test::chatProvider("local", "Local", server.url("/v1"), "sk-secret-0123456789")};
      Role r = corvane::test::modelRole("local", "chat-model");
      c.Roles = {{"default", r}, {"combat", r}};
    });
  }

  // Lets the decisions role (through the chat decider) answer too.
  void useDecisions() {
    updateConfig([](Config& c) {
      Role r;
      r.Provider = "local";
      r.Models = {{"decide-model", 0}};
      c.Roles["decisions"] = r;
      c.UseDecisions = true;
    });
  }

  // The chat requests of the dialogue prompt (those whose first message is the system message).
  std::vector<tools::Json> dialogueRequests() const {
    std::vector<tools::Json> out;
    for (const auto& r : server.requests()) {
      tools::Json body = r.json();
      if (r.api == "chat" && body.contains("messages") && body["messages"][0]["role"] == "system") out.push_back(body);
    }
    return out;
  }

  // The next line handed to the utterance queue, or null after a generous wait.
  speech::UtterancePtr nextSpokenLine() {
    if (!corvane::test::waitUntil([] { return speech::speechWaiting() > 0; })) return nullptr;
    return speech::takeNextLine(std::chrono::seconds(0), {});
  }

  tools::ModelServer server;
  DashboardHold hold;
};

}  // namespace corvane::dialogue::test
