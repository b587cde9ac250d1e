#include "program/base/stored_text.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "program/base/boxed.h"
#include "program/base/jsonstream.h"

namespace corvane {
namespace {

TEST(StoredText, HoldsEveryTextAsGivenThroughCopiesMovesAndReassignment) {
  const std::vector<std::string> texts = {
      "", "a", std::string(15, 'x'), std::string(16, 'y'), std::string("nul\0inside", 10), "caf\xc3\xa9 \xe2\x82\xac",
      std::string(100000, 'z')};
  for (const auto& text : texts) {
    SCOPED_TRACE(text.substr(0, 20));
    StoredText stored(text);
    EXPECT_EQ(stored.view(), text);
    EXPECT_EQ(stored.size(), text.size());
    EXPECT_EQ(stored.empty(), text.empty());
    StoredText copy = stored;
    EXPECT_EQ(copy, stored);
    StoredText moved = std::move(copy);
    EXPECT_EQ(moved.view(), text);
    StoredText assigned("something else first");
    assigned = stored;
    EXPECT_EQ(assigned.view(), text);
    assigned = assigned;  // self-assignment keeps the text
    EXPECT_EQ(assigned.view(), text);
    if (text.size() > 2) {
      // Assigned a part of itself: the new text is copied before the old block goes.
      assigned = assigned.view().substr(1);
      EXPECT_EQ(assigned.view(), text.substr(1));
    }
    EXPECT_EQ(stored.str() + "!", text + "!");
    EXPECT_EQ("[" + stored + "]", "[" + text + "]");
    EXPECT_EQ(fmt::format("<{}>", stored), "<" + text + ">");
  }
}

TEST(SharedName, EqualNamesFromAnyThreadAreOneNameAndComparedAsText) {
  std::vector<const std::string*> seen(8);
  std::vector<std::jthread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, i] {
      SharedName other("someone else " + std::to_string(i));
      SharedName name(std::string("Ana ") + "Ruiz");
      seen[i] = &name.str();
      EXPECT_NE(other, name);
    });
  threads.clear();
  for (const auto* kept : seen) EXPECT_EQ(kept, seen[0]) << "one kept copy of the name";
  SharedName ana("Ana Ruiz");
  EXPECT_EQ(&ana.str(), seen[0]);
  EXPECT_EQ(ana, std::string("Ana Ruiz"));
  EXPECT_EQ(ana, "Ana Ruiz");
  EXPECT_LT(SharedName("Ana"), SharedName("Bob"));
  EXPECT_TRUE(SharedName("").empty());
  EXPECT_EQ(SharedName(), SharedName(""));
  EXPECT_EQ(ana + ": hi", "Ana Ruiz: hi");
}

struct Record {
  SharedName Who;
  StoredText Said;
  std::vector<StoredText> Notes;
  Boxed<std::vector<int>> Extra;
  Boxed<std::string> Kept;
  static constexpr auto jsonFields() {
    return std::tuple{field("who", &Record::Who), field("said", &Record::Said), field("notes", &Record::Notes),
                      field("extra", &Record::Extra, Omit::Empty), field("kept", &Record::Kept)};
  }
};

TEST(StoredText, FieldTablesReadAndWriteItAsAStringTheSameWithOrWithoutATree) {
  Record r;
  r.Who = "Ana \"A\" Ruiz";
  r.Said = "line\nwith \\ escapes \xe2\x82\xac";
  r.Notes = {"one", "", "three"};
  auto streamed = encodeJson(r);
  ASSERT_TRUE(streamed);
  EXPECT_EQ(*streamed, dumpJson(toJson(r)));
  EXPECT_EQ(*streamed,
            R"({"who":"Ana \"A\" Ruiz","said":"line\nwith \\ escapes )" "\xe2\x82\xac" R"(","notes":["one","","three"],"kept":null})");
  r.Extra = std::vector<int>{1, 2};
  r.Kept = std::string("k");
  streamed = encodeJson(r);
  EXPECT_EQ(*streamed, dumpJson(toJson(r)));
  EXPECT_NE(streamed->find(R"("extra":[1,2])"), std::string::npos);

  struct Case {
    std::string text;
    std::string who, said, error;
    bool extra, kept;
  };
  const Case cases[] = {
      {*streamed, "Ana \"A\" Ruiz", "line\nwith \\ escapes \xe2\x82\xac", "", true, true},
      {R"({"who":null,"said":null,"extra":null,"kept":null})", "before", "before said", "", false, false},
      {R"({"who":"Bo","said":7,"extra":[3]})", "Bo", "before said", "said", true, true},
      {R"({"who":["x"],"said":"s"})", "before", "s", "who", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto fresh = [] {
      Record b;
      b.Who = "before";
      b.Said = "before said";
      b.Extra = std::vector<int>{9};
      b.Kept = std::string("before kept");
      return b;
    };
    Record viaStream = fresh();
    auto decoded = decodeJson(c.text, viaStream);
    Record viaTree = fresh();
    auto tree = parseJsonText(c.text);
    ASSERT_TRUE(tree);
    auto treeDecoded = decodeInto(*tree, viaTree);
    for (const Record* got : {&viaStream, &viaTree}) {
      EXPECT_EQ(got->Who, c.who);
      EXPECT_EQ(got->Said, c.said);
      EXPECT_EQ(got->Extra.has_value(), c.extra);
      EXPECT_EQ(got->Kept.has_value(), c.kept);
    }
    EXPECT_EQ(decoded.has_value(), c.error.empty());
    EXPECT_EQ(treeDecoded.has_value(), c.error.empty());
    if (!c.error.empty()) {
      EXPECT_NE(decoded.error().message.find(c.error), std::string::npos) << decoded.error().message;
      EXPECT_EQ(decoded.error().message, treeDecoded.error().message);
    }
  }
}

TEST(Boxed, CopiesItsValueAndBehavesAsAnOptional) {
  Boxed<std::string> a;
  EXPECT_FALSE(a);
  EXPECT_EQ(a, std::nullopt);
  EXPECT_EQ(a.value_or("none"), "none");
  EXPECT_THROW((void)a.value(), std::bad_optional_access);
  a.emplace("first");
  Boxed<std::string> b = a;
  *b += " changed";
  EXPECT_EQ(*a, "first") << "a copy is a value of its own";
  EXPECT_EQ(*b, "first changed");
  a = b;
  EXPECT_EQ(*a, "first changed");
  b = std::nullopt;
  EXPECT_FALSE(b.has_value());
  EXPECT_EQ(*a, "first changed");
  std::optional<std::string> plain = a;
  EXPECT_EQ(plain, std::optional<std::string>("first changed"));
  Boxed<std::string> moved = std::move(a);
  EXPECT_EQ(moved->size(), 13u);
  moved.reset();
  EXPECT_FALSE(moved);
}

}  // namespace
}  // namespace corvane
