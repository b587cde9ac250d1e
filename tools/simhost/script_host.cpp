/*
 * Runs scripts in Lua 5.1 states against a recording substitute for the game, so what they ask for
 * can be read back as event lines and draw calls. load() gives a script its own state, install()
 * fills it with C functions bound to the host and that script, and running the top level stores
 * callback references in Script. tick() and hudFrame() call those references; the C functions
 * append to events_ and draws_ or return answers prepared through pick() and options(). Item ids,
 * fonts, sounds and the page flag live in the host, so loaded scripts share them.
 */
#include "tools/simhost/script_host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "platform/embedded.h"

namespace corvane::simhost {

// Owns one Lua state and the registry references of its callbacks, LUA_NOREF meaning not
// registered. It is held by unique_ptr so its address stays put when scripts_ grows, which matters
// because the closures in the state keep a raw pointer to it.
struct ScriptHost::Script {
  std::string stem;
  lua_State* state = nullptr;
  int tick = LUA_NOREF, hud = LUA_NOREF, unload = LUA_NOREF;
  ~Script() {
    if (state) lua_close(state);
  }
};

namespace {

constexpr float kDegreesPerRadian = 57.29578f;

std::string jsonEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      // Six characters plus the terminator need seven bytes.
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned char>(c));
      out += code;
    } else {
      out += c;
    }
  }
  return out;
}

// Turns a Lua value into text for event lines. Nil or a missing argument gives an empty string,
// and tables, functions and other values without a string form give "?". Booleans need their own
// branch because lua_tolstring returns null for them. The length is passed on so embedded zero
// bytes survive.
std::string str(lua_State* L, int index) {
  if (lua_isnoneornil(L, index)) return "";
  if (lua_isboolean(L, index)) return lua_toboolean(L, index) ? "true" : "false";
  std::size_t n = 0;
  // Converts a number in place on the stack, so callers that read table fields work on a pushed
  // copy and leave the table itself unchanged.
  const char* s = lua_tolstring(L, index, &n);
  return s ? std::string(s, n) : std::string("?");
}

// Six significant digits without trailing zeros, so 2.0 becomes "2" and 1234.5678 becomes
// "1234.57".
std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// The choices table as "a,b,c".
std::string choices(lua_State* L, int index) {
  std::string out;
  // Anything but a table, a missing argument included, counts as no choices.
  if (!lua_istable(L, index)) return out;
  int n = static_cast<int>(lua_objlen(L, index));
  for (int i = 1; i <= n; ++i) {
    lua_rawgeti(L, index, i);
    if (i > 1) out += ',';
    out += str(L, -1);
    lua_pop(L, 1);
  }
  return out;
}

}  // namespace

// The stand-in's functions: each a C closure whose first upvalue is the host and second its script.
struct ScriptHostCalls {
  // Works only inside a closure made by table() or push(), since the pseudo-index refers to the
  // upvalues of the C function now running.
  static ScriptHost& host(lua_State* L) { return *static_cast<ScriptHost*>(lua_touserdata(L, lua_upvalueindex(1))); }
  static ScriptHost::Script& script(lua_State* L) {
    return *static_cast<ScriptHost::Script*>(lua_touserdata(L, lua_upvalueindex(2)));
  }
  // The innermost pushed font's size, or 0 when nothing is pushed.
  static int fontSize(ScriptHost& h) { return h.fontStack_.empty() ? 0 : h.fontStack_.back(); }

