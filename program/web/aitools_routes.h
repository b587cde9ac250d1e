#pragma once
#include "program/web/routes.h"

namespace corvane::web {

// GET /api/models/tiers and POST /api/models/tiers/apply: the model tier table and applying a tier.
void modelTierRoutes(Routes& routes);
// GET and POST /api/fw/embedding: the embedding presets and job, and starting a switch.
void embeddingRoutes(Routes& routes);
// GET /api/i18n, POST /api/i18n/translate, POST /api/language (their errors are plain text).
void i18nRoutes(Routes& routes);
// GET and POST /api/translator, POST /api/translator/test: the speech-style translator's settings.
void translatorRoutes(Routes& routes);

}  // namespace corvane::web
