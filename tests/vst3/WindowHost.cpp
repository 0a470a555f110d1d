/*
 * Provides the host side of a VST3 editor window for tests. HostRunLoop puts a plug-in's
 * file-descriptor handlers and timers on a PollLoop, holds a reference to each, and adds up the
 * thread CPU time their callbacks take. HostFrame and HostContext answer a plug-in's interface
 * queries and hand out that run loop only while offerRunLoop is set. EditRecorder logs
 * component-handler calls along with the calling thread and the contract checker's verdict, and
 * gives out RecordedMenu objects that write back into its menus list. Each log sits behind its own
 * mutex and is read out as a copy.
 */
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

// Measures CPU time of the calling thread, not wall time, so time a handler spends blocked is not
// counted; tv_sec 2 and tv_nsec 500000000 give 2.5.
double ThreadCpuSeconds()
{
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}
} // namespace

void HostRunLoop::Note(const char* what)
{
  // The checker runs before the lock is taken, so Check never runs under mCallsMutex; with no
  // checker the verdict is default-constructed.
  const ContractVerdict verdict = contract ? contract->Check() : ContractVerdict{};
  std::lock_guard<std::mutex> guard(mCallsMutex);
  mCalls.push_back({what, ThreadName(), verdict});
}

// Returns a copy, so the caller can read it while the plug-in keeps calling in.
std::vector<HostRunLoop::Call> HostRunLoop::Calls()
{
  std::lock_guard<std::mutex> guard(mCallsMutex);
  return mCalls;
}

// Adds the CPU seconds that action takes on this thread to handlerCpuSeconds, summed over every
// handler and timer run.
template <class Action> void HostRunLoop::Timed(Action&& action)
{
  const double start = ThreadCpuSeconds();
  action();
  handlerCpuSeconds += ThreadCpuSeconds() - start;
}

HostRunLoop::~HostRunLoop()
{
  // What a plug-in forgot to take back is let go, so the test's leak check is the only one to see it.
  for (auto& [handler, id] : mFds)
  {
    // The callback is removed from the poll loop before the reference is dropped, so the loop can
    // no longer call into the handler.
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
  // Null arguments are rejected before Note, so those calls do not appear in the log.
  if (!view || !newSize) return kInvalidArgument;
  Note("resizeView");
  // The request is kept even when it is then refused.
  resizeRequests.push_back(*newSize);
  // When refused, onSize is not called and the view keeps its old size.
  if (refuseResize) return kResultFalse;
  // A host that agrees sizes its window and calls onSize before resizeView returns, as VST3 hosts do.
  ViewRect rect = *newSize;
  // onSize gets a copy, so whatever it writes does not reach the caller's newSize.
  view->onSize(&rect);
  return kResultTrue;
}

tresult PLUGIN_API HostRunLoop::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
  // Null handlers and a second registration of the same handler are rejected, and neither is
  // logged.
  if (!handler || mFds.count(handler)) return kInvalidArgument;
  Note("registerEventHandler");
  // This reference is held until unregisterEventHandler or the destructor releases it.
  handler->addRef();
  mFds[handler] = mLoop.AddFd(fd, [this, handler, fd] { Timed([&] { handler->onFDIsSet(fd); }); });
  return kResultOk;
}

tresult PLUGIN_API HostRunLoop::unregisterEventHandler(Linux::IEventHandler* handler)
{
  // Logged before the lookup, so unregistering an unknown handler is still recorded and then
  // returns kInvalidArgument.
  Note("unregisterEventHandler");
  auto it = mFds.find(handler);
  if (it == mFds.end()) return kInvalidArgument;
  mLoop.RemoveFd(it->second);
  mFds.erase(it);
  handler->release();
  return kResultOk;
}