  static int onTick(lua_State* L) {
    luaL_checktype(L, 1, LUA_TFUNCTION);
    // luaL_ref pops the value it stores, so the function is copied to the top first. The reference
    // also keeps the function from being collected. A later registration takes the place of the
    // earlier one; the two functions below work the same way.
    lua_pushvalue(L, 1);
    script(L).tick = luaL_ref(L, LUA_REGISTRYINDEX);
    return 0;
  }
  static int onUnload(lua_State* L) {
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_pushvalue(L, 1);
    script(L).unload = luaL_ref(L, LUA_REGISTRYINDEX);
    return 0;
  }
  static int onHud(lua_State* L) {
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_pushvalue(L, 1);
    script(L).hud = luaL_ref(L, LUA_REGISTRYINDEX);
    return 0;
  }
  static int log(lua_State* L) {
    host(L).events_.push_back("log|" + str(L, 1));
    return 0;
  }
  // Reads four bytes at an address as "u32" or "f32". Both fit a Lua number exactly, since it is a
  // double. An unreadable range or another kind returns no value, which the script sees as nil
  // when it assigns the result.
  static int memoryRead(lua_State* L) {
    auto address = static_cast<std::uintptr_t>(luaL_checknumber(L, 1));
    std::string kind = str(L, 2);
    const void* at = reinterpret_cast<const void*>(address);
    // Must come before the copy, because touching an unmapped address would fault the whole
    // process rather than raise a Lua error.
    if (!platform::isReadableRange(at, 4)) return 0;
    if (kind == "u32") {
      std::uint32_t v;
      // Copying instead of dereferencing a cast pointer allows an address that is not aligned to
      // four bytes.
      std::memcpy(&v, at, 4);
      lua_pushnumber(L, v);
    } else if (kind == "f32") {
      float v;
      std::memcpy(&v, at, 4);
      lua_pushnumber(L, v);
    } else {
      return 0;
    }
    return 1;
  }
  // Reads up to the given number of bytes, stopping at a zero byte. If none is found the full
  // length is returned, so a buffer filled to the brim needs no terminator.
  static int memoryReadString(lua_State* L) {
    auto address = static_cast<std::uintptr_t>(luaL_checknumber(L, 1));
    auto most = static_cast<std::size_t>(luaL_checknumber(L, 2));
    const char* at = reinterpret_cast<const char*>(address);
    // A zero length is answered before the range check, so the address is not examined at all.
    if (most == 0) {
      lua_pushstring(L, "");
      return 1;
    }
    // The full length has to be readable, even when the text ends earlier.
    if (!platform::isReadableRange(at, most)) return 0;
    std::size_t n = 0;
    while (n < most && at[n] != '\0') ++n;
    lua_pushlstring(L, at, n);
    return 1;
  }
  // Saves only the key "out"; other keys are ignored without an error. The value is kept as text
  // in saved_, for saved(), and written to the script's file, replacing what was there. A boolean
  // true is therefore stored as the string "true".
  static int storageSet(lua_State* L) {
    ScriptHost& h = host(L);
    ScriptHost::Script& s = script(L);
    std::string key = str(L, 1), value = str(L, 2);
    if (key != "out") return 0;
    h.saved_[s.stem] = value;
    std::filesystem::create_directories(h.folder_ / ".data");
    std::ofstream(h.folder_ / ".data" / (s.stem + ".json"), std::ios::binary | std::ios::trunc)
        << "{\"out\": \"" << jsonEscaped(value) << "\"}";
    return 0;
  }
  static int nativeAvailable(lua_State* L) {
    lua_pushboolean(L, 1);
    return 1;
  }
  // Leaves a new table with x, y and z on the stack and returns the result count, so callers can
  // return it directly.
  static int pushVector(lua_State* L, const Position& p) {
    lua_createtable(L, 0, 3);
    lua_pushnumber(L, p.x);
    lua_setfield(L, -2, "x");
    lua_pushnumber(L, p.y);
    lua_setfield(L, -2, "y");
    lua_pushnumber(L, p.z);
    lua_setfield(L, -2, "z");
    return 1;
  }
  // Knows two camera natives by name and raises a Lua error for other names, so a script that asks
  // for something else fails visibly.
  static int nativeCall(lua_State* L) {
    ScriptHost& h = host(L);
    std::string name = str(L, 1);
    if (name == "CAMERA::GET_FINAL_RENDERED_CAM_COORD") return pushVector(L, h.world_.camera.position);
    if (name == "CAMERA::GET_FINAL_RENDERED_CAM_ROT") {
      const Position& r = h.world_.camera.rotation;
      // The world's rotation is in radians and the script gets degrees: 0.5 becomes about 28.65.
      return pushVector(L, {r.x * kDegreesPerRadian, r.y * kDegreesPerRadian, r.z * kDegreesPerRadian});
    }
    return luaL_error(L, "unknown native %s", name.c_str());
  }

