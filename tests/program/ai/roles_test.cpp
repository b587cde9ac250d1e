/*
 * Checks how a role ends up with a model and a key: pasted keys are cleaned, a model is picked by
 * rotation or by a hash of the speaker, and a key may be borrowed from another provider on the
 * same host. Rotation counters are kept per role name and outlive a single call, so the tests use
 * a different name wherever they need to start at the first model. Tests that read the
 * configuration load it from a temporary folder first.
 */
#include "program/config/config.h"
#include "program/ai/roles.h"

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

namespace corvane::ai {
namespace {

Role threeModels() {
  Role r;
  r.Provider = "openrouter";
  r.Models = {{"m1", 0.1}, {"m2", 0.2}, {"m3", 0.3}};
  return r;
}

Provider provider(std::string id, std::string base, std::string key = {}, std::string keyFrom = {},
                  bool needKey = false) {
  Provider p;
  p.ID = std::move(id);
  // Copies from the member, because the parameter id was moved from on the line before.
  p.Name = p.ID;
  p.BaseURL = std::move(base);
  p.APIKey = std::move(key);
  p.KeyFrom = std::move(keyFrom);
  p.NeedKey = needKey;
  return p;
}

Role role(std::string provider, std::vector<ModelParam> models) {
  Role r;
  r.Provider = std::move(provider);
  r.Models = std::move(models);
  return r;
}

// Cleaning has to work through layers: in "Bearer 'sk-abc'" wrapped in double quotes, the outer
// quotes hide the prefix and the prefix hides the inner quotes. White space goes everywhere, not
// just at the ends, including zero-width and non-breaking characters.
TEST(CleanKey, Table) {
  struct Case {
    const char* pasted;
    const char* clean;
  } cases[] = {
      {"sk-abc\n", "sk-abc"},
      {"\"sk-abc\"", "sk-abc"},
      {"'sk-abc'", "sk-abc"},
      {"sk-\u200babc", "sk-abc"},
      {"\ufeffsk-abc\u00a0", "sk-abc"},
      {"Bearer sk-abc", "sk-abc"},
      {"bearer sk-abc", "sk-abc"},
      {"Authorization: Bearer sk-abc", "sk-abc"},
      {"\"Bearer 'sk-abc'\"", "sk-abc"},
      {" s k - a b c ", "sk-abc"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanKey(c.pasted), c.clean) << c.pasted;
}

// These are the standard 32-bit FNV-1a values; empty input gives the offset basis. The speaker's
// model is derived from this hash, so a different result would move speakers to other models.
TEST(Fnv1a, KnownValues) {
  EXPECT_EQ(fnv1a(""), 2166136261u);
  EXPECT_EQ(fnv1a("a"), 0xe40c292cu);
  EXPECT_EQ(fnv1a("foobar"), 0xbf9cf968u);
}

TEST(NextModel, RotatesPerRoleName) {
  Role r = threeModels();
  std::vector<std::string> seen;
  for (int i = 0; i < 7; ++i) seen.push_back(nextModel("rotation-test", r).name);
  EXPECT_EQ(seen, (std::vector<std::string>{"m1", "m2", "m3", "m1", "m2", "m3", "m1"}));
  // Another name starts its own rotation and leaves the first one alone: after seven calls that
  // one continues at index 7 % 3 = 1, which is m2.
  EXPECT_EQ(nextModel("rotation-test-other", r).name, "m1");
  auto next = nextModel("rotation-test", r);
  EXPECT_EQ(next.name, "m2");
  EXPECT_DOUBLE_EQ(next.temperature, 0.2);
  // A role without models yields an empty name, so the rotation must not take a remainder by zero.
  EXPECT_EQ(nextModel("rotation-test", Role{}).name, "");
}

TEST(ModelFor, SpeakerKeepsOneModel) {
  test::TempFolder dir;
  loadConfig(dir.path());
  ASSERT_TRUE(C()->ModelPerSpeaker);
  Role r = threeModels();
  // The name is trimmed and lowercased before hashing, so all three spellings land on the same
  // index.
  const std::string want = r.Models[fnv1a("lucia") % 3].Name;
  for (const char* who : {"Lucia", "  LUCIA ", "lucia"}) EXPECT_EQ(modelFor("speaker-test", who, r).name, want) << who;

  Role one;
  one.Models = {{"only", 0.4}};
  EXPECT_EQ(modelFor("speaker-test-one", "Lucia", one).name, "only");
  // An empty speaker rotates.
  EXPECT_EQ(modelFor("speaker-test-empty", "", r).name, "m1");
  EXPECT_EQ(modelFor("speaker-test-empty", "", r).name, "m2");

  // With the setting off, a named speaker rotates just like an empty one.
  updateConfig([](Config& c) { c.ModelPerSpeaker = false; });
  EXPECT_EQ(modelFor("speaker-test-off", "Lucia", r).name, "m1");
  EXPECT_EQ(modelFor("speaker-test-off", "Lucia", r).name, "m2");
}

// The result is a comparison key: lowercase host plus port, with the port filled in from the
// scheme when absent, and user info and path dropped. Text that is no URL gives an empty string.
TEST(HostOf, Table) {
  struct Case {
    const char* url;
    const char* host;
  } cases[] = {
      {"https://OpenRouter.ai/api/v1", "openrouter.ai:443"},
      {"http://localhost:5000/alpha", "localhost:5000"},
      {"http://127.0.0.1/x", "127.0.0.1:80"},
      {"https://user:pw@h.example:8443", "h.example:8443"},
      {"http://[::1]:11434/api", "[::1]:11434"},
      {"not a url", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(hostOf(c.url), c.host) << c.url;
}

// A key is lent only when both base URLs have the same host and port; paths may differ. The
// provider's own key wins over a borrowed one. Lending goes one step: "two-steps" names
// "same-host", which has no key of its own, and so gets nothing.
TEST(ProviderKey, BorrowsOnlyForTheLendersHost) {
  test::TempFolder dir;
  loadConfig(dir.path());
  updateConfig([](Config& c) {
    c.Providers = {
        provider("lender", "https://api.lender.example/v1", " sk-lend\n"),
        provider("same-host", "https://api.lender.example/alpha", "", "lender"),
        provider("own-key", "https://api.lender.example/alpha", "sk-own", "lender"),
        provider("other-host", "http://localhost:5000/alpha", "", "lender"),
        provider("missing-lender", "https://api.lender.example/v1", "", "nobody"),
        provider("two-steps", "https://api.lender.example/v2", "", "same-host"),
    };
  });
  struct Case {
    const char* id;
    const char* key;
  } cases[] = {{"lender", "sk-lend"}, {"same-host", "sk-lend"}, {"own-key", "sk-own"},
               {"other-host", ""},    {"missing-lender", ""},   {"two-steps", ""}};
  for (const auto& c : cases) EXPECT_EQ(providerKey(*providerByID(c.id)), c.key) << c.id;
}

// Each role that fails lacks one thing: "default" a required key, "memory" a model, "vision" a
// configured provider. "meta" passes without a key because its provider does not ask for one.
TEST(RoleUsable, NeedsModelsProviderAndKey) {
  test::TempFolder dir;
  loadConfig(dir.path());
  updateConfig([](Config& c) {
    c.Providers = {provider("keyed", "http://a", "", "", true), provider("keyless", "http://b"),
                   provider("has-key", "http://c", "k", "", true)};
    c.Roles["default"] = role("keyed", {{"m", 0}});
    c.Roles["meta"] = role("keyless", {{"m", 0}});
    c.Roles["memory"] = role("has-key", {});
    c.Roles["combat"] = role("has-key", {{"m", 0}});
    c.Roles["vision"] = role("gone", {{"m", 0}});
  });
  EXPECT_FALSE(roleUsable("default"));
  EXPECT_TRUE(roleUsable("meta"));
  EXPECT_FALSE(roleUsable("memory"));
  EXPECT_TRUE(roleUsable("combat"));
  EXPECT_FALSE(roleUsable("vision"));
  EXPECT_FALSE(roleUsable("no-such-role"));
}

}  // namespace
}  // namespace corvane::ai
