// The end requests of the machine: SIGTERM, SIGINT and SIGHUP only set a
// flag; the message pump turns it into the given message for the first
// top-level window, so the program ends by its own orderly steps.
#pragma once

#include "platform/win32_types.h"

namespace platform {

void InstallTerminationSignals(UINT message);
// A request arrived and was not yet handed on (tests).
bool TerminationRequested();

namespace core {
// Called by the pump: posts the message once per signal.
void DeliverTerminationRequest();
}  // namespace core

}  // namespace platform