  // The game's UI.
  static int available(lua_State* L) {
    lua_pushboolean(L, host(L).options_.gameUi);
    return 1;
  }
  static int status(lua_State* L) {
    lua_pushstring(L, host(L).options_.gameUi ? "ready" : "no game UI");
    return 1;
  }
  // The shared failure answer, nil plus a reason. Clearing refusal_ here makes a refusal last for
  // one request: the next notice, hud or group goes through if the game UI is on.
  static int refused(lua_State* L) {
    ScriptHost& h = host(L);
    // The reason is copied out before refusal_ is cleared, and a switched-off UI takes precedence
    // over a prepared reason.
    std::string reason = h.options_.gameUi ? h.refusal_ : "no game UI";
    h.refusal_.clear();
    lua_pushnil(L);
    lua_pushstring(L, reason.c_str());
    return 2;
  }
  // Gives the item an id and inserts it after the first word of the event: with id 3,
  // "group|Title|a,b" is recorded as "group 3|Title|a,b". Notices, huds and groups draw from the
  // same counter, so an id identifies one item whichever kind it is.
  static int shown(lua_State* L, const std::string& line) {
    ScriptHost& h = host(L);
    int id = h.nextItem_++;
    std::string head = line.substr(0, line.find('|'));
    h.events_.push_back(head + " " + std::to_string(id) + line.substr(head.size()));
    lua_pushnumber(L, id);
    return 1;
  }
  // The check for refusal comes before shown(), so a refused request uses up no id and leaves no
  // event.
  static int notice(lua_State* L) {
    if (!host(L).options_.gameUi || !host(L).refusal_.empty()) return refused(L);
    return shown(L, "notice|" + str(L, 1) + "|" + str(L, 2) + "|" + str(L, 3) + "|" + str(L, 4) + "|" + str(L, 5) +
                        "|" + choices(L, 6));
  }
  static int hud(lua_State* L) {
    if (!host(L).options_.gameUi || !host(L).refusal_.empty()) return refused(L);
    return shown(L, "hud|" + str(L, 1) + "|" + str(L, 2) + "|" + str(L, 3) + "|" + str(L, 4) + "|" + str(L, 5) + "|" +
                        choices(L, 6));
  }
  static int group(lua_State* L) {
    if (!host(L).options_.gameUi || !host(L).refusal_.empty()) return refused(L);
    // Either a title or some choices is enough. This test follows the refusal check, so an empty
    // group still consumes a prepared refusal.
    if (str(L, 1).empty() && choices(L, 2).empty()) {  // the game makes no group of nothing
      lua_pushnil(L);
      lua_pushstring(L, "empty group");
      return 2;
    }
    return shown(L, "group|" + str(L, 1) + "|" + choices(L, 2));
  }
  // Serves both hud_poll and group_poll, which works because their ids do not overlap. It returns
  // 0 until pick() has set a choice, and reading does not remove the choice, so later polls repeat
  // it.
  static int poll(lua_State* L) {
    ScriptHost& h = host(L);
    auto id = static_cast<int>(luaL_checknumber(L, 1));
    auto it = h.picks_.find(id);
    lua_pushnumber(L, it == h.picks_.end() ? 0 : it->second);
    return 1;
  }
  // Records an action on an existing id, such as "cancel 3". The id is not checked against the
  // items shown.
  static int closing(lua_State* L, const char* what) {
    host(L).events_.push_back(std::string(what) + " " + str(L, 1));
    return 0;
  }
  static int groupClose(lua_State* L) { return closing(L, "group_close"); }
  static int cancel(lua_State* L) { return closing(L, "cancel"); }
  static int pictureLoad(lua_State* L) {
    lua_pushstring(L, ("picture:" + str(L, 1)).c_str());
    return 1;
  }
  static int pictureRelease(lua_State*) { return 0; }
  static int phoneIsOpen(lua_State* L) {
    lua_pushboolean(L, host(L).options_.phoneOpen);
    return 1;
  }

