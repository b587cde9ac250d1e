#pragma once

namespace corvane::companions {

// Installs the company texts: the looks and names one person uses for another, the lines about a
// person's company, the crew tail and the group tag that the prompts ask for, and the line the player
// says to the whole group. Called from the companions' install.
void installCompany();

}  // namespace corvane::companions
