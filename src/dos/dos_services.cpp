/*
 * Prepares service-call registers and runs interrupts through a stub built per call.
 */
#include "dos/dos_services.h"

#include "dos/gateway.h"

RegisterSet DosRequest(uint16_t ax) {
    RegisterSet regs{};
    regs.ax = ax;
    // A buffer in this segment then needs only its offset set.
    regs.ds = PcDataSegment();
    regs.es = regs.ds;
    return regs;
}

void CallInterruptDirect(uint8_t number, RegisterSet& regs) {
    PcRunInterruptStub(BuildInterruptStub(number), regs);
}