  // HUD drawing.
  static int viewport(lua_State* L) {
    lua_pushnumber(L, host(L).options_.viewportWidth);
    lua_pushnumber(L, host(L).options_.viewportHeight);
    return 2;
  }
  // Takes x, y, width, height and then red, green, blue and alpha. Coordinates are cut to whole
  // numbers toward zero, and a missing or non-numeric argument raises a Lua error before anything
  // is recorded.
  static int drawRect(lua_State* L) {
    DrawCall c;
    c.kind = 'R';
    c.x = static_cast<int>(luaL_checknumber(L, 1));
    c.y = static_cast<int>(luaL_checknumber(L, 2));
    c.w = static_cast<int>(luaL_checknumber(L, 3));
    c.h = static_cast<int>(luaL_checknumber(L, 4));
    c.r = static_cast<float>(luaL_checknumber(L, 5));
    c.g = static_cast<float>(luaL_checknumber(L, 6));
    c.b = static_cast<float>(luaL_checknumber(L, 7));
    c.a = static_cast<float>(luaL_checknumber(L, 8));
    host(L).draws_.push_back(c);
    return 0;
  }
  static int drawText(lua_State* L) {
    DrawCall c;
    c.kind = 'T';
    c.text = str(L, 1);
    c.x = static_cast<int>(luaL_checknumber(L, 2));
    c.y = static_cast<int>(luaL_checknumber(L, 3));
    c.r = static_cast<float>(luaL_checknumber(L, 4));
    c.g = static_cast<float>(luaL_checknumber(L, 5));
    c.b = static_cast<float>(luaL_checknumber(L, 6));
    c.a = static_cast<float>(luaL_checknumber(L, 7));
    // Stored with the call because the font stack may have changed by the time the draws are read.
    c.fontSize = fontSize(host(L));
    host(L).draws_.push_back(c);
    return 0;
  }
  // An estimate, not real metrics: half the font size per byte, and the font size as height.
  // "Ahoy" at size 20 measures 40 by 20. Bytes are counted, so a multi-byte UTF-8 character counts
  // more than once.
  static int measureText(lua_State* L) {
    int size = fontSize(host(L));
    // With no font pushed, measuring uses 16, although drawText records 0 in the same case.
    if (size == 0) size = 16;
    lua_pushnumber(L, static_cast<double>(str(L, 1).size()) * size * 0.5);
    lua_pushnumber(L, size);
    return 2;
  }
  static int loadFont(lua_State* L) {
    auto size = static_cast<int>(luaL_checknumber(L, 2));
    host(L).fonts_.push_back(str(L, 1) + "@" + std::to_string(size));
    // The size itself serves as the font handle, which is why pushFont can put its argument
    // straight on the stack of sizes. Two fonts of one size share a handle.
    lua_pushnumber(L, size);
    return 1;
  }
  static int pushFont(lua_State* L) {
    host(L).fontStack_.push_back(static_cast<int>(luaL_checknumber(L, 1)));
    return 0;
  }
  static int popFont(lua_State* L) {
    // Popping an empty vector is undefined behaviour, so a surplus pop does nothing.
    if (!host(L).fontStack_.empty()) host(L).fontStack_.pop_back();
    return 0;
  }
  static int nothing(lua_State*) { return 0; }

  // World audio.
  static int playAt(lua_State* L) {
    ScriptHost& h = host(L);
    int id = h.nextSound_++;
    h.playing_[id] = true;
    h.events_.push_back("play " + std::to_string(id) + "|" + str(L, 1) + "|" + number(luaL_checknumber(L, 2)) + "," +
                        number(luaL_checknumber(L, 3)) + "," + number(luaL_checknumber(L, 4)) + "|" +
                        number(luaL_checknumber(L, 5)) + "," + number(luaL_checknumber(L, 6)) + "," +
                        number(luaL_checknumber(L, 7)));
    lua_pushnumber(L, id);
    return 1;
  }
  static int listener(lua_State*) { return 0; }
  static int stop(lua_State* L) {
    ScriptHost& h = host(L);
    auto id = static_cast<int>(luaL_checknumber(L, 1));
    h.playing_[id] = false;
    h.events_.push_back("stop " + std::to_string(id));
    return 0;
  }
  static int playing(lua_State* L) {
    ScriptHost& h = host(L);
    auto it = h.playing_.find(static_cast<int>(luaL_checknumber(L, 1)));
    // An id that was not handed out reads as not playing, and the lookup by find() adds no entry
    // for it.
    lua_pushboolean(L, it != h.playing_.end() && it->second);
    return 1;
  }
  static int move(lua_State*) { return 0; }

