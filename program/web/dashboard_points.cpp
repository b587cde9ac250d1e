/*
 * Gives callers a reference to the DashboardPoints held as a program part.
 */
#include "program/web/dashboard_points.h"

#include "program/base/program.h"

namespace corvane::web {

DashboardPoints& dashboardPoints() { return part<DashboardPoints>(); }

}  // namespace corvane::web
