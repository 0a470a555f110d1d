#pragma once

#include "platform/core/Locks.h"

#include "pluginterfaces/gui/iplugview.h"

#include <atomic>
#include <functional>

namespace iplug::vst3detail
{

// What the plug-in registers with a host's run loop: a file-descriptor handler or a timer. A separate
// reference-counted object, so that a host that holds on to it a little longer finds a handler that does
// nothing rather than an object that is gone. Every call takes the module-wide lock.
class RunLoopHandler final : public Steinberg::Linux::IEventHandler, public Steinberg::Linux::ITimerHandler
{
public:
  explicit RunLoopHandler(std::function<void()> action) : mAction(std::move(action)) {}

  // Under the module-wide lock: the handler does nothing from now on.
  void Cancel() { mAction = nullptr; }

  void PLUGIN_API onFDIsSet(Steinberg::Linux::FileDescriptor) override { Fire(); }
  void PLUGIN_API onTimer() override { Fire(); }

  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
  {
    using namespace Steinberg;
    if (!obj) return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
        FUnknownPrivate::iidEqual(iid, Linux::IEventHandler::iid))
      *obj = static_cast<Linux::IEventHandler*>(this);
    else if (FUnknownPrivate::iidEqual(iid, Linux::ITimerHandler::iid))
      *obj = static_cast<Linux::ITimerHandler*>(this);
    else
    {
      *obj = nullptr;
      return kNoInterface;
    }
    addRef();
    return kResultOk;
  }
  Steinberg::uint32 PLUGIN_API addRef() override { return ++mRefCount; }
  Steinberg::uint32 PLUGIN_API release() override
  {
    const Steinberg::uint32 left = --mRefCount;
    if (left == 0) delete this;
    return left;
  }

private:
  void Fire()
  {
    addRef();
    {
      UILockGuard lock(UILock());
      if (mAction)
      {
        // The action may cancel this handler (closing the editor); it runs from a copy.
        const std::function<void()> action = mAction;
        action();
      }
    }
    release();
  }

  std::atomic<Steinberg::uint32> mRefCount{1};
  std::function<void()> mAction;
};

} // namespace iplug::vst3detail
