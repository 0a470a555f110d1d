#pragma once

#include "platform/core/Config.h"

class Varo;

// The one creation function of every deliverable: a new Varo constructed under the module-wide creation
// lock, owned from then on by the caller (the format glue, which hands it to the host). Errors of the
// allocation or the constructor go on to the caller, with the lock released.
Varo* NewPluginInstance(const iplug::InstanceInfo& info);
