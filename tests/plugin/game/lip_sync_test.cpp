// Lip sync in a running simulated game with the real plug-in, over the real pipe: JAW tracks move the
// jaw of a synthetic skeleton in the game's memory, checked against a numpy quaternion reference; the
// smoothing, the restore, a game pose taken as the new rest, a skeleton change mid-track, unmatched face
// signatures and a faulting face function.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "program/base/jsonfields.h"
#include "tests/plugin/support/linked_game.h"
#include "tests/support/temp_folder.h"
#include "tools/simhost/game_process.h"

namespace corvane::test {
namespace {

using simhost::Bone;
using simhost::Fake;

constexpr std::uint32_t kJawBoneId = 0x67C5ECA;
constexpr int kJaw = 4;

// Below the jaw: 1 and 3 one step, 0 and 2 two steps; the head (5) and the root (6) above it, 7 apart.
// Parents come after their children, as in the game's tables.
simhost::SkeletonSpec face(float tilt = 0.0f) {
  simhost::SkeletonSpec s;
  s.boneIds = {0x1001, 0x1002, 0x1003, 0x1004, kJawBoneId, 0x1006, 0x1007, 0x1008};
  s.parents = {1, 4, 3, 4, 5, 6, -1, -1};
  s.locals.resize(8);
  for (int n = 0; n < 8; ++n) {
    Bone& b = s.locals[static_cast<std::size_t>(n)];
    float half = 0.1f * static_cast<float>(n + 1) + tilt;
    float axis[3] = {0.6f, 0.0f, 0.8f};
    if (n % 2) axis[0] = 0.0f, axis[1] = 1.0f, axis[2] = 0.0f;
    for (int i = 0; i < 3; ++i) b.rotation[i] = axis[i] * std::sin(half);
    b.rotation[3] = std::cos(half);
    b.position[0] = 0.01f * static_cast<float>(n);
    b.position[1] = 0.02f;
    b.position[2] = 0.05f + 0.01f * static_cast<float>(n);
    float scale = n == 5 ? 1.1f : 1.0f;
    b.scale[0] = b.scale[1] = b.scale[2] = scale;
  }
  return s;
}

std::string boneJson(const Bone& b) {
  std::string out = "[";
  const float* f = b.rotation;
  for (int i = 0; i < 12; ++i) out += (i ? "," : "") + std::to_string(f[i]);
  return out + "]";
}

// The expected jaw and chain of a mouth opening s, from numpy: the jaw's local record, the entries below
// the jaw (nearest first) and the model-space records of the jaw and of each of them.
Json numpyReference(const simhost::SkeletonSpec& spec, const std::vector<Bone>& globals, int jaw, const Bone& rest,
                    double s) {
  TempFolder folder{"corvane-numpy"};
  Json input;
  input["parents"] = spec.parents;
  input["jaw"] = jaw;
  input["s"] = s;
  std::string locals = "[", model = "[";
  for (std::size_t n = 0; n < spec.locals.size(); ++n) {
    locals += (n ? "," : "") + boneJson(n == static_cast<std::size_t>(jaw) ? rest : spec.locals[n]);
    model += (n ? "," : "") + boneJson(globals[n]);
  }
  input["locals"] = Json::parse(locals + "]");
  input["globals"] = Json::parse(model + "]");
  writeFile(folder / "input.json", input.dump());
  writeFile(folder / "reference.py", R"(import json, sys
import numpy as np
d = json.load(open(sys.argv[1]))
def mul(a, b):
    ax, ay, az, aw = a; bx, by, bz, bw = b
    return np.array([aw*bx + ax*bw + ay*bz - az*by, aw*by - ax*bz + ay*bw + az*bx,
                     aw*bz + ax*by - ay*bx + az*bw, aw*bw - ax*bx - ay*by - az*bz])
def turn(q, v):
    p = mul(mul(q, np.append(v, 0.0)), np.array([-q[0], -q[1], -q[2], q[3]]))
    return p[:3]
L = [np.array(b, dtype=np.float64) for b in d["locals"]]
G = [np.array(b, dtype=np.float64) for b in d["globals"]]
parents, jaw, s = d["parents"], d["jaw"], d["s"]
def fast_sine(x):
    # the game's sine approximation the turn is made with
    x = (x + np.pi) % (2 * np.pi) - np.pi
    y = abs(x)
    p = (np.pi - y) * y
    return np.sign(x) * 16 * p / (5 * np.pi ** 2 - 4 * p)
a = 0.36 * s
jl = L[jaw].copy()
r = mul(L[jaw][0:4], np.array([fast_sine(a / 2), 0, 0, fast_sine(a / 2 + np.pi / 2)]))
jl[0:4] = r / np.linalg.norm(r)
jl[6] = L[jaw][6] - 0.006 * s
L[jaw] = jl
def steps(n):
    for k in range(1, 13):
        n = parents[n]
        if n < 0: return 0
        if n == jaw: return k
    return 0
linked = [n for k in range(1, 13) for n in range(len(parents)) if n != jaw and steps(n) == k][:24]
for n in [jaw] + linked:
    g, l = G[parents[n]], L[n]
    out = l.copy()
    q = mul(g[0:4], l[0:4]); out[0:4] = q / np.linalg.norm(q)
    out[4:7] = g[4:7] + turn(g[0:4], l[4:7] * g[8:11])
    out[8:11] = g[8:11] * l[8:11]
    G[n] = out
print(json.dumps({"jaw": list(jl), "linked": linked, "globals": {str(n): list(G[n]) for n in [jaw] + linked}}))
)");
  std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  std::string command = python + " " + (folder / "reference.py").string() + " " + (folder / "input.json").string();
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string output;
  char buffer[4096];
  while (pipe) {
    std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe);
    if (n == 0) break;
    output.append(buffer, n);
  }
  EXPECT_TRUE(pipe && ::pclose(pipe) == 0) << output;
  return Json::parse(output, nullptr, false);
}

void expectBone(const Bone& actual, const Json& expected, double tolerance, const std::string& what) {
  const float* f = actual.rotation;
  for (int i = 0; i < 11; ++i) {
    if (i == 7) continue;  // the fourth position float is the game's own
    EXPECT_NEAR(f[i], expected[static_cast<std::size_t>(i)].get<double>(), tolerance) << what << " [" << i << "]";
  }
}

class LipSync : public ::testing::Test {
 protected:
  simhost::GameImage& image() { return process.image(); }
  simhost::Person& speaker() { return game.person(0); }
  Bone jaw() { return *image().localBone(speaker().id, kJaw); }
  // The mouth opening the plug-in last wrote, read back from the jaw's drop.
  double opening(const Bone& rest) { return (rest.position[2] - jaw().position[2]) / 0.006; }
  std::vector<Bone> globals(int count) {
    std::vector<Bone> out;
    for (int n = 0; n < count; ++n) out.push_back(*image().globalBone(speaker().id, n));
    return out;
  }

