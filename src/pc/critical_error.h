// DOS's critical errors as the program's INT 24h trap records them: plain
// definitions, so that the trap's assembly includes this file too.
#pragma once

// The trap stores 13h plus the INT 24h error code (00h..0Ch, in DI): the
// DOS error number the failed request answers with.
#define CRITICAL_ERROR_BASE 0x13
// The highest INT 24h error code (general failure).
#define CRITICAL_ERROR_LAST 0x0C
// The INT 24h error code of a drive that is not ready.
#define CRITICAL_ERROR_NOT_READY 0x02
