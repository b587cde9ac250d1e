#pragma once
// The phone's routes of the mod API (/api/v1/phone/...): contacts, archived contacts, group chats, a
// thread, texts both ways, a Game Master text on demand, meetings and read marks. Registered on the
// dashboard's route table through the web area's registrar list.
#include "program/web/routes.h"

namespace corvane::phone {

// Adds the twelve routes, each behind the mod API's wrapper.
void phoneAPI(web::Routes& routes);

}  // namespace corvane::phone
