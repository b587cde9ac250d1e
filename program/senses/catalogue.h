#pragma once
// What the senses add to the shared catalogues at start: their 13 event schemas, their 4 built-in
// triggers, and their 13 template functions of the category "Senses" (is_armed replacing the general
// one). Once per program, from the install step, after the templates' catalogue and the event types.
namespace corvane::senses {

void registerSenseSchemas();
void registerSenseTriggers();
void registerSenseFunctions();

}  // namespace corvane::senses