tresult PLUGIN_API HostRunLoop::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
  // A zero interval is refused along with null and duplicate handlers.
  if (!handler || mTimers.count(handler) || milliseconds == 0) return kInvalidArgument;
  Note("registerTimer");
  handler->addRef();
  // Keeps the poll loop's timer id for removal and the requested interval for TimerIntervals.
  mTimers[handler] = {
      mLoop.AddTimer(static_cast<int>(milliseconds), [this, handler] { Timed([&] { handler->onTimer(); }); }),
      milliseconds};
  return kResultOk;
}

tresult PLUGIN_API HostRunLoop::unregisterTimer(Linux::ITimerHandler* handler)
{
  Note("unregisterTimer");
  auto it = mTimers.find(handler);
  if (it == mTimers.end()) return kInvalidArgument;
  mLoop.RemoveTimer(it->second.first);
  mTimers.erase(it);
  handler->release();
  return kResultOk;
}

// Intervals come out in std::map order, that is, ordered by handler pointer, not by registration
// order.
std::vector<Linux::TimerInterval> HostRunLoop::TimerIntervals() const
{
  std::vector<Linux::TimerInterval> intervals;
  for (const auto& [handler, entry] : mTimers) intervals.push_back(entry.second);
  return intervals;
}

tresult PLUGIN_API HostFrame::queryInterface(const TUID iid, void** obj)
{
  if (!obj) return kInvalidArgument;
  Note("queryInterface");
  // FUnknown and IPlugFrame both resolve to the IPlugFrame base; no addRef is done because this
  // object's counts are fixed at 1.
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

tresult PLUGIN_API HostContext::getName(Vst::String128 name)
{
  Note("getName");
  const char* text = "Contract test host";
  int i = 0;
  // Each ASCII byte is widened to a TChar, then terminated; the 18 characters fit String128.
  for (; text[i]; ++i) name[i] = static_cast<Vst::TChar>(text[i]);
  name[i] = 0;
  return kResultOk;
}

tresult PLUGIN_API HostContext::createInstance(TUID, TUID, void** obj)
{
  Note("createInstance");
  // The out pointer is cleared so the plug-in never reads a stale object.
  if (obj) *obj = nullptr;
  return kNotImplemented;
}

tresult PLUGIN_API HostContext::queryInterface(const TUID iid, void** obj)
{
  if (!obj) return kInvalidArgument;
  Note("queryInterface");
  if (Is(iid, FUnknown::iid) || Is(iid, Vst::IHostApplication::iid))
    *obj = static_cast<Vst::IHostApplication*>(this);
  else if (Is(iid, Steinberg::Linux::IRunLoop::iid) && offerRunLoop)
    *obj = static_cast<Steinberg::Linux::IRunLoop*>(this);
  else
  {
    *obj = nullptr;
    return kNoInterface;
  }
  return kResultOk;
}

// The count stays at 1; the test owns this object and the plug-in's counting is only logged.
uint32 PLUGIN_API HostContext::addRef()
{
  Note("addRef");
  return 1;
}

uint32 PLUGIN_API HostContext::release()
{
  Note("release");
  return 1;
}

// ---------------------------------------------------------------------------------------------

// The host's menu: it shows nothing, and says where it would have popped up.
class RecordedMenu final : public Vst::IContextMenu
{
public:
  // Keeps an index into owner.menus rather than a pointer, since later push_backs may reallocate
  // the vector.
  RecordedMenu(EditRecorder& owner, size_t request) : mOwner(owner), mRequest(request) {}
  virtual ~RecordedMenu() = default;
  int32 PLUGIN_API getItemCount() override { return 0; }
  tresult PLUGIN_API getItem(int32, Item&, Vst::IContextMenuTarget**) override { return kResultFalse; }
  tresult PLUGIN_API addItem(const Item&, Vst::IContextMenuTarget*) override { return kResultOk; }
  tresult PLUGIN_API removeItem(const Item&, Vst::IContextMenuTarget*) override { return kResultOk; }
  tresult PLUGIN_API popup(UCoord x, UCoord y) override
  {
    // at() throws if the index no longer names an entry, for example after Clear.
    auto& r = mOwner.menus.at(mRequest);
    r.popped = true;
    r.x = x, r.y = y;
    // The hook runs after the position is stored, so it already sees popped and the coordinates.
    if (mOwner.onPopup) mOwner.onPopup(r.view);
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
    // A successful query hands out one more reference, which the caller must release.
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
  // Starts at 1, the reference createContextMenu returns; when the count reaches 0 the menu
  // deletes itself.
  uint32 mRefs = 1;
};

void EditRecorder::Note(char kind, Vst::ParamID id, double value)
{
  const ContractVerdict verdict = contract ? contract->Check() : ContractVerdict{};
  std::lock_guard<std::mutex> guard(mMutex);
  mCalls.push_back({kind, id, value, std::this_thread::get_id(), ThreadName(), verdict});
}

tresult PLUGIN_API EditRecorder::beginEdit(Vst::ParamID id)
{
  Note('b', id, 0.);
  return kResultOk;
}

tresult PLUGIN_API EditRecorder::performEdit(Vst::ParamID id, Vst::ParamValue value)
{
  Note('p', id, value);
  return kResultOk;
}

tresult PLUGIN_API EditRecorder::endEdit(Vst::ParamID id)
{
  Note('e', id, 0.);
  return kResultOk;
}

tresult PLUGIN_API EditRecorder::restartComponent(int32 flags)
{
  // The flags are stored in value, with id 0.
  Note('r', 0, static_cast<double>(flags));
  return kResultOk;
}

Vst::IContextMenu* PLUGIN_API EditRecorder::createContextMenu(IPlugView* plugView,
                                                              const Vst::ParamID* paramID)
{
  // When no parameter is given, 0xffffffff is recorded both in the log and in the menu request.
  Note('m', paramID ? *paramID : 0xffffffff, 0.);
  menus.push_back({plugView, paramID ? *paramID : 0xffffffff, false, -1, -1});
  // The index is that of the request pushed just above.
  return new RecordedMenu(*this, menus.size() - 1);
}

uint32 PLUGIN_API EditRecorder::addRef()
{
  Note('a', 0, 0.);
  return 1;
}

uint32 PLUGIN_API EditRecorder::release()
{
  Note('l', 0, 0.);
  return 1;
}

tresult PLUGIN_API EditRecorder::queryInterface(const TUID iid, void** obj)
{
  if (!obj) return kInvalidArgument;
  Note('q', 0, 0.);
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

namespace
{
// Leaves out addRef, release and queryInterface.
bool IsEditOrRequest(char kind)
{
  return kind != 'a' && kind != 'l' && kind != 'q';
}
} // namespace

// Leaves out restarts and menus as well, so only begin, perform and end for this id come back.
std::vector<EditRecorder::Call> EditRecorder::Calls(Vst::ParamID id)
{
  std::lock_guard<std::mutex> guard(mMutex);
  std::vector<Call> out;
  for (const Call& c : mCalls)
    if (c.kind != 'r' && c.kind != 'm' && IsEditOrRequest(c.kind) && c.id == id) out.push_back(c);
  return out;
}

std::vector<EditRecorder::Call> EditRecorder::AllCalls()
{
  std::lock_guard<std::mutex> guard(mMutex);
  std::vector<Call> out;
  for (const Call& c : mCalls)
    if (IsEditOrRequest(c.kind)) out.push_back(c);
  return out;
}

std::vector<EditRecorder::Call> EditRecorder::EveryCall()
{
  std::lock_guard<std::mutex> guard(mMutex);
  return mCalls;
}

// Empties both the call log and the menu requests.
void EditRecorder::Clear()
{
  std::lock_guard<std::mutex> guard(mMutex);
  mCalls.clear();
  menus.clear();
}

} // namespace varo::test
