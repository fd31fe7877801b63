// Runs the parser's and the formatter's tables of cases and prints what the
// program makes of each, one case after the other. The same code runs in
// KOBAL.COM's build under DOS and natively; the two outputs must be equal.
#pragma once

void RunCaseTable();
