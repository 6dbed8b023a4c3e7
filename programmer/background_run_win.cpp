#include "programmer/background_run_win.h"

#include "base/mbcs_text_win.h"

namespace programmer {

namespace {

class Locked {
 public:
  explicit Locked(CRITICAL_SECTION& lock) : lock_(lock) { EnterCriticalSection(&lock_); }
  ~Locked() { LeaveCriticalSection(&lock_); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  CRITICAL_SECTION& lock_;
};

}  // namespace

BackgroundRun::BackgroundRun(HWND window, UINT message, const std::string& program, int memoriesWritten)
    : window_(window),
      message_(message),
      tool_(program),
      engine_(
          tool_, *this,
          [this](unsigned long milliseconds, const std::function<bool()>& done, void* wake) {
            Wait(milliseconds, done, wake);
          },
          SystemOutputAssembler(), memoriesWritten),
      stop_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
  InitializeCriticalSection(&lock_);
}

BackgroundRun::~BackgroundRun() {
  if (thread_) {
    Stop();
    WaitForSingleObject(thread_.Get(), INFINITE);
  }
  DeleteCriticalSection(&lock_);
}

bool BackgroundRun::Start(const std::string& command) {
  // The tool starts on the window's thread, so that a failure is known at once.
  if (!engine_.Start(command)) return false;
  started_ = true;
  thread_.Attach(CreateThread(nullptr, 0, ThreadMain, this, 0, nullptr));
  // No thread to read it: the run is read here, which is slower to answer but loses nothing.
  if (!thread_) engine_.Run();
  return true;
}

void BackgroundRun::Stop() { SetEvent(stop_.Get()); }

namespace {

// The tool writes in the system's code page; on a Chinese system that is the
// program's own, and its bytes pass as they came, whatever they are.
std::string ProgramTextOf(const std::string& toolText) {
  if (GetACP() == 936) return toolText;
  return mbcs::ToCp936(mbcs::SystemToWide(toolText));
}

}  // namespace

RunOutcome BackgroundRun::Outcome() const {
  RunOutcome outcome = engine_.Outcome();
  outcome.lastOutput = ProgramTextOf(outcome.lastOutput);
  return outcome;
}

std::string BackgroundRun::Output() const { return ProgramTextOf(engine_.Output()); }

BackgroundRun::News BackgroundRun::Take(std::size_t most) {
  const Locked locked(lock_);
  News news;
  const std::size_t left = news_.output.size() - taken_;
  const std::size_t part =
      left > most ? mbcs::WholeCharsWithin(news_.output, taken_, most, mbcs::IsLeadByteCp936) : left;
  news.output.assign(news_.output, taken_, part);
  taken_ += part;
  news.permille = news_.permille;
  news.exited = news_.exited;
  news_.exited = false;
  if (taken_ < news_.output.size()) {
    // The taker comes back for the rest; until then no message is posted.
    news.more = true;
    return news;
  }
  news.finished = news_.finished;
  news_ = News();
  taken_ = 0;
  posted_ = false;
  return news;
}

DWORD WINAPI BackgroundRun::ThreadMain(void* self) {
  static_cast<BackgroundRun*>(self)->engine_.Run();
  return 0;
}

// The engine's wait, on the reading thread: the tool's exit and a stop end it early.
void BackgroundRun::Wait(unsigned long milliseconds, const std::function<bool()>& done, void* wake) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (WaitForSingleObject(stop_.Get(), 0) == WAIT_OBJECT_0) engine_.Stop();
    if (!exitSeen_ && tool_.Exited()) {
      // Read and written here only; the news carries it across.
      exitSeen_ = true;
      const Locked locked(lock_);
      news_.exited = true;
      Post();
    }
    if (done && done()) break;
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= milliseconds) break;
    // Slices, as the tool's output gives no signal of its own.
    const DWORD slice = milliseconds - elapsed < 50 ? milliseconds - elapsed : 50;
    HANDLE handles[2] = {stop_.Get(), wake};
    WaitForMultipleObjects(wake ? 2 : 1, handles, FALSE, slice);
  }
}

// Under lock_: one message waits at most, however fast the news comes.
void BackgroundRun::Post() {
  if (posted_) return;
  posted_ = PostMessageA(window_, message_, 0, 0) != FALSE;
}

void BackgroundRun::OutputAdded(std::string_view text) {
  const Locked locked(lock_);
  news_.output += ProgramTextOf(std::string(text));
  Post();
}

void BackgroundRun::Progress(int permille) {
  const Locked locked(lock_);
  news_.permille = permille;
  Post();
}

void BackgroundRun::Finished(const RunOutcome&) {
  if (!started_) return;
  const Locked locked(lock_);
  news_.finished = true;
  Post();
}

}  // namespace programmer
