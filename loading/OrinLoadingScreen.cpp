#include "loading/OrinLoadingScreen.h"

#include <algorithm>
#include <exception>

#include <boost/bind/bind.hpp>

#include "compat/d3d9/D3D9.h"
#include "foundation/Debug.h"
#include "foundation/Thread.h"
#include "foundation/Timer.h"
#include "ui/OrinInterface.h"
#include "ui/ProgressBar.h"
#include "zorn/GraphicsGlobals.h"

OrinLoadingScreen::OrinLoadingScreen() { Reset(); }

OrinLoadingScreen::~OrinLoadingScreen() {
  m_queue.clear();
  m_completing = false;
  ForgetClosedLoad();
  Reset();
}

void OrinLoadingScreen::Show(const cString& xmlFile, const LoadFunction& load,
                             const CompletionFunction& completion, bool required) {
  if (!load) {
    xAssertFailed("m_loadFunc", "Cant open loading screen when no loading func specified");
    return;
  }
  OrinLoadingScreen* screen = GetInstance();
  const Request request{xmlFile, load, completion, required};
  if (screen->m_held || screen->IsOpen() || !screen->m_queue.empty() ||
      screen->IsClosedLoadWaiting()) {
    // One load at a time: this one runs after those before it.
    xDebugTrace("loading screen open: queueing the load of %s\n", xmlFile.ToUTF8().c_str());
    screen->m_queue.push_back(request);
    return;
  }
  screen->Start(request);
}

void OrinLoadingScreen::Start(const Request& request) {
  m_completing = false;
  m_required = request.required;
  SetXMLFile(request.xmlFile);
  m_loadFunc = request.load;
  m_completion = request.completion;
  Open(-1, -1);
  if (IsOpen()) return;
  // No screen to show (its file does not read, or the opening was refused): the load
  // still runs, here, and its completion follows.
  xDebugPrintf("The loading screen %s did not open; loading without it\n",
               request.xmlFile.ToUTF8().c_str());
  Reset();
  const int32_t result = RunLoad(request.load);
  if (request.completion) request.completion(result);
  StartNextQueued();
}

void OrinLoadingScreen::HoldRequests() { m_held = true; }

void OrinLoadingScreen::ReleaseRequests() {
  m_held = false;
  StartNextQueued();
}

void OrinLoadingScreen::StartNextQueued() {
  if (m_held || IsOpen() || m_queue.empty() || IsClosedLoadWaiting()) return;
  const Request next = m_queue.front();
  m_queue.pop_front();
  Start(next);
}

void OrinLoadingScreen::Cancel() {
  if (m_worker) m_cancel = true;
}

void OrinLoadingScreen::Abandon() {
  m_queue.clear();
  m_completing = false;
  m_completion.clear();
  ForgetClosedLoad();
}

void OrinLoadingScreen::JoinFinishedWorker() {
  if (m_worker && m_done) m_worker->Join();
}

void OrinLoadingScreen::ForgetClosedLoad() { m_closedCompletion.clear(); }

void OrinLoadingScreen::CompleteClosedLoad() {
  if (!IsClosedLoadWaiting()) return;
  // Taken first: the completion may show a load of its own, which queues behind none.
  const CompletionFunction completion = m_closedCompletion;
  ForgetClosedLoad();
  completion(m_closedResult);
  StartNextQueued();
}

int32_t OrinLoadingScreen::OnOpen() {
  m_savedMouse = OrinInterface::IsMouseActive();
  OrinInterface::SetIsMouseActive(false);
  // The mouse drives no menu while the screen stands, and a click is answered as a key is.
  OrinInterface::SetMouseOffPressListener([] {
    if (HasInstance() && GetInstance()->IsOpen()) GetInstance()->SayItCannotBeLeft();
  });
  m_ready = false;
  m_drawCount = 0;
  m_doneShown = false;
  m_doneSeen = false;
  m_openTime = cTimer::GetSystemTime();
  m_saidWait = false;
  if (cWindow* wait = GetWidget(cString(kWaitTextName))) wait->Hide();
  if (!m_loadFunc) {
    xAssertFailed("m_loadFunc", "Cant open loading screen when no loading func specified");
  } else {
    StartWorker();
  }
  return Menu::OnOpen();
}

void OrinLoadingScreen::StartWorker() {
  m_worker.reset();  // joins a worker still held from before
  m_worker.reset(new cThread(boost::bind(&OrinLoadingScreen::LoadThreadMain, this, m_loadFunc),
                             cThread::PRIORITY_ABOVE_NORMAL));
}

const char16_t* const OrinLoadingScreen::kProgressBarName = u"bar_loading";
const char16_t* const OrinLoadingScreen::kWaitTextName = u"str_wait";

void OrinLoadingScreen::SayItCannotBeLeft() {
  m_saidWait = true;
  if (cWindow* wait = GetWidget(cString(kWaitTextName))) wait->Show();
}

void OrinLoadingScreen::Reload() {
  Menu::Reload();
  // The text read again shows as its file has it.
  if (cWindow* wait = GetWidget(cString(kWaitTextName))) {
    if (m_saidWait)
      wait->Show();
    else
      wait->Hide();
  }
}

int32_t OrinLoadingScreen::OnKey(int32_t) {
  SayItCannotBeLeft();
  return 1;
}

int32_t OrinLoadingScreen::OnGamepadButton(int32_t, int32_t, int32_t pressed) {
  if (pressed != 0) SayItCannotBeLeft();
  return 1;
}