  simhost::GameProcess process;
  LinkedGame game{simhost::World::standard(), process.environmentBlock()};
};

TEST_F(LipSync, TheJawOpensTurnsAndMovesItsChainThenClosesAndIsRestored) {
  simhost::SkeletonSpec spec = face();
  image().setSkeleton(speaker().id, spec);
  const Bone rest = jaw();
  const std::vector<Bone> before = globals(8);
  game.server.send("JAW\t" + game.id(0) + "\t1000\tf\n");
  ASSERT_TRUE(runFramesUntil(*game.host, [&] { return std::memcmp(&rest, &(const Bone&)jaw(), sizeof rest) != 0; }));
  double s = 0.6;  // the first frame of the track opens by 0.6 of the way
  EXPECT_NEAR(opening(rest), s, 1e-4);
  for (int frame = 1; frame < 4; ++frame) {
    game.host->runFrame();
    s += (1.0 - s) * 0.6;
    EXPECT_NEAR(opening(rest), s, 1e-4) << "frame " << frame;
  }
  Json expected = numpyReference(spec, before, kJaw, rest, s);
  ASSERT_FALSE(expected.is_discarded());
  EXPECT_EQ(expected["linked"], Json::parse("[1,3,0,2]"));
  expectBone(jaw(), expected["jaw"], 2e-4, "jaw");
  for (int n : {kJaw, 1, 3, 0, 2})
    expectBone(*image().globalBone(speaker().id, n), expected["globals"][std::to_string(n)], 2e-4,
               "global " + std::to_string(n));
  EXPECT_EQ(std::memcmp(image().globalBone(speaker().id, 5), &before[5], sizeof(Bone)), 0)
      << "the head is not below the jaw";

  // Ended early: the mouth closes by 0.35 a frame and the jaw is put back once below 0.02.
  game.server.send("JAW\t" + game.id(0) + "\t0\t\n");
  double last = opening(rest);
  EXPECT_TRUE(runFramesUntil(*game.host, [&] {
    if (std::memcmp(&rest, &(const Bone&)jaw(), sizeof rest) == 0) return true;
    double now = opening(rest);
    if (now < last - 1e-6) {
      EXPECT_NEAR(now, last * 0.65, 1e-4);
      EXPECT_GE(now, 0.02 * 0.65);
    }
    last = now;
    return false;
  })) << "the jaw was put back";
  for (int n : {kJaw, 1, 3, 0, 2})
    expectBone(*image().globalBone(speaker().id, n), Json::parse(boneJson(before[static_cast<std::size_t>(n)])), 1e-4,
               "restored global " + std::to_string(n));
  // Restored and inactive: a game pose afterwards stays as the game left it.
  image().localBone(speaker().id, kJaw)->position[2] = 0.5f;
  game.host->runFrames(5);
  EXPECT_EQ(jaw().position[2], 0.5f);
}

TEST_F(LipSync, AGamePoseIsTheNewRestAndASkeletonChangeIsPreparedAgain) {
  image().setSkeleton(speaker().id, face());
  game.send({"JAW\t" + game.id(0) + "\t100\t" + std::string(100, 'f')});
  game.host->runFrames(3);
  // The game poses the jaw between two frames: that pose is the rest from now on.
  Bone posed = face(0.3f).locals[kJaw];
  *image().localBone(speaker().id, kJaw) = posed;
  game.host->runFrame();
  EXPECT_NEAR((posed.position[2] - jaw().position[2]) / 0.006, 1.0, 0.1) << "dropped from the game's pose";
  EXPECT_GT(std::fabs(jaw().rotation[0] - posed.rotation[0]), 1e-3) << "turned from the game's pose";

  // A new skeleton mid-track: the jaw of the new one moves, the old is left.
  simhost::SkeletonSpec other = face(0.2f);
  std::swap(other.boneIds[kJaw], other.boneIds[3]);  // the jaw is entry 3 now (below entry 4)
  std::uintptr_t before = reinterpret_cast<std::uintptr_t>(image().localBone(speaker().id, kJaw));
  image().setSkeleton(speaker().id, other);
  Bone fresh = *image().localBone(speaker().id, 3);
  game.host->runFrames(2);
  EXPECT_NE(reinterpret_cast<std::uintptr_t>(image().localBone(speaker().id, 3)), before);
  EXPECT_GT((fresh.position[2] - image().localBone(speaker().id, 3)->position[2]) / 0.006, 0.3);
}

TEST_F(LipSync, AFaultingFaceFunctionTurnsLipSyncOffAndIsReportedOnce) {
  image().setSkeleton(speaker().id, face());
  image().setSkeleton(game.person(1).id, face());
  image().makeFault(Fake::Skeleton);
  game.send({"JAW\t" + game.id(0) + "\t100\tfff"});
  game.host->runFrames(3);
  image().makeFault(Fake::Skeleton, false);
  int calls = image().calls(Fake::Skeleton);
  Bone untouched = *image().localBone(game.person(1).id, kJaw);
  game.send({"JAW\t" + game.id(1) + "\t100\tfff", "JAW\t" + game.id(0) + "\t100\tfff"});
  game.host->runFrames(5);
  EXPECT_EQ(image().calls(Fake::Skeleton), calls) << "JAW is ignored after a face fault";
  EXPECT_EQ(std::memcmp(image().localBone(game.person(1).id, kJaw), &untouched, sizeof untouched), 0);
  std::vector<std::string> faults;
  for (const std::string& line : game.server.linesOfType("mmem"))
    if (line.find("face_fault") != std::string::npos) faults.push_back(line);
  EXPECT_EQ(faults, std::vector<std::string>{R"({"t":"mmem","face_fault":true})"});
}

TEST(LipSyncUnmatched, UnmatchedFaceSignaturesLeaveTheJawAlone) {
  simhost::GameProcess process;
  process.image().breakRow(plugin::world::build::kBlipRows[plugin::world::build::kPedGetSkeleton]);
  LinkedGame game{simhost::World::standard(), process.environmentBlock()};
  process.image().setSkeleton(game.person(0).id, face());
  Bone rest = *process.image().localBone(game.person(0).id, kJaw);
  game.send({"JAW\t" + game.id(0) + "\t100\tfff"});
  game.host->runFrames(10);
  EXPECT_EQ(std::memcmp(process.image().localBone(game.person(0).id, kJaw), &rest, sizeof rest), 0);
  EXPECT_EQ(process.image().calls(Fake::Skeleton) + process.image().calls(Fake::BoneIndex), 0);
  ASSERT_FALSE(game.server.linesOfType("mmem").empty());
  EXPECT_EQ(Json::parse(game.server.linesOfType("mmem")[0])["face"], false);
}

}  // namespace
}  // namespace corvane::test