  // The script library's modules.
  static int kitOpen(lua_State* L) {
    ScriptHost& h = host(L);
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_pushvalue(L, 1);
    // Keeps the page table alive in this state's registry, where changeSetting() looks it up by
    // the same key. Both places must use the same name.
    lua_setfield(L, LUA_REGISTRYINDEX, "corvane_page");
    h.pageOpen_ = true;
    // "page|tab/label=value;..."
    std::string line = "page";
    // The first row follows a bar and later rows a semicolon, across tab borders too.
    char separator = '|';
    lua_getfield(L, 1, "tabs");
    int tabs = static_cast<int>(lua_objlen(L, -1));
    for (int t = 1; t <= tabs; ++t) {
      lua_rawgeti(L, -1, t);
      lua_getfield(L, -1, "name");
      std::string tab = str(L, -1);
      lua_pop(L, 1);
      lua_getfield(L, -1, "rows");
      int rows = static_cast<int>(lua_objlen(L, -1));
      for (int r = 1; r <= rows; ++r) {
        lua_rawgeti(L, -1, r);
        lua_getfield(L, -1, "label");
        // The label now lies on top, so the row is one place further down, at -2.
        lua_getfield(L, -2, "value");
        line += separator + tab + "/" + str(L, -2) + "=" + str(L, -1);
        separator = ';';
        // Drops value, label and row, so that the rows table is back on top for the next
        // lua_rawgeti.
        lua_pop(L, 3);
      }
      // Drops the rows table and the tab, leaving the tabs table on top.
      lua_pop(L, 2);
    }
    lua_pop(L, 1);
    h.events_.push_back(line);
    return 0;
  }
  static int kitClose(lua_State* L) {
    host(L).pageOpen_ = false;
    host(L).events_.push_back("page_close");
    return 0;
  }
  static int kitIsOpen(lua_State* L) {
    lua_pushboolean(L, host(L).pageOpen_);
    return 1;
  }
  static int screenRect(lua_State* L) {
    const ScriptHostOptions& o = host(L).options_;
    lua_pushnumber(L, o.phoneX);
    lua_pushnumber(L, o.phoneY);
    lua_pushnumber(L, o.phoneW);
    lua_pushnumber(L, o.phoneH);
    return 4;
  }
  static int phoneCreate(lua_State* L) {
    lua_newtable(L);
    // Goes through push() because screenRect needs the host upvalue; a bare C function would have
    // none to read.
    push(L, screenRect);
    lua_setfield(L, -2, "screen_rect");
    return 1;
  }
  // Adds a map blip from a table. Missing coordinates or a missing colour count as 0 and missing
  // words as empty text. The colour is written as eight hex digits, so 255 becomes "000000ff".
  static int blip(lua_State* L) {
    ScriptHost& h = host(L);
    luaL_checktype(L, 1, LUA_TTABLE);
    std::string at;
    for (const char* axis : {"x", "y", "z"}) {
      lua_getfield(L, 1, axis);
      // The text is empty only before the first axis, which puts commas between the numbers and
      // none in front.
      at += (at.empty() ? "" : ",") + number(lua_tonumber(L, -1));
      lua_pop(L, 1);
    }
    lua_getfield(L, 1, "colour");
    auto colour = static_cast<std::uint32_t>(lua_tonumber(L, -1));
    lua_getfield(L, 1, "words");
    std::string words = str(L, -1);
    lua_pop(L, 2);
    int id = h.nextBlip_++;
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08x", colour);
    h.events_.push_back("blip " + std::to_string(id) + "|" + at + "|" + hex + "|" + words);
    lua_pushnumber(L, id);
    return 1;
  }
  static int removeBlip(lua_State* L) { return closing(L, "unblip"); }
  static int closeAll(lua_State* L) {
    host(L).events_.push_back("blips_closed");
    return 0;
  }
  // Replaces Lua's own require. Module options are read at the time of the call, so a change
  // through options() affects later requires. A disabled or unknown module raises an error, which
  // a script can catch with pcall. Nothing is cached: repeated calls return new tables that act on
  // the same host state.
  static int require(lua_State* L) {
    ScriptHost& h = host(L);
    std::string name = str(L, 1);
    lua_newtable(L);
    if (name == "ui_kit" && h.options_.uiKit) {
      set(L, "tick", nothing);
      set(L, "open", kitOpen);
      set(L, "close", kitClose);
      set(L, "is_open", kitIsOpen);
      set(L, "register_mod", nothing);
      return 1;
    }
    if (name == "phone_app" && h.options_.phoneApp) {
      set(L, "create", phoneCreate);
      return 1;
    }
    if (name == "game_ui" && h.options_.blipFacade) {
      set(L, "blip", blip);
      set(L, "remove_blip", removeBlip);
      set(L, "update", nothing);
      set(L, "close_all", closeAll);
      return 1;
    }
    return luaL_error(L, "module '%s' not found", name.c_str());
  }

