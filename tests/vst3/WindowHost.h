#pragma once
// The VST3 host's side of an editor window: the frame that sizes it and the run loop that drives it
// (a poll loop of the test's own), and a component handler that records what the plug-in tells the host
// and on which thread, with the host's parameter context menu. With a contract checker set, every call
// the plug-in makes into them also notes what the checker found (tests/harness/HostContract.h).

#include "tests/harness/HostContract.h"
#include "tests/harness/PollLoop.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstcontextmenu.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace varo::test
{

// The host's run loop as a plug-in sees it (Linux::IRunLoop), on a poll loop of the test's own. The frame
// offers it, and so may the host context.
class HostRunLoop : public Steinberg::Linux::IRunLoop
{
public:
  explicit HostRunLoop(PollLoop& loop) : mLoop(loop) {}
  virtual ~HostRunLoop();

  Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                     Steinberg::Linux::FileDescriptor fd) override;
  Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
  Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                              Steinberg::Linux::TimerInterval milliseconds) override;
  Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;

  // Handlers and timers the plug-in has registered and not yet taken back.
  size_t NumRegistered() const { return mFds.size() + mTimers.size(); }
  std::vector<Steinberg::Linux::TimerInterval> TimerIntervals() const;

  // Processor time the plug-in's handlers and timers have taken on the loop's thread.
  double handlerCpuSeconds = 0.;

  // The plug-in's calls into this object, as the contract checker saw them.
  struct Call
  {
    std::string what, thread;
    ContractVerdict verdict;
  };
  HostContract* contract = nullptr;
  std::vector<Call> Calls();

protected:
  void Note(const char* what);
  template <class Action> void Timed(Action&& action);

private:
  PollLoop& mLoop;
  std::map<Steinberg::Linux::IEventHandler*, int> mFds;
  std::map<Steinberg::Linux::ITimerHandler*, std::pair<int, Steinberg::Linux::TimerInterval>> mTimers;
  std::mutex mCallsMutex;
  std::vector<Call> mCalls;
};

class HostFrame : public Steinberg::IPlugFrame, public HostRunLoop
{
public:
  explicit HostFrame(PollLoop& loop) : HostRunLoop(loop) {}

  Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
  Steinberg::uint32 PLUGIN_API release() override { return 1; }

  // The sizes the plug-in asked for; with refuseResize the host says no and calls nothing.
  std::vector<Steinberg::ViewRect> resizeRequests;
  bool refuseResize = false;
  // Without a run loop the frame answers no to the run loop's interface.
  bool offerRunLoop = true;
};

// The host application handed to the plug-in at initialisation; some hosts offer their run loop through it
// too.
class HostContext : public Steinberg::Vst::IHostApplication, public HostRunLoop
{
public:
  HostContext(PollLoop& loop, bool runLoop) : HostRunLoop(loop), offerRunLoop(runLoop) {}

  Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 name) override;
  Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID, Steinberg::TUID, void** obj) override;
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override;
  Steinberg::uint32 PLUGIN_API release() override;

  bool offerRunLoop;
};

class EditRecorder : public Steinberg::Vst::IComponentHandler, public Steinberg::Vst::IComponentHandler3
{
public:
  struct Call
  {
    char kind; // 'b'egin, 'p'erform, 'e'nd, 'r'estart, 'm'enu, and 'a'ddRef, 'l'et go (release), 'q'uery
    Steinberg::Vst::ParamID id;
    double value;
    std::thread::id thread;
    std::string threadName;
    ContractVerdict verdict;
  };
  struct MenuRequest
  {
    Steinberg::IPlugView* view;
    Steinberg::Vst::ParamID id;
    bool popped;
    Steinberg::int32 x, y;
  };

  Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override;
  Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id,
                                            Steinberg::Vst::ParamValue value) override;
  Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override;
  Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;
  Steinberg::Vst::IContextMenu* PLUGIN_API createContextMenu(Steinberg::IPlugView* plugView,
                                                             const Steinberg::Vst::ParamID* paramID) override;
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override;
  Steinberg::uint32 PLUGIN_API release() override;

  // The edits, restarts and menu requests (not the reference counting), all or of one parameter.
  std::vector<Call> Calls(Steinberg::Vst::ParamID id);
  std::vector<Call> AllCalls();
  // Every call, the reference counting included.
  std::vector<Call> EveryCall();
  void Clear();
  std::vector<MenuRequest> menus;
  // A host of an older interface version: no IComponentHandler3.
  bool offerContextMenus = true;
  // What the host does while its menu is up, besides noting it (it may let go of the view meanwhile).
  std::function<void(Steinberg::IPlugView*)> onPopup;
  HostContract* contract = nullptr;

private:
  friend class RecordedMenu;
  void Note(char kind, Steinberg::Vst::ParamID id, double value);
  std::mutex mMutex;
  std::vector<Call> mCalls;
};

} // namespace varo::test
