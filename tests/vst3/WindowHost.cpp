#include "tests/vst3/WindowHost.h"

#include <ctime>

using namespace Steinberg;

namespace varo::test
{

namespace
{
bool Is(const TUID iid, const FUID& other)
{
  return FUnknownPrivate::iidEqual(iid, other);
}

double ThreadCpuSeconds()
{
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}
} // namespace

template <class Call> void HostFrame::Timed(Call&& call)
{
  const double start = ThreadCpuSeconds();
  call();
  handlerCpuSeconds += ThreadCpuSeconds() - start;
}

HostFrame::~HostFrame()
{
  // What a plug-in forgot to take back is let go, so the test's leak check is the only one to see it.
  for (auto& [handler, id] : mFds)
  {
    mLoop.RemoveFd(id);
    handler->release();
  }
  for (auto& [handler, entry] : mTimers)
  {
    mLoop.RemoveTimer(entry.first);
    handler->release();
  }
}

tresult PLUGIN_API HostFrame::resizeView(IPlugView* view, ViewRect* newSize)
{
  if (!view || !newSize) return kInvalidArgument;
  resizeRequests.push_back(*newSize);
  if (refuseResize) return kResultFalse;
  // A host that agrees sizes its window and calls onSize before resizeView returns, as VST3 hosts do.
  ViewRect rect = *newSize;
  view->onSize(&rect);
  return kResultTrue;
}

tresult PLUGIN_API HostFrame::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
  if (!handler || mFds.count(handler)) return kInvalidArgument;
  handler->addRef();
  mFds[handler] = mLoop.AddFd(fd, [this, handler, fd] { Timed([&] { handler->onFDIsSet(fd); }); });
  return kResultOk;
}

tresult PLUGIN_API HostFrame::unregisterEventHandler(Linux::IEventHandler* handler)
{
  auto it = mFds.find(handler);
  if (it == mFds.end()) return kInvalidArgument;
  mLoop.RemoveFd(it->second);
  mFds.erase(it);
  handler->release();
  return kResultOk;
}

tresult PLUGIN_API HostFrame::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
  if (!handler || mTimers.count(handler) || milliseconds == 0) return kInvalidArgument;
  handler->addRef();
  mTimers[handler] = {
      mLoop.AddTimer(static_cast<int>(milliseconds), [this, handler] { Timed([&] { handler->onTimer(); }); }),
      milliseconds};
  return kResultOk;
}

tresult PLUGIN_API HostFrame::unregisterTimer(Linux::ITimerHandler* handler)
{
  auto it = mTimers.find(handler);
  if (it == mTimers.end()) return kInvalidArgument;
  mLoop.RemoveTimer(it->second.first);
  mTimers.erase(it);
  handler->release();
  return kResultOk;
}

std::vector<Linux::TimerInterval> HostFrame::TimerIntervals() const
{
  std::vector<Linux::TimerInterval> intervals;
  for (const auto& [handler, entry] : mTimers) intervals.push_back(entry.second);
  return intervals;
}

tresult PLUGIN_API HostFrame::queryInterface(const TUID iid, void** obj)
{
  if (!obj) return kInvalidArgument;
  if (Is(iid, FUnknown::iid) || Is(iid, IPlugFrame::iid))
    *obj = static_cast<IPlugFrame*>(this);
  else if (Is(iid, Linux::IRunLoop::iid) && offerRunLoop)
    *obj = static_cast<Linux::IRunLoop*>(this);
  else
  {
    *obj = nullptr;
    return kNoInterface;
  }
  return kResultOk;
}

// ---------------------------------------------------------------------------------------------