  // A closure over the host and the script of the upvalues in use.
  static void push(lua_State* L, lua_CFunction f) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_pushcclosure(L, f, 2);
  }
  static void set(lua_State* L, const char* name, lua_CFunction f) {
    push(L, f);
    lua_setfield(L, -2, name);
  }
};

namespace {

struct Entry {
  const char* name;
  lua_CFunction function;
};

// Leaves a new table of closures on top of the stack, for the caller to attach to its parent or
// make global.
void table(lua_State* L, ScriptHost* host, void* script, std::initializer_list<Entry> entries) {
  lua_newtable(L);
  for (const Entry& e : entries) {
    lua_pushlightuserdata(L, host);
    lua_pushlightuserdata(L, script);
    lua_pushcclosure(L, e.function, 2);
    lua_setfield(L, -2, e.name);
  }
}

}  // namespace

ScriptHost::ScriptHost(std::filesystem::path folder, World& world, ScriptHostOptions options)
    : folder_(std::move(folder)), world_(world), options_(options) {}

// Unload callbacks run while the states and the host's members still exist; the states close
// afterwards, when scripts_ is destroyed. Errors are dropped, so a failing callback does not keep
// the next script from unloading.
ScriptHost::~ScriptHost() {
  for (auto& s : scripts_) {
    if (s->unload == LUA_NOREF) continue;
    lua_rawgeti(s->state, LUA_REGISTRYINDEX, s->unload);
    lua_pcall(s->state, 0, 0, 0);
  }
}

// Builds the global table from the inside out: a finished subtable sits on top and lua_setfield
// moves it into the table below. It takes the script from scripts_.back(), so load() must have
// added it already.
void ScriptHost::install(lua_State* L) {
  using C = ScriptHostCalls;
  void* script = scripts_.back().get();
  table(L, this, script, {{"on_tick", C::onTick}, {"on_unload", C::onUnload}, {"log", C::log}});
  table(L, this, script, {{"read", C::memoryRead}, {"read_string", C::memoryReadString}});
  lua_setfield(L, -2, "memory");
  table(L, this, script, {{"set", C::storageSet}});
  lua_setfield(L, -2, "storage");
  table(L, this, script, {{"available", C::nativeAvailable}, {"call", C::nativeCall}});
  lua_setfield(L, -2, "native");
  table(L, this, script,
        {{"available", C::available},
         {"status", C::status},
         {"notice", C::notice},
         {"hud", C::hud},
         {"hud_poll", C::poll},
         {"group", C::group},
         {"group_poll", C::poll},
         {"group_close", C::groupClose},
         {"cancel", C::cancel},
         {"picture_load", C::pictureLoad},
         {"picture_release", C::pictureRelease}});
  // The phone table goes into the gameui table, which is still open below it, and only then does
  // gameui go into the outer one.
  table(L, this, script, {{"is_open", C::phoneIsOpen}});
  lua_setfield(L, -2, "phone");
  lua_setfield(L, -2, "gameui");
  table(L, this, script,
        {{"viewport_size", C::viewport},
         {"draw_rect", C::drawRect},
         {"draw_text", C::drawText},
         {"measure_text", C::measureText},
         {"load_font", C::loadFont},
         {"push_font", C::pushFont},
         {"pop_font", C::popFont},
         {"push_clip_rect", C::nothing},
         {"pop_clip_rect", C::nothing},
         {"on_hud", C::onHud}});
  lua_setfield(L, -2, "ui");
  // Decided once, when the script loads. Changing the option later does not add or remove the
  // audio table in an existing state.
  if (options_.audio) {
    table(L, this, script,
          {{"play_at", C::playAt},
           {"listener", C::listener},
           {"stop", C::stop},
           {"playing", C::playing},
           {"move", C::move}});
    lua_setfield(L, -2, "audio");
  }
  lua_setglobal(L, "vise");
  lua_pushlightuserdata(L, this);
  lua_pushlightuserdata(L, script);
  lua_pushcclosure(L, C::require, 2);
  lua_setglobal(L, "require");
}

