#pragma once
// OrinLoadingScreen: the menu screen that stays on display while a long load runs on a
// worker thread. Its owner hands it a screen file, a load function and a completion
// function; the screen opens, waits until it has been drawn twice, runs the load on its
// own worker thread and, back on the main thread, closes and calls the completion with
// the load's result once the load is done, a frame has shown it done (the progress bar
// at the load's last step) and the screen has been up for more than 500 ms. The start-up
// load of the game application and every batch of the background loader run through it.
// Mouse input is off while it is open (the mouse drives no menu). The screen cannot be
// left, and says so rather than drop a key, a pad button or a click in silence: the first
// press shows its text "str_wait" (when its file has one; hidden as it opens). What was
// pressed while it stood reaches none of the screens that follow it: once its completion
// has run, input is held until the next screens have been shown (a frame drawn, and the
// input that came during it handed out; OrinInterface::HoldInputUntilShown).
//
// Waiting for the frame that shows the finished load costs at most a frame: without it,
// a load that ended past the half second closed the screen at the next timer tick, which
// on a busy machine often came before any frame had drawn the load's last step, so that
// the bar went away short of full.
//
// The textures the worker filled reach the device a few megabytes a frame (the device's
// upload budget); the screen also stays until the device has taken them all, so that the
// first frame after it does not take the rest at once (what is left may be a frame's
// budget), but no longer than kUploadWaitMs after the frame that showed the load done.
//
// A load requested while another runs waits in a queue and runs after it, with its own
// screen file and its own completion (each completion gets its own load's result).
// Closing the screen in any other way (the shutdown closes every menu) asks the running
// load to stop between its steps, waits for it and drops its result and the queued
// requests: no completion is called then. A required load (the start-up load, whose
// completion the game cannot go on without) is not dropped so: closed early (a script
// closes the front menu, or every menu), the screen closes once and for good, the close
// waits for the load to run to its end, and the result goes to the completion at the next
// timer tick of the main loop (CompleteClosedLoad), outside whatever closed the screen, so
// that menus the completion opens stay open; the loads queued behind it follow. The
// shutdown abandons the completion first.
//
// Threads: Show, the handlers and the completions run on the main thread; the load
// function runs on the worker. The ready, done and cancel flags are atomic; the result
// is written and read under the mutex. Joining the worker on close is the only wait.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>

#include <boost/function.hpp>

#include "foundation/Mutex.h"
#include "foundation/Singleton.h"
#include "foundation/String.h"
#include "ui/Menu.h"

class cThread;

class OrinLoadingScreen : public Menu, public Singleton<OrinLoadingScreen> {
 public:
  using LoadFunction = boost::function<int32_t()>;
  using CompletionFunction = boost::function<void(int32_t)>;

  // The screen stays up at least this long, however quick the load.
  static constexpr uint32_t kMinimumShowMs = 500;
  // The worker looks for the second draw this often.
  static constexpr uint32_t kReadyPollMs = 20;
  // The longest the screen waits for the device to take what the worker filled.
  static constexpr uint32_t kUploadWaitMs = 2000;

  OrinLoadingScreen();
  ~OrinLoadingScreen() override;

  // Opens the screen on the file and runs the load behind it, or, while the screen is
  // open, queues the request. An empty load function is reported ("Cant open loading
  // screen when no loading func specified") and nothing opens; its completion is not
  // called. A screen file that does not open leaves the load to run at once on the
  // main thread, and the completion follows it. Main thread.
  static void Show(const cString& xmlFile, const LoadFunction& load,
                   const CompletionFunction& completion, bool required = false);
  // While held, every request waits in the queue: the game application holds them while
  // its start-up reads what screens show (the start-up fonts and pictures), so that a
  // batch its start-up script runs opens once they are there, as one run from OnStart
  // does. Letting go starts the first request waiting. Main thread.
  void HoldRequests();
  void ReleaseRequests();
  bool AreRequestsHeld() const { return m_held; }

  // The running load's progress: done of total steps, told by the load function on the
  // worker as it goes (the start-up load its steps, the background loader its jobs). The
  // screen's progress bar "bar_loading", when its file has one, shows it at each draw.
  // Counts are bounded to 0 <= done <= total; a total of 0 shows an empty bar.
  static void ReportProgress(int32_t done, int32_t total);
  // The name of the progress bar that shows the load's progress.
  static const char16_t* const kProgressBarName;
  // The name of the text that says the screen cannot be left, shown at a press.
  static const char16_t* const kWaitTextName;

