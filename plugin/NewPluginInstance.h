#pragma once

#include "platform/core/Config.h"

class Varo;

// The one creation function of every deliverable: a new Varo constructed under the module-wide creation
// lock, owned from then on by the caller (the format glue, which hands it to the host). Errors of the
// allocation or the constructor go on to the caller, with the lock released.
Varo* NewPluginInstance(const iplug::InstanceInfo& info);

// A host's creation call in the deliverables whose module ends the idle timer itself (VST3, AAX):
// NewPluginInstance with the module-wide lock held, then the instance joins the idle timer, whose thread
// starts with the first. Null when either fails: an instance already made goes to release, the format's own
// way to destroy it, so nothing is left behind and no error reaches the host.
Varo* NewPluginInstanceOnTimer(const iplug::InstanceInfo& info, void (*release)(Varo*));
