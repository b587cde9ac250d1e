/*
 * Holds StoredText, SharedName and Boxed against the plain strings and optionals they stand in
 * for: through copies and moves, across threads, and through JSON written and read both as a
 * stream and by way of a tree. In the large thread test the texts pass from one group of threads
 * to the next. Each group is joined before anyone else reads its results, so the shared vector
 * needs no lock.
 */
#include "program/base/stored_text.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "program/base/boxed.h"
#include "program/base/jsonstream.h"

namespace corvane {
namespace {

TEST(StoredText, HoldsEveryTextAsGivenThroughCopiesMovesAndReassignment) {
  // The lengths step one at a time across 15 to 16 and 253 to 256, so neighbours stored
  // differently would both be covered. The text with a zero byte is given its length, 10, because
  // the literal alone would end after "nul".
  const std::vector<std::string> texts = {"",
                                          "a",
                                          std::string(15, 'x'),
                                          std::string(16, 'y'),
                                          std::string("nul\0inside", 10),
                                          "caf\xc3\xa9 \xe2\x82\xac",
                                          std::string(253, 'p'),
                                          std::string(254, 'q'),
                                          std::string(255, 'r'),
                                          std::string(256, 's'),
                                          std::string(300, 't'),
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

// A text that says who made it and when, filled to `length` bytes.
std::string textOf(std::size_t maker, std::size_t n, std::size_t length) {
  // The fill letter also depends on maker and number, so bytes from another text would show: maker
  // 1, number 2 and length 8 give "1/2:jjjj", as (7 + 2) % 26 is 9. A length shorter than the
  // prefix cuts it, so length 2 gives "1/".
  std::string text = std::to_string(maker) + "/" + std::to_string(n) + ":";
  text.resize(length, static_cast<char>('a' + (maker * 7 + n) % 26));
  return text.substr(0, length);
}

// The two vectors run in parallel: texts[i] must read as expected[i], so whatever adds to or moves
// from one must do the same to the other. The expected side uses plain strings, which damage to a
// StoredText's block would leave alone.
struct Made {
  std::vector<StoredText> texts;
  std::vector<std::string> expected;
  void add(std::size_t maker, std::size_t n, std::size_t length) {
    expected.push_back(textOf(maker, n, length));
    texts.emplace_back(expected.back());
  }
  void check() const {
    ASSERT_EQ(texts.size(), expected.size());
    for (std::size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(texts[i].view(), expected[i]) << "text " << i;
  }
};

// Blocks come from each thread's own pool and go back to whichever thread releases them; a thread's
// leftovers pass to the others when it ends. Every live text must keep its bytes through all of that.
TEST(StoredText, TextsKeepTheirBytesWhileThreadsMakeReleaseAndEnd) {
  constexpr std::size_t kThreads = 8;
  // Sized before the threads start, so the elements stay where they are and each thread can fill
  // its own without a lock.
  std::vector<Made> made(kThreads);
  {
    // Leaving this scope joins the threads, so the checks after it run when the makers have ended.
    std::vector<std::jthread> makers;
    for (std::size_t t = 0; t < kThreads; ++t)
      makers.emplace_back([&made, t] {
        // 301 texts, one for each length from 0 to 300, and then 1000 of equal length.
        for (std::size_t length = 0; length <= 300; ++length) made[t].add(t, length, length);
        for (std::size_t n = 0; n < 1000; ++n) made[t].add(t, 1000 + n, 40);  // many of one size
      });
  }
  for (const auto& m : made) m.check();
  {
    // Each thread takes over another's texts, releases most of them, reshapes some in place across the
    // pool's size limits, and makes new ones, partly from the slots just released.
    std::vector<std::jthread> others;
    for (std::size_t t = 0; t < kThreads; ++t)
      others.emplace_back([&made, t] {
        // Thread t takes the texts of t + 1, and the last thread those of 0. Each set thus has
        // exactly one new owner, which is never the thread of the same index that made it.
        Made& m = made[(t + 1) % kThreads];
        m.check();
        Made kept;
        for (std::size_t i = 0; i < m.texts.size(); ++i) {
          // By index modulo 3, a text is moved on unchanged, overwritten and then moved on, or
          // left behind for the clear below to release.
          if (i % 3 == 0) {
            kept.texts.push_back(std::move(m.texts[i]));
            kept.expected.push_back(m.expected[i]);
          } else if (i % 3 == 1) {
            // Lengths from 0 to 319, unrelated to the old ones: text 10 grows from 10 bytes to 50,
            // text 70 shrinks from 70 to 30.
            const std::size_t length = (i * 37) % 320;
            kept.expected.push_back(textOf(100 + t, i, length));
            m.texts[i] = kept.expected.back();
            kept.texts.push_back(std::move(m.texts[i]));
          }
        }
        // Released before the new texts are made, so that those can take the freed slots.
        m.texts.clear();
        for (std::size_t n = 0; n < 2000; ++n) kept.add(200 + t, n, n % 64);
        kept.check();
        m = std::move(kept);
      });
  }
  for (const auto& m : made) m.check();
  // Texts made after those threads ended use their leftovers and leave the survivors alone.
  Made late;
  for (std::size_t n = 0; n < 3000; ++n) late.add(999, n, n % 300);
  late.check();
  for (const auto& m : made) m.check();
}

TEST(SharedName, EqualNamesFromAnyThreadAreOneNameAndComparedAsText) {
  std::vector<const std::string*> seen(8);
  std::vector<std::jthread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, i] {
      SharedName other("someone else " + std::to_string(i));
      // Joined at run time, so equal addresses cannot come from threads sharing one string
      // literal.
      SharedName name(std::string("Ana ") + "Ruiz");
      // The address is kept after the name itself has gone. A name made after the threads must
      // give the same one, so the kept copy may not vanish with its last user.
      seen[i] = &name.str();
      EXPECT_NE(other, name);
    });
  // Clearing joins the threads, which has to happen before seen is read.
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
  // An empty extra is left out of the output, while an empty kept is written as null. The first
  // expected text below shows both.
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
  EXPECT_EQ(*streamed, R"({"who":"Ana \"A\" Ruiz","said":"line\nwith \\ escapes )"
                       "\xe2\x82\xac"
                       R"(","notes":["one","","three"],"kept":null})");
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
  // Null leaves who and said as they were but empties the two boxed fields, and a field missing
  // from the text keeps its value. A value of the wrong type fails the decoding and names its
  // field, yet the others are still read: with a bad who, said becomes "s".
  const Case cases[] = {
      {*streamed, "Ana \"A\" Ruiz", "line\nwith \\ escapes \xe2\x82\xac", "", true, true},
      {R"({"who":null,"said":null,"extra":null,"kept":null})", "before", "before said", "", false, false},
      {R"({"who":"Bo","said":7,"extra":[3]})", "Bo", "before said", "said", true, true},
      {R"({"who":["x"],"said":"s"})", "before", "s", "who", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Starts with every field filled, so that a field left alone can be told from one that was
    // cleared.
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
      // Both ways of decoding must also word the error alike.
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
  // Assignment copied the value too, so emptying b leaves a as it was.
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