  // Asks the running load to stop between its steps (the background loader checks it
  // between jobs); nothing when no worker runs.
  void Cancel();
  bool IsCancelRequested() const { return m_cancel.load(); }
  // Whether the running load has finished (its result waits for the completion).
  bool IsLoadDone() const { return m_done.load(); }
  bool HasWorker() const { return m_worker != nullptr; }
  // Waits for a worker whose load has finished (it is returning); nothing while a load
  // runs. A process ending without its shutdown (the display lost) then leaves no thread
  // that ended unwaited for.
  void JoinFinishedWorker();
  // Requests waiting for the running load to end.
  size_t GetQueuedCount() const { return m_queue.size(); }
  // Forgets the queued requests and the running load's completion, so that closing the
  // screen now (at shutdown) starts nothing and calls nothing.
  void Abandon();
  // Hands the result of a required load whose screen was closed before it ended to the
  // completion, then starts the next queued load; nothing when none waits. The main loop's
  // timer tick calls it (the screen, closed, has no tick of its own). Main thread.
  void CompleteClosedLoad();
  // Whether a required load closed early waits for CompleteClosedLoad.
  bool IsClosedLoadWaiting() const { return !m_closedCompletion.empty(); }

  // Reads the widgets again as any menu does (the display's aspect changed); the text that
  // says the screen cannot be left shows only once it was said.
  void Reload() override;

  int32_t OnDraw(int32_t time) override;
  int32_t OnTimer(int32_t time) override;
  int32_t OnKey(int32_t key) override;
  int32_t OnGamepadButton(int32_t pad, int32_t input, int32_t pressed) override;
  int32_t OnOpen() override;
  int32_t OnClose() override;
  int16_t Close() override;

 private:
  struct Request {
    cString xmlFile;
    LoadFunction load;
    CompletionFunction completion;
    bool required = false;
  };

  void Start(const Request& request);
  // Makes the worker that runs the load (replacing, and joining, one held from before).
  void StartWorker();
  // Drops a required load closed early that waits for CompleteClosedLoad.
  void ForgetClosedLoad();
  // Shows the text that says the screen cannot be left.
  void SayItCannotBeLeft();
  void StartNextQueued();
  // Joins and deletes the worker (after raising the ready and cancel flags, so that it
  // starts or stops at once) and clears the callables and the flags.
  void Reset();
  // Lets the worker run the load to its end (without asking it to stop), joins it and
  // answers the load's result; 0 without a worker.
  int32_t FinishLoad();
  // Whether what is left of the worker's textures for the device fits a frame's upload
  // budget (or the screen waited long enough for it since the load was seen done).
  bool UploadsSettled(uint32_t now) const;
  // The load function on the worker: waits for the second draw, runs it (an exception
  // is reported and gives -1) and stores the result.
  static void LoadThreadMain(OrinLoadingScreen* screen, LoadFunction load);
  // The load function called with every exception caught: its result, or -1.
  static int32_t RunLoad(const LoadFunction& load);

  LoadFunction m_loadFunc;
  CompletionFunction m_completion;
  int32_t m_drawCount = 0;
  std::atomic<bool> m_ready{false};
  std::atomic<bool> m_done{false};
  int32_t m_result = 0;
  uint32_t m_openTime = 0;
  // Set by the first draw that finds the load done: that frame shows the load finished,
  // and the screen closes only after it. Main thread.
  bool m_doneShown = false;
  // When a timer tick first found the load done and shown. Main thread.
  uint32_t m_doneSeenTime = 0;
  bool m_doneSeen = false;
  std::atomic<bool> m_cancel{false};
  // The load's progress, written by the worker and read by the draw: one word, so that
  // the two counts are always read together.
  std::atomic<uint64_t> m_progress{0};
  bool m_savedMouse = false;
  // The screen has said, since it opened, that it cannot be left. Main thread.
  bool m_saidWait = false;
  cMutex m_mutex;
  std::unique_ptr<cThread> m_worker;
  std::deque<Request> m_queue;
  // Set from a completion's close until the screen has left the desktop: the next
  // queued request starts then.
  bool m_completing = false;
  // Set while OnTimer closes the screen and calls the completion.
  bool m_inCompletion = false;
  // The running request is required.
  bool m_required = false;
  // Requests wait in the queue (HoldRequests).
  bool m_held = false;
  // A required load whose screen was closed early, run to its end: its completion and
  // result, waiting for CompleteClosedLoad.
  CompletionFunction m_closedCompletion;
  int32_t m_closedResult = 0;
};
