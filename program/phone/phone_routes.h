#pragma once
// The phone's routes of the mod API (/api/v1/phone/...): contacts, archived contacts, group chats, a
// thread, texts both ways, a Game Master text on demand, meetings and read marks. Registered on the
// dashboard's route table through the web area's registrar list.
#include <vector>

#include "program/phone/records.h"
#include "program/web/routes.h"

namespace corvane::phone {

// The contact rows of people who died while the player had their number, in cv_id order.
std::vector<Contact> archivedContacts();

// Adds the twelve routes, each behind the mod API's wrapper.
void phoneAPI(web::Routes& routes);

}  // namespace corvane::phone
