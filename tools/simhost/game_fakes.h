#pragma once
// The fakes behind the simulated image's callable rows (game_fakes.cpp), found by row name.
namespace corvane::simhost {

// The fake entered through the row of that name, or nullptr for a row that is never called.
const void* fakeForRow(const char* name);
// The fake release method of the titled request's owned object (its method table lies in the image).
const void* fakeRelease();

}  // namespace corvane::simhost
