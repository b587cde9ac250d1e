#pragma once

namespace corvane::companions {

// Installs the company texts the templates ask for: the looks and names one person uses for another
// (the dialogue engine reaches the company lines and the group through program/companions/for_dialogue.cpp).
// Called from the companions' install.
void installCompany();

}  // namespace corvane::companions