void OrinLoadingScreen::ReportProgress(int32_t done, int32_t total) {
  if (!HasInstance()) return;
  total = std::max(total, 0);
  done = std::clamp(done, 0, total);
  GetInstance()->m_progress = uint64_t(uint32_t(done)) << 32 | uint32_t(total);
}

int32_t OrinLoadingScreen::OnDraw(int32_t time) {
  ++m_drawCount;
  if (m_drawCount >= 2 && !m_ready) m_ready = true;
  // Read before the progress: the worker tells its last step before it sets the done
  // flag, so the draw that finds the load done shows that step.
  if (m_done) m_doneShown = true;
  if (auto* bar = dynamic_cast<ProgressBar*>(GetWidget(cString(kProgressBarName)))) {
    const uint64_t progress = m_progress;
    const int64_t done = int64_t(progress >> 32);
    const int64_t total = int64_t(progress & 0xFFFFFFFFu);
    bar->SetProgress(int16_t(total > 0 ? done * bar->GetMaximum() / total : 0));
  }
  return Menu::OnDraw(time);
}

int32_t OrinLoadingScreen::OnTimer(int32_t time) {
  bool done = false;
  int32_t result = 0;
  if (m_done) {
    cMutexLock lock(m_mutex);
    done = m_done;
    result = m_result;
  }
  const uint32_t now = cTimer::GetSystemTime();
  if (done && m_doneShown && !m_doneSeen) {
    m_doneSeen = true;
    m_doneSeenTime = now;
  }
  // Closed only once a frame has shown the load done. A load without a completion closes
  // the screen as well; m_completing keeps a tick during the closing animation from
  // closing and completing a second time.
  if (done && m_doneShown && static_cast<int32_t>(now - (m_openTime + kMinimumShowMs)) > 0 &&
      !m_completing && UploadsSettled(now)) {
    CompletionFunction completion = m_completion;
    m_completing = true;
    m_inCompletion = true;
    Close();
    m_completion.clear();
    if (completion) completion(result);
    m_inCompletion = false;
    // What the player pressed while the screen stood reaches none of the screens that
    // follow it, also while their first frame is drawn (the first draw of a world may take
    // long).
    OrinInterface::HoldInputUntilShown();
    // With a closing animation the screen is still up: Close starts the next at its end.
    if (m_completing && !IsOpen()) {
      m_completing = false;
      StartNextQueued();
    }
  }
  return Menu::OnTimer(time);
}

bool OrinLoadingScreen::UploadsSettled(uint32_t now) const {
  if (static_cast<int32_t>(now - (m_doneSeenTime + kUploadWaitMs)) > 0) return true;
  IDirect3DDevice9* device = zorn::get_d3d_device();
  if (device == nullptr) return true;
  // What one frame takes costs the frame after the screen no more than it would cost one
  // of the screen's; a budget of 0 takes nothing ahead of the draws.
  const plat::d3d9::PendingUploads pending = plat::d3d9::GetPendingUploads(device);
  return pending.budget == 0 || pending.bytes <= pending.budget;
}

int16_t OrinLoadingScreen::Close() {
  const int16_t answer = Menu::Close();
  // A screen whose closing animation ended after its completion starts the next
  // request now.
  if (!IsOpen() && m_completing && !m_inCompletion) {
    m_completing = false;
    StartNextQueued();
  }
  return answer;
}

int32_t OrinLoadingScreen::OnClose() {
  OrinInterface::SetIsMouseActive(m_savedMouse);
  OrinInterface::SetMouseOffPressListener(nullptr);
  // Closed without a completion (a script, the shutdown): the queued loads go with it,
  // unless the load is required and its completion still waits: then the load runs to its
  // end now, and its result waits for the next tick (CompleteClosedLoad), the queued loads
  // behind it.
  if (!m_completing && m_required && m_completion) {
    m_closedResult = FinishLoad();
    m_closedCompletion = m_completion;
  } else if (!m_completing) {
    m_queue.clear();
  }
  Reset();
  return Menu::OnClose();
}

int32_t OrinLoadingScreen::FinishLoad() {
  if (!m_worker) return 0;
  m_ready = true;
  m_worker->Join();
  m_worker.reset();
  cMutexLock lock(m_mutex);
  return m_result;
}

void OrinLoadingScreen::Reset() {
  // The worker is asked to stop between its steps, and waited for.
  m_cancel = true;
  FinishLoad();
  m_loadFunc.clear();
  m_completion.clear();
  {
    cMutexLock lock(m_mutex);
    m_done = false;
    m_result = 0;
  }
  m_ready = false;
  m_drawCount = 0;
  m_doneShown = false;
  m_doneSeen = false;
  m_cancel = false;
  m_progress = 0;
  m_required = false;
}

int32_t OrinLoadingScreen::RunLoad(const LoadFunction& load) {
  try {
    return load();
  } catch (const std::exception& failure) {
    xAssertFailedF("false", "The load ended with an exception: %s", failure.what());
  } catch (...) {
    xAssertFailed("false", "The load ended with an unknown exception");
  }
  return -1;
}

void OrinLoadingScreen::LoadThreadMain(OrinLoadingScreen* screen, LoadFunction load) {
  while (!screen->m_ready) cThread::Sleep(kReadyPollMs);
  const int32_t result = RunLoad(load);
  {
    cMutexLock lock(screen->m_mutex);
    screen->m_result = result;
    screen->m_done = true;
  }
  load.clear();
}
