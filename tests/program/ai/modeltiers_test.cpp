// Model tiers: applying a tier to the roles or speech settings, the count and the note when nothing
// changed, and the listing of the table next to the models in use.
#include "program/ai/modeltiers.h"

#include "tests/program/ai/aitools_fixture.h"

namespace corvane::ai {
namespace {

using test::role;

// Each role stands for one case: "default" has two models with different temperatures, "combat"
// has an empty list, "decisions" must stay untouched, "memory" belongs to another provider, and
// "meta" shares b/two with "default". The blank Gemini model is there for the listing's fallback.
class ModelTiers : public test::AIToolsFixture {
 protected:
  void SetUp() override {
    AIToolsFixture::SetUp();
    updateConfig([](Config& c) {
      c.Roles = {{"default", role("openrouter", {{"a/one", 0.9}, {"b/two", 0.4}})},
                 {"combat", role("openrouter", {})},
                 {"decisions", role("openrouter", {{"typesafe/jev-1.13", 0}})},
                 {"memory", role("ollama", {{"llama3.1", 0.6}})},
                 {"meta", role("openrouter", {{"b/two", 0.3}})}};
      c.TTSProvider = "elevenlabs";
      c.GeminiTTSModel = "  ";
    });
  }
};

// A tier replaces a role's whole model list with one model and carries over the temperature of the
// role's first model: "default" had 0.9 and 0.4 and keeps 0.9. The count of 3 is "default",
// "combat" and "meta".
TEST_F(ModelTiers, ApplyingAChatTierChangesEveryRoleOfThatProviderButDecisions) {
  auto applied = applyTier("openrouter", "chat", "high");
  ASSERT_TRUE(applied) << applied.error().message;
  EXPECT_EQ(applied->Changed, 3);
  EXPECT_EQ(applied->Unchanged, "");
  auto c = C();
  EXPECT_EQ(c->Roles.at("default").Models, (std::vector<ModelParam>{{"openai/gpt-6.2-sol", 0.9}}));
  // An empty list has no temperature to carry over, so the role gets 0.8.
  EXPECT_EQ(c->Roles.at("combat").Models, (std::vector<ModelParam>{{"openai/gpt-6.2-sol", 0.8}}));
  EXPECT_EQ(c->Roles.at("meta").Models, (std::vector<ModelParam>{{"openai/gpt-6.2-sol", 0.3}}));
  EXPECT_EQ(c->Roles.at("decisions").Models, (std::vector<ModelParam>{{"typesafe/jev-1.13", 0}}));
  EXPECT_EQ(c->Roles.at("memory").Models, (std::vector<ModelParam>{{"llama3.1", 0.6}}));
  // Saved: a new run reads the tier back.
  EXPECT_NE(::corvane::test::readFile(folder / "config.json").find("openai/gpt-6.2-sol"), std::string::npos);

  // The same tier again: the same count, and a note that nothing changed.
  auto again = applyTier("openrouter", "chat", "high");
  ASSERT_TRUE(again);
  // Changed counts the roles the tier applies to, not those whose value differed. A caller has to
  // read Unchanged to learn that the settings stayed the same.
  EXPECT_EQ(again->Changed, 3);
  EXPECT_EQ(again->Unchanged, "nothing changed: the settings already use this tier");
}

// The budget tier holds a marker in place of a model name. Applying it must resolve the marker for
// each role, so that the marker itself never ends up in a role's model list.
TEST_F(ModelTiers, TheBudgetMarkerGivesEachRoleItsOwnDefaultsBack) {
  ASSERT_TRUE(applyTier("openrouter", "chat", "budget"));
  auto c = C();
  for (const auto& builtin : builtinRoles()) {
    auto it = c->Roles.find(std::string(builtin.Name));
    if (it == c->Roles.end() || builtin.Name == "decisions") continue;
    SCOPED_TRACE(std::string(builtin.Name));
    // Roles of other providers are skipped here; "memory" is checked after the loop to have kept
    // its own model.
    if (it->second.Provider == "openrouter") {
      EXPECT_EQ(it->second.Models, builtin.Default.Models);
    }
  }
  EXPECT_EQ(c->Roles.at("memory").Models, (std::vector<ModelParam>{{"llama3.1", 0.6}}));
  EXPECT_EQ(c->Roles.at("decisions").Models, (std::vector<ModelParam>{{"typesafe/jev-1.13", 0}}));
}

// The cases run in order on one configuration: the second elevenlabs row reports "already use this
// tier" because the row before it stored that tier. A speech tier counts as 1 even when another
// speech provider is active, and a known provider that no role uses is a success with 0, not a
// refusal.
TEST_F(ModelTiers, SpeechTiersAndRefusals) {
  struct Case {
    const char* provider;
    const char* kind;
    const char* tier;
    int changed;  // -1: refused
    const char* unchanged;
  } cases[] = {
      {"openai", "tts", "high", 1, "nothing changed: speech uses another provider than OpenAI"},
      {"elevenlabs", "tts", "high", 1, ""},
      {"elevenlabs", "tts", "high", 1, "nothing changed: the settings already use this tier"},
      {"gemini_tts", "tts", "low", 1, ""},
      {"nvidia", "chat", "low", 0, "nothing changed: no role uses this provider"},
      {"openrouter", "chat", "medium", -1, ""},
      {"openrouter", "tts", "high", -1, ""},
      {"", "", "", -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.provider) + "/" + c.kind + "/" + c.tier);
    auto applied = applyTier(c.provider, c.kind, c.tier);
    if (c.changed < 0) {
      ASSERT_FALSE(applied);
      EXPECT_EQ(applied.error().message, "no such provider / tier");
      continue;
    }
    ASSERT_TRUE(applied) << applied.error().message;
    EXPECT_EQ(applied->Changed, c.changed);
    EXPECT_EQ(applied->Unchanged, c.unchanged);
  }
  // All three speech models are set although elevenlabs is the active provider, so applying a tier
  // does not switch the provider.
  auto config = C();
  EXPECT_EQ(config->TTSModel, "gpt-4o-mini-tts");
  EXPECT_EQ(config->ElevenlabsModel, "eleven_v4_turbo");
  EXPECT_EQ(config->GeminiTTSModel, "gemini-3.8-flash-lite-tts");
}

// Current joins the distinct models of a provider's roles: b/two is used by "default" and "meta"
// but shows once. OpenAI chat is listed with nothing after the colon, since a configured provider
// gets its row even when no role uses it.
TEST_F(ModelTiers, TheListingShowsConfiguredProvidersWithWhatTheyUse) {
  auto views = tierViews(*C());
  std::vector<std::string> rows;
  for (const auto& v : views) rows.push_back(v.Row.Provider + "/" + v.Row.Kind + " " + v.Name + ": " + v.Current);
  // Table order; nvidia and the others without a configured provider are left out; "decisions" is not
  // counted; gemini_tts shows the first Gemini speech model while its setting is blank.
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "openrouter/chat OpenRouter: a/one, b/two",
                      "openai/chat OpenAI: ",
                      "ollama/chat Ollama: llama3.1",
                      "openai/tts OpenAI: gpt-4o-mini-tts",
                      "gemini_tts/tts Gemini speech: gemini-3.8-flash-tts",
                  }));
  Json first = tierViewJson(views.front());
  EXPECT_EQ(first["tiers"].size(), 3u);
  EXPECT_EQ(first["tiers"][0]["model"], std::string(kPerRoleDefaults));
  EXPECT_FALSE(first.contains("note"));
  // Index 2 is the ollama row, so this relies on the order checked above. The note key exists only
  // for rows that have a note.
  EXPECT_EQ(tierViewJson(views[2])["note"],
            "Runs on your PC: pull the model first (ollama pull <name>). Bigger needs more VRAM.");
}

}  // namespace
}  // namespace corvane::ai
