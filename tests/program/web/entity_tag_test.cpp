// The changes between two versions of an answer: each case's changes, made into the older version by the
// JSON library's own patch, give the newer one exactly, its order of keys included.
#include "program/web/entity_tag.h"

#include <gtest/gtest.h>

namespace corvane::web {
namespace {

// One pair of versions as JSON text, with the exact patch expected between them; what names the
// case in a failure.
struct ChangesCase {
  const char* what;
  const char* from;
  const char* to;
  const char* changes;
};

// A new key resends its whole object, because a patch's add would put "b" after "c" and lose the
// order. A shrunk list is cut from the end, /l/3 before /l/2, so no removal shifts an index still
// to be used. When every row has changed, the list is replaced whole if that is shorter. In paths
// "/" is written ~1 and "~" is written ~0, and an empty path means the whole document.
const ChangesCase kChangesCases[] = {
    {"nothing changed", R"({"a":1,"b":[1,2]})", R"({"a":1,"b":[1,2]})", "[]"},
    {"one value deep inside", R"({"state":{"world":{"age_ms":10,"x":1}},"n":1})",
     R"({"state":{"world":{"age_ms":2010,"x":1}},"n":1})",
     R"([{"op":"replace","path":"/state/world/age_ms","value":2010}])"},
    {"a key gone", R"({"a":1,"b":2,"c":3})", R"({"a":1,"c":3})", R"([{"op":"remove","path":"/b"}])"},
    {"a key new: the object whole, in the answer's order", R"({"s":{"a":1,"c":3},"t":0})",
     R"({"s":{"a":1,"b":2,"c":3},"t":0})", R"([{"op":"replace","path":"/s","value":{"a":1,"b":2,"c":3}}])"},
    {"a list grown", R"({"l":[{"t":"the first of the rows, long enough to be worth keeping"}]})",
     R"({"l":[{"t":"the first of the rows, long enough to be worth keeping"},{"t":"two"},{"t":"three"}]})",
     R"([{"op":"add","path":"/l/-","value":{"t":"two"}},{"op":"add","path":"/l/-","value":{"t":"three"}}])"},
    {"a list shrunk, from its end",
     R"({"l":[{"t":"the first of the rows, long enough to be worth keeping"},{"t":"the second row, long enough too"},3,4]})",
     R"({"l":[{"t":"the first of the rows, long enough to be worth keeping"},{"t":"the second row, long enough too"}]})",
     R"([{"op":"remove","path":"/l/3"},{"op":"remove","path":"/l/2"}])"},
    {"a row changed in place", R"({"l":[{"id":1,"dist":2.5,"name":"Ann"},{"id":2,"dist":4.0,"name":"Bo"}]})",
     R"({"l":[{"id":1,"dist":2.5,"name":"Ann"},{"id":2,"dist":3.75,"name":"Bo"}]})",
     R"([{"op":"replace","path":"/l/1/dist","value":3.75}])"},
    {"keys with / and ~ escaped", R"({"a/b":{"c~d":1}})", R"({"a/b":{"c~d":2}})",
     R"([{"op":"replace","path":"/a~1b/c~0d","value":2}])"},
    {"every row moved down one: shorter whole", R"({"r":[{"id":3,"t":"c"},{"id":2,"t":"b"},{"id":1,"t":"a"}]})",
     R"({"r":[{"id":4,"t":"d"},{"id":3,"t":"c"},{"id":2,"t":"b"}]})",
     R"([{"op":"replace","path":"/r","value":[{"id":4,"t":"d"},{"id":3,"t":"c"},{"id":2,"t":"b"}]}])"},
    {"a value of another type", R"({"w":{"x":1}})", R"({"w":null})", R"([{"op":"replace","path":"/w","value":null}])"},
    {"the whole answer of another type", R"([1,2])", R"({"a":1})", R"([{"op":"replace","path":"","value":{"a":1}}])"},
};

TEST(JsonChanges, MakeTheOlderVersionIntoTheNewer) {
  for (const auto& c : kChangesCases) {
    SCOPED_TRACE(c.what);
    Json from = Json::parse(c.from), to = Json::parse(c.to);
    Json changes = jsonChanges(from, to);
    // Compared as parsed JSON, so spacing does not matter but the order of the operations does.
    EXPECT_EQ(changes, Json::parse(c.changes));
    // Checks the patch by its effect as well, so an expected text that was itself wrong would not
    // pass.
    EXPECT_EQ(from.patch(changes), to);
  }
}

}  // namespace
}  // namespace corvane::web
