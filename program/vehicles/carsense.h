#pragma once
// A short memory of who got out of which car where, so that the vehicle events can tell a driver who
// took someone else's car from one who got out of its own, and what a stranger does after getting out of
// the player's car.
#include <cstddef>
#include <stop_token>
#include <string>

namespace corvane::vehicles {

// Someone ("player" or an entity id) got out of a car of that model at (x, y), pulled out or not. Drops
// the exits 30 s old or older first. Any task.
void csNoteExit(const std::string& who, const std::string& modelKey, bool pulledOut, double x, double y);
// Someone got in at the wheel of a car of that model at (x, y): whoever else got out of one of that
// model less than 20 s ago and under 12 m away (the oldest such exit), with the driver flagged as having
// taken the car; empty, and the flag cleared, when nobody did. Any task.
std::string csEnteredDriver(const std::string& who, const std::string& modelKey, double x, double y);
// Whether the driver who got out owns the car as far as anyone can tell (not flagged); clears the flag.
bool csLeftDriver(const std::string& who);
// Whether the player's current car is flagged as taken.
bool csPlayerTook();
// The player's name for "player", else the person's name.
std::string whoName(const std::string& id);

// A stranger who got out of the player's car: once idle it drives off in its own car or wanders; one who
// keeps talking is watched for about two minutes. Runs on its caller's task (a task of its own).
void afterLeftPlayersCar(const std::string& id, std::stop_token stop);

// The exits held now (tests).
std::size_t carExitCount();
// Forgets every exit and flag (tests).
void clearCarExits();

}  // namespace corvane::vehicles
