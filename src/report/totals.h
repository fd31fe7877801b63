// The totals that close the report.
#pragma once

void PrintTotals();