// Creates the state, installs the functions and runs the top level. A script that fails is removed
// again with its state, so later ticks do not reach it.
bool ScriptHost::load(const std::string& fileName) {
  auto script = std::make_unique<Script>();
  script->stem = std::filesystem::path(fileName).stem().string();
  script->state = luaL_newstate();
  luaL_openlibs(script->state);
  scripts_.push_back(std::move(script));
  lua_State* L = scripts_.back()->state;
  // Comes after luaL_openlibs, which would otherwise put the standard require back over the one
  // set here.
  install(L);
  std::string path = (folder_ / fileName).string();
  if (luaL_loadfile(L, path.c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
    // The message lives in the Lua state, so it is copied before pop_back() closes that state.
    error_ = str(L, -1);
    scripts_.pop_back();
    return false;
  }
  return true;
}

// Calls the script's tick function with the delta in seconds, so 16 ms arrives as 0.016. A Lua
// error becomes an "error|" event and the callback stays registered for the next tick.
void ScriptHost::callTick(Script& s, std::uint64_t ms) {
  if (s.tick == LUA_NOREF) return;
  lua_rawgeti(s.state, LUA_REGISTRYINDEX, s.tick);
  lua_pushnumber(s.state, static_cast<double>(ms) / 1000.0);
  if (lua_pcall(s.state, 1, 0, 0) != 0) {
    events_.push_back("error|" + str(s.state, -1));
    lua_pop(s.state, 1);
  }
}

void ScriptHost::tick(std::uint64_t ms) {
  for (auto& s : scripts_) callTick(*s, ms);
}

void ScriptHost::hudFrame() {
  // Cleared once before the loop, so draws_ holds one frame with the scripts' calls in load order.
  draws_.clear();
  for (auto& s : scripts_) {
    if (s->hud == LUA_NOREF) continue;
    lua_rawgeti(s->state, LUA_REGISTRYINDEX, s->hud);
    if (lua_pcall(s->state, 0, 0, 0) != 0) {
      events_.push_back("error|" + str(s->state, -1));
      lua_pop(s->state, 1);
    }
  }
}

// Counts events that start with the prefix. "blip" also matches "blips_closed", so use "blip "
// with the space to count added blips alone.
std::size_t ScriptHost::count(const std::string& prefix) const {
  std::size_t n = 0;
  for (const auto& e : events_) n += e.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

void ScriptHost::pick(int item, int choice) { picks_[item] = choice; }

// Clears the flag without an event, unlike a script's own stop call, so the two endings can be
// told apart.
void ScriptHost::finishSound(int sound) { playing_[sound] = false; }

std::string ScriptHost::saved(const std::string& stem) const {
  auto it = saved_.find(stem);
  return it == saved_.end() ? std::string() : it->second;
}

// Searches the pages in load order and acts on the first row with this label, whatever its tab.
// Returns true only if the row's on_change ran without an error; an error is recorded as an event.
bool ScriptHost::changeSetting(const std::string& label, const std::string& value) {
  for (auto& s : scripts_) {
    lua_State* L = s->state;
    lua_getfield(L, LUA_REGISTRYINDEX, "corvane_page");
    // A state that has not opened a page has nil here.
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      continue;
    }
    lua_getfield(L, -1, "tabs");
    int tabs = static_cast<int>(lua_objlen(L, -1));
    for (int t = 1; t <= tabs; ++t) {
      lua_rawgeti(L, -1, t);
      lua_getfield(L, -1, "rows");
      int rows = static_cast<int>(lua_objlen(L, -1));
      for (int r = 1; r <= rows; ++r) {
        lua_rawgeti(L, -1, r);
        lua_getfield(L, -1, "label");
        bool match = str(L, -1) == label;
        lua_pop(L, 1);
        if (match) {
          lua_getfield(L, -1, "kind");
          std::string kind = str(L, -1);
          lua_pop(L, 1);
          lua_getfield(L, -1, "on_change");
          // A toggle gets a boolean, true just for "1". Other kinds get a number, and text that
          // does not start with one becomes 0.
          if (kind == "toggle") lua_pushboolean(L, value == "1");
          else lua_pushnumber(L, std::strtod(value.c_str(), nullptr));
          bool ok = lua_pcall(L, 1, 0, 0) == 0;
          if (!ok) {
            events_.push_back("error|" + str(L, -1));
            lua_pop(L, 1);
          }
          // Clears the page, tabs, rows and row still on the stack in one go, whichever depth the
          // match was found at.
          lua_settop(L, 0);
          return ok;
        }
        lua_pop(L, 1);
      }
      lua_pop(L, 2);
    }
    lua_settop(L, 0);
  }
  return false;
}

}  // namespace corvane::simhost