// The host's menu: it shows nothing, and says where it would have popped up.
class RecordedMenu final : public Vst::IContextMenu
{
public:
  RecordedMenu(EditRecorder& owner, size_t request) : mOwner(owner), mRequest(request) {}
  virtual ~RecordedMenu() = default;
  int32 PLUGIN_API getItemCount() override { return 0; }
  tresult PLUGIN_API getItem(int32, Item&, Vst::IContextMenuTarget**) override { return kResultFalse; }
  tresult PLUGIN_API addItem(const Item&, Vst::IContextMenuTarget*) override { return kResultOk; }
  tresult PLUGIN_API removeItem(const Item&, Vst::IContextMenuTarget*) override { return kResultOk; }
  tresult PLUGIN_API popup(UCoord x, UCoord y) override
  {
    auto& r = mOwner.menus.at(mRequest);
    r.popped = true;
    r.x = x, r.y = y;
    return kResultOk;
  }
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
  {
    if (!obj) return kInvalidArgument;
    if (!Is(iid, FUnknown::iid) && !Is(iid, Vst::IContextMenu::iid))
    {
      *obj = nullptr;
      return kNoInterface;
    }
    addRef();
    *obj = this;
    return kResultOk;
  }
  uint32 PLUGIN_API addRef() override { return ++mRefs; }
  uint32 PLUGIN_API release() override
  {
    const uint32 left = --mRefs;
    if (left == 0) delete this;
    return left;
  }

private:
  EditRecorder& mOwner;
  size_t mRequest;
  uint32 mRefs = 1;
};

tresult PLUGIN_API EditRecorder::beginEdit(Vst::ParamID id)
{
  std::lock_guard<std::mutex> guard(mMutex);
  mCalls.push_back({'b', id, 0., std::this_thread::get_id()});
  return kResultOk;
}

tresult PLUGIN_API EditRecorder::performEdit(Vst::ParamID id, Vst::ParamValue value)
{
  std::lock_guard<std::mutex> guard(mMutex);
  mCalls.push_back({'p', id, value, std::this_thread::get_id()});
  return kResultOk;
}

tresult PLUGIN_API EditRecorder::endEdit(Vst::ParamID id)
{
  std::lock_guard<std::mutex> guard(mMutex);
  mCalls.push_back({'e', id, 0., std::this_thread::get_id()});
  return kResultOk;
}

tresult PLUGIN_API EditRecorder::restartComponent(int32 flags)
{
  std::lock_guard<std::mutex> guard(mMutex);
  mCalls.push_back({'r', 0, static_cast<double>(flags), std::this_thread::get_id()});
  return kResultOk;
}

Vst::IContextMenu* PLUGIN_API EditRecorder::createContextMenu(IPlugView* plugView,
                                                              const Vst::ParamID* paramID)
{
  menus.push_back({plugView, paramID ? *paramID : 0xffffffff, false, -1, -1});
  return new RecordedMenu(*this, menus.size() - 1);
}

tresult PLUGIN_API EditRecorder::queryInterface(const TUID iid, void** obj)
{
  if (!obj) return kInvalidArgument;
  if (Is(iid, FUnknown::iid) || Is(iid, Vst::IComponentHandler::iid))
    *obj = static_cast<Vst::IComponentHandler*>(this);
  else if (Is(iid, Vst::IComponentHandler3::iid) && offerContextMenus)
    *obj = static_cast<Vst::IComponentHandler3*>(this);
  else
  {
    *obj = nullptr;
    return kNoInterface;
  }
  return kResultOk;
}

std::vector<EditRecorder::Call> EditRecorder::Calls(Vst::ParamID id)
{
  std::lock_guard<std::mutex> guard(mMutex);
  std::vector<Call> out;
  for (const Call& c : mCalls)
    if (c.kind != 'r' && c.id == id) out.push_back(c);
  return out;
}

std::vector<EditRecorder::Call> EditRecorder::AllCalls()
{
  std::lock_guard<std::mutex> guard(mMutex);
  return mCalls;
}

void EditRecorder::Clear()
{
  std::lock_guard<std::mutex> guard(mMutex);
  mCalls.clear();
  menus.clear();
}

} // namespace varo::test
