// How long "写芯片" takes through Burnlark, from the click to the end of its
// read loop, against the same tool run alone through the same run engine; and
// how fast the dialog answers while a tool floods it with output; and, hands-free,
// how long a chip sits in the socket before its write starts, and what one poll costs.
// It prints figures and judges nothing by time: under Wine, on a small shared
// machine, they are noisy.
//
//   bench_write [--fake-runs N] [--real-runs N] [--flood-runs N] [--next-runs N]
//               [--production-chips N] [--startup-runs N] [--poll-ms N]
//               [--only fake|real|windows|flood|next|production|startup|sockets]
//               [--sockets-seconds N] [--transfer-ms N] [--sockets-tool windows|bridge]
//
// Programs come from the environment, as Unix paths (bench/run.sh sets them):
// BURNLARK_EXE, FAKE_AVRDUDE_EXE, AVRDUDE_BRIDGE_EXE, USBASP_SIM_LIB,
// AVRDUDE_WIN_DIR.
//
// The end of Burnlark's loop, seen from outside: the result line after the
// tool's output ("\r\n\r\n写芯片..." as the last line), which comes with the
// tool's last output in the same refresh.
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/dialog_driver.h"
#include "driver/intel_hex.h"
#include "base/mbcs_text_win.h"
#include "programmer/chip_watch.h"
#include "programmer/plain_wait_win.h"
#include "programmer/run_engine.h"
#include "programmer/tool_run.h"
#include "production_cost.h"
#include "startup.h"
#include "resource.h"

namespace {

using Clock = std::chrono::steady_clock;

// What Burnlark runs and previews for m8, a.hex and b.hex.
const char kRunCommand[] = "avrdude -p m8 -c usbasp -U flash:w:a.hex:a -U eeprom:w:b.hex:a \r\n";
const char kPreview[] = "avrdude -p m8 -c usbasp -U flash:w:a.hex:a -U eeprom:w:b.hex:a\r\n";
// "\r\n写芯片" in code page 936: the start of the result line after its blank line.
const char kResultStart[] = "\r\n\r\n\xD0\xB4\xD0\xBE\xC6\xAC";
// The result line of a successful run after output that ends its last line: "\r\n写芯片成功。\r\n".
const char kSuccessAfterOutput[] = "\r\n\xD0\xB4\xD0\xBE\xC6\xAC\xB3\xC9\xB9\xA6\xA1\xA3\r\n";
const char kConfig[] = "[MCUType]\r\nMCUTypeString=2313,m8\r\nLastMCUType=m8\r\n";

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

using driver::CountLines;
using driver::FromEnvironment;

// The bridge's line that runs avrdude 7.3 as scripts/avrdude-win.sh built it for
// Linux (AVRDUDE_WIN_DIR, a Unix path), not the machine's /usr/bin/avrdude.
std::string LinuxAvrdudeSetting() {
  const char* builds = std::getenv("AVRDUDE_WIN_DIR");
  return builds && *builds ? "AVRDUDE=" + std::string(builds) + "/linux/avrdude\n" : std::string();
}

// ---------------------------------------------------------------- figures

struct Stats {
  double median = 0, min = 0, max = 0;
};

Stats Summarise(std::vector<double> values) {
  Stats s;
  if (values.empty()) return s;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  s.min = values.front();
  s.max = values.back();
  return s;
}

struct Row {
  double app = 0;         // click to the end of Burnlark's loop, s
  double painted = 0;     // click to the result line painted, s
  double toolExit = 0;    // click to the tool's exit as seen from outside, s
  double lastText = 0;    // click to the output area's last change before the preview, s
  double alone = 0;       // the tool alone, start to the end of its output, s
  double toolStart = 0;   // click to the tool's process created (its own clock), s
  double aloneStart = 0;  // the engine's start to the tool's process created, alone, s
  double toolLife = 0;    // the tool's process, created to exited, through Burnlark, s
  double aloneLife = 0;   // the same, alone, s
  double Tail() const { return app - toolExit; }
  double PaintedTail() const { return painted - toolExit; }
  double Quiet() const { return app - lastText; }
  double Ratio() const { return app / alone; }
};

void PrintRows(const std::vector<Row>& rows) {
  std::printf("  %-7s %11s %8s %8s %12s %12s %12s %12s\n", "run", "Burnlark s", "alone s", "ratio", "tool exit s",
              "tail ms", "painted ms", "quiet ms");
  const auto print = [](const char* label, double app, double alone, double ratio, double toolExit, double tail,
                        double painted, double quiet) {
    std::printf("  %-7s %11.3f %8.3f %8.3f %12.3f %12.0f %12.0f %12.0f\n", label, app, alone, ratio, toolExit, tail,
                painted, quiet);
  };
  std::vector<double> app, alone, ratio, toolExit, tail, painted, quiet;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    print(std::to_string(i + 1).c_str(), r.app, r.alone, r.Ratio(), r.toolExit, r.Tail() * 1000, r.PaintedTail() * 1000,
          r.Quiet() * 1000);
    app.push_back(r.app);
    alone.push_back(r.alone);
    ratio.push_back(r.Ratio());
    toolExit.push_back(r.toolExit);
    tail.push_back(r.Tail() * 1000);
    painted.push_back(r.PaintedTail() * 1000);
    quiet.push_back(r.Quiet() * 1000);
  }
  const Stats a = Summarise(app), o = Summarise(alone), q = Summarise(ratio), t = Summarise(toolExit),
              l = Summarise(tail), p = Summarise(painted), w = Summarise(quiet);
  print("median", a.median, o.median, q.median, t.median, l.median, p.median, w.median);
  print("min", a.min, o.min, q.min, t.min, l.min, p.min, w.min);
  print("max", a.max, o.max, q.max, t.max, l.max, p.max, w.max);
  std::printf("  lag after the tool exits (final output and result line): median %.0f ms, painted %.0f ms\n", l.median,
              p.median);
  if (o.median > 0) std::printf("  ratio of the medians: %.3f\n", a.median / o.median);
  // Where the difference lies: before the tool runs, while it runs, or after.
  std::vector<double> start, aloneStart, life, aloneLife;
  for (const Row& r : rows) {
    start.push_back(r.toolStart * 1000);
    aloneStart.push_back(r.aloneStart * 1000);
    life.push_back(r.toolLife * 1000);
    aloneLife.push_back(r.aloneLife * 1000);
  }
  const Stats s = Summarise(start), so = Summarise(aloneStart), f = Summarise(life), fo = Summarise(aloneLife);
  std::printf("  to the tool's process created: Burnlark (from the click) median %.1f ms (%.1f-%.1f), alone %.1f ms\n",
              s.median, s.min, s.max, so.median);
  std::printf("  the tool's process, created to exited: Burnlark median %.0f ms, alone %.0f ms\n", f.median, fo.median);
  std::fflush(stdout);
}

// ---------------------------------------------------------------- the tool alone

struct AloneRun {
  bool ok = false;
  double seconds = 0;
  double created = 0;  // the start to the tool's process created, s
  double life = 0;     // the tool's process, created to exited, s
  std::string output;
};

// A moment on the clock processes are stamped with.
double FileTimeSeconds(const FILETIME& t) {
  return (static_cast<double>(t.dwHighDateTime) * 4294967296.0 + t.dwLowDateTime) / 1e7;
}

double PreciseNow() {
  FILETIME now;
  GetSystemTimePreciseAsFileTime(&now);
  return FileTimeSeconds(now);
}

// When `process` was created and how long it lived, from the system's own
// stamps: false while it still runs.
bool ProcessSpan(HANDLE process, double since, double& created, double& life) {
  FILETIME creation, exit, kernel, user;
  if (!GetProcessTimes(process, &creation, &exit, &kernel, &user)) return false;
  if (exit.dwHighDateTime == 0 && exit.dwLowDateTime == 0) return false;
  created = FileTimeSeconds(creation) - since;
  life = FileTimeSeconds(exit) - FileTimeSeconds(creation);
  return true;
}

// Nothing to show: the engine's output is read once the run is over.
class Unseen final : public programmer::RunObserver {
 public:
  void OutputAdded(std::string_view) override {}
  void Progress(int) override {}
  void Finished(const programmer::RunOutcome&) override {}
};

// Runs `commandLine` through the engine Burnlark runs it with, paced the same
// way, but waiting plainly: no window to keep alive. The tool is started by
// its full path, as Burnlark starts the one beside it, from the current
// folder, which the caller sets to the bench folder.
AloneRun RunToolAlone(const std::string& commandLine) {
  AloneRun run;
  char folder[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, folder);
  programmer::ToolRun tool(std::string(folder) + "\\avrdude.exe");
  Unseen unseen;
  programmer::RunEngine engine(tool, unseen, programmer::PlainWait, programmer::SystemOutputAssembler(), 2);
  const double since = PreciseNow();
  const auto start = Clock::now();
  if (!engine.Start(commandLine)) return run;
  const programmer::RunOutcome& outcome = engine.Run();
  run.seconds = Seconds(Clock::now() - start);
  ProcessSpan(tool.Process(), since, run.created, run.life);
  run.output = engine.Output();
  run.ok = outcome.ending == programmer::RunOutcome::Ending::Exited;
  return run;
}

// ---------------------------------------------------------------- through Burnlark

// The avrdude.exe that Burnlark started, opened to see when it ends.
HANDLE OpenTool(DWORD burnlarkId) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return nullptr;
  HANDLE tool = nullptr;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && !tool; more = Process32NextW(snapshot, &entry)) {
    // A console host may be Burnlark's child too; only the tool counts.
    if (entry.th32ParentProcessID == burnlarkId && _wcsicmp(entry.szExeFile, L"avrdude.exe") == 0) {
      tool = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
    }
  }
  CloseHandle(snapshot);
  return tool;
}

long TextLength(HWND hwnd) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 10000, &length)) return -1;
  return static_cast<long>(length);
}

long WideLength(const std::string& text) {
  return MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
}

// Typing into the flash box recomposes the preview.
bool ShowPreview(driver::Burnlark& app) {
  app.SetText(IDC_FLASH_FILE, "a.hex");
  if (app.Text(IDC_OUTPUT) == kPreview) return true;
  SendMessageW(app.Dialog(), WM_COMMAND, MAKEWPARAM(IDC_FLASH_FILE, EN_CHANGE),
               reinterpret_cast<LPARAM>(app.Item(IDC_FLASH_FILE)));
  return app.Text(IDC_OUTPUT) == kPreview;
}

struct AppRun {
  bool ok = false;
  double loopEnd = 0;   // click to the result line, s
  double painted = 0;   // click to the output area with nothing left to paint after the result line, s
  double toolExit = 0;  // click to the tool's exit, s
  double lastText = 0;  // click to the last change of the output area before the preview, s
  double created = 0;   // click to the tool's process created, s
  double life = 0;      // the tool's process, created to exited, s
  long longest = 0;     // the longest text the output area showed, in characters
  std::string problem;
};

AppRun WriteThroughBurnlark(driver::Burnlark& app, DWORD pollMs) {
  AppRun run;
  if (!ShowPreview(app)) {
    run.problem = "the output area does not show the command preview: " + app.Text(IDC_OUTPUT);
    return run;
  }
  HWND output = app.Item(IDC_OUTPUT);
  const long previewLength = WideLength(kPreview);
  HANDLE tool = nullptr;
  bool toolEnded = false;
  long shown = previewLength;
  std::string shownText;

  const double since = PreciseNow();
  const auto start = Clock::now();
  app.Click(IDC_WRITE_CHIP);
  for (;;) {
    if (!tool) tool = OpenTool(app.ProcessId());
    if (tool && !toolEnded && WaitForSingleObject(tool, 0) == WAIT_OBJECT_0) {
      toolEnded = true;
      run.toolExit = Seconds(Clock::now() - start);
    }
    const long length = TextLength(output);
    const auto now = Clock::now();
    if (length < 0) {
      run.problem = "the dialog did not answer WM_GETTEXTLENGTH";
      break;
    }
    run.longest = std::max(run.longest, length);
    if (length != shown) {
      shown = length;
      shownText = app.WindowText(output);
      const std::size_t result = shownText.rfind(kResultStart);
      if (result != std::string::npos && shownText.find("\r\n", result + 4) == shownText.size() - 2) {
        run.loopEnd = Seconds(now - start);
        run.ok = true;
        // The user sees the result once it is painted, scroll bars and all.
        while (GetUpdateRect(output, nullptr, FALSE) && Clock::now() - start < std::chrono::seconds(180)) Sleep(1);
        run.painted = Seconds(Clock::now() - start);
        break;
      }
      run.lastText = Seconds(now - start);
    }
    if (now - start > std::chrono::seconds(180)) {
      run.problem = "the run did not end within 180 s";
      break;
    }
    Sleep(pollMs);
  }

  // The signal is only good if the tool had ended by then and nothing follows.
  if (run.ok) {
    if (!tool) {
      run.ok = false;
      run.problem = "the tool's process was never seen";
    } else if (!toolEnded) {
      if (WaitForSingleObject(tool, 0) == WAIT_OBJECT_0) {
        run.toolExit = run.loopEnd;  // ended between the last two polls
      } else {
        run.ok = false;
        run.problem = "the result line came while the tool still ran";
      }
    }
    Sleep(300);
    if (run.ok && app.Text(IDC_OUTPUT) != shownText) {
      run.ok = false;
      run.problem = "output arrived after the result line";
    }
  }
  if (tool) {
    WaitForSingleObject(tool, 30000);
    ProcessSpan(tool, since, run.created, run.life);
    CloseHandle(tool);
  }
  return run;
}

// ---------------------------------------------------------------- bench folders

struct Folder {
  std::string path;
  std::string File(const std::string& name) const { return path + "\\" + name; }
};

void RemoveTree(const std::string& path) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      const std::string child = path + "\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(child);
      } else {
        DeleteFileA(child.c_str());
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  RemoveDirectoryA(path.c_str());
}

bool MakeFolder(const char* name, const std::string& burnlark, Folder& folder) {
  folder.path = driver::MakeTestFolder(name);
  if (folder.path.empty()) return false;
  driver::WriteFileBytes(folder.File("config.ini"), kConfig);
  return CopyFileA(burnlark.c_str(), folder.File("Burnlark.exe").c_str(), FALSE) != FALSE;
}

// A bench folder with Burnlark and `tool` as avrdude.exe, made the current
// folder: the tool runs there, as it runs in Burnlark's. On leaving, the old
// current folder comes back and the bench folder goes.
class BenchFolder {
 public:
  BenchFolder(const char* name, const std::string& burnlark, const std::string& tool) {
    GetCurrentDirectoryA(MAX_PATH, home_);
    ok_ = MakeFolder(name, burnlark, folder_) && CopyFileA(tool.c_str(), folder_.File("avrdude.exe").c_str(), FALSE) &&
          SetCurrentDirectoryA(folder_.path.c_str());
  }
  ~BenchFolder() {
    SetCurrentDirectoryA(home_);
    RemoveTree(folder_.path);
  }
  BenchFolder(const BenchFolder&) = delete;
  BenchFolder& operator=(const BenchFolder&) = delete;

  bool Ok() const { return ok_; }
  const Folder& Get() const { return folder_; }

 private:
  char home_[MAX_PATH] = {};
  Folder folder_;
  bool ok_ = false;
};

bool Launch(driver::Burnlark& app, const Folder& folder) {
  if (!app.Start(folder.File("Burnlark.exe"), folder.path)) return false;
  app.SetText(IDC_EEPROM_FILE, "b.hex");
  return ShowPreview(app);
}

void Close(driver::Burnlark& app) {
  app.CloseBox();
  app.WaitForExit(10000);
}

// ---------------------------------------------------------------- the fake tool

// avrdude -v writing both memories of an ATmega8 into a pipe, as a fake-avrdude
// script: stderr lines with CR LF, progress bars one '#' at a time with the
// work in between (avrdude's form when its stderr is no terminal).
std::string FakeAvrdudeScript(unsigned& sleptMs) {
  std::string s;
  sleptMs = 0;
  auto line = [&](const std::string& text) { s += "err " + text + "\n"; };
  auto pause = [&](unsigned ms) {
    s += "sleep " + std::to_string(ms) + "\n";
    sleptMs += ms;
  };
  auto bar = [&](const char* title, unsigned msPerStep) {
    s += std::string("errraw \\r\\n") + title + " | \n";
    for (int i = 0; i < 50; ++i) {
      s += "errraw #\n";
      pause(msPerStep);
    }
    char tail[64];
    std::snprintf(tail, sizeof tail, "errraw  | 100%% %.2fs\\r\\n\\r\\n\n", msPerStep * 50 / 1000.0);
    s += tail;
  };

  pause(20);
  line("");
  line("avrdude: Version 7.3");
  line("         Copyright the AVRDUDE authors;");
  line("         see https://github.com/avrdudes/avrdude/blob/main/AUTHORS");
  line("");
  line("         System wide configuration file is C:\\\\avrdude\\\\avrdude.conf");
  line("");
  line("         Using Port                    : usb");
  line("         Using Programmer              : usbasp");
  pause(30);
  line("avrdude: input file a.hex auto detected as Intel Hex");
  line("avrdude: input file b.hex auto detected as Intel Hex");
  line("         AVR Part                      : ATmega8");
  line("         Chip Erase delay              : 10000 us");
  line("         RESET disposition             : possible i/o");
  line("         Serial program mode           : yes");
  line("         Memory Detail                 :");
  line("");
  line("                                           Block Poll               Page                       Polled");
  line("           Memory Type Alias    Mode Delay Size  Indx Paged  Size   Size #Pages MinW  MaxW   ReadBack");
  line("           ----------- -------- ---- ----- ----- ---- ------ ------ ---- ------ ----- ----- ---------");
  line("           eeprom                  4    20   128    0 no        512    4      0  9000  9000 0xff 0xff");
  line("           flash                  33    10    64    0 yes      8192   64    128  4500  4500 0xff 0x00");
  line("           lfuse                   0     0     0    0 no          1    1      0  2000  2000 0x00 0x00");
  line("           hfuse                   0     0     0    0 no          1    1      0  2000  2000 0x00 0x00");
  line("           lock                    0     0     0    0 no          1    1      0  2000  2000 0x00 0x00");
  line("           signature               0     0     0    0 no          3    1      0     0     0 0x00 0x00");
  line("           calibration             0     0     0    0 no          4    1      0     0     0 0x00 0x00");
  line("");
  line("         Programmer Type : usbasp");
  line("         Description     : USBasp, http://www.fischl.de/usbasp/");
  line("");
  pause(150);
  line("avrdude: auto set sck period (because given equals null)");
  line("avrdude: AVR device initialized and ready to accept instructions");
  pause(50);
  line("avrdude: device signature = 0x1e9307 (probably m8)");
  line("avrdude: safemode: lfuse reads as E1");
  line("avrdude: safemode: hfuse reads as D9");
  line("avrdude: erasing chip");
  pause(100);
  line("avrdude: reading input file a.hex for flash");
  line("         with 8192 bytes in 1 section within [0, 0x1fff]");
  line("         using 128 pages and 0 pad bytes");
  line("avrdude: writing 8192 bytes flash ...");
  bar("Writing", 24);
  line("avrdude: 8192 bytes of flash written");
  line("avrdude: verifying flash memory against a.hex");
  bar("Reading", 12);
  line("avrdude: 8192 bytes of flash verified");
  line("avrdude: reading input file b.hex for eeprom");
  line("         with 512 bytes in 1 section within [0, 0x1ff]");
  line("         using 128 pages and 0 pad bytes");
  line("avrdude: writing 512 bytes eeprom ...");
  bar("Writing", 14);
  line("avrdude: 512 bytes of eeprom written");
  line("avrdude: verifying eeprom memory against b.hex");
  bar("Reading", 2);
  line("avrdude: 512 bytes of eeprom verified");
  line("");
  line("avrdude done.  Thank you.");
  line("");
  return s;
}

// ---------------------------------------------------------------- one benchmark, two tools

// What sets a benchmark apart: the tool behind avrdude.exe, what it needs
// beside it, and how a run shows that it did its work.
class ToolSetup {
 public:
  virtual ~ToolSetup() = default;
  virtual const char* Name() const = 0;
  // The program that stands as avrdude.exe; empty with a message when it is not named.
  virtual std::string Tool() = 0;
  virtual void LayOut(const Folder& folder) = 0;
  virtual void BeforeRun() = 0;
  // Empty when the run through Burnlark did its work, else what went wrong.
  virtual std::string CheckAppRun() const = 0;
  virtual std::string CheckAloneRun(const AloneRun&) const { return std::string(); }
  // Whether every run prints the same output, so Burnlark must show it all each time.
  virtual bool SameOutputEveryRun() const { return false; }
  virtual void Describe(const AloneRun& warmAlone) const = 0;
};

class FakeTool : public ToolSetup {
 public:
  const char* Name() const override { return "fake-tool benchmark"; }
  std::string Tool() override {
    const std::string fake = FromEnvironment("FAKE_AVRDUDE_EXE");
    if (fake.empty()) std::printf("%s: FAKE_AVRDUDE_EXE must name the program\n", Name());
    return fake;
  }
  void LayOut(const Folder& folder) override {
    driver::WriteFileBytes(folder.File("fake-avrdude.script"), FakeAvrdudeScript(sleptMs_));
    log_ = folder.File("fake-avrdude.log");
  }
  void BeforeRun() override { endedBefore_ = CountLines(driver::ReadFileBytes(log_), "END "); }
  std::string CheckAppRun() const override {
    const std::string log = driver::ReadFileBytes(log_);
    const std::string cmdline = "CMDLINE avrdude -p m8 -c usbasp -U flash:w:a.hex:a -U eeprom:w:b.hex:a\r\n";
    if (log.find(cmdline) == std::string::npos) return "Burnlark ran another command line";
    return CountLines(log, "END ") - endedBefore_ == 1 ? std::string() : "the tool did not end exactly once";
  }
  bool SameOutputEveryRun() const override { return true; }
  void Describe(const AloneRun& warmAlone) const override {
    std::printf("\n== Fake tool: fake-avrdude as avrdude.exe, an avrdude -v log of %zu bytes, %.2f s of sleeps\n",
                warmAlone.output.size(), sleptMs_ / 1000.0);
  }

 private:
  unsigned sleptMs_ = 0;
  std::string log_;
  int endedBefore_ = 0;  // END lines in the log before the run
};

// avrdude 7.3 with the simulated USBasp: behind the bridge, the Linux build
// with the simulator preloaded; or, `windowsBuild`, the avrdude.exe of
// scripts/avrdude-win.sh built against the simulator, a Windows program
// started as users' avrdude.exe is, with no bridge and no shell in between.
class RealTool : public ToolSetup {
 public:
  explicit RealTool(bool windowsBuild = false) : windowsBuild_(windowsBuild) {}
  const char* Name() const override { return windowsBuild_ ? "windows-avrdude benchmark" : "real-tool benchmark"; }
  std::string Tool() override {
    if (windowsBuild_) {
      const char* builds = std::getenv("AVRDUDE_WIN_DIR");
      if (!builds || !*builds) {
        std::printf("%s: AVRDUDE_WIN_DIR must name the builds of scripts/avrdude-win.sh\n", Name());
        return std::string();
      }
      build_ = driver::UnixToWindowsPath(builds) + "\\x86_64-sim\\";
      return build_ + "avrdude.exe";
    }
    const std::string bridge = FromEnvironment("AVRDUDE_BRIDGE_EXE");
    const char* library = std::getenv("USBASP_SIM_LIB");
    if (bridge.empty() || !library || !*library) {
      std::printf("%s: AVRDUDE_BRIDGE_EXE and USBASP_SIM_LIB must name the programs\n", Name());
      return std::string();
    }
    library_ = library;
    return bridge;
  }
  void LayOut(const Folder& folder) override {
    state_ = folder.File("chip");
    flash_ = driver::RandomBytes(8192, 1);
    eeprom_ = driver::RandomBytes(512, 2);
    CreateDirectoryA(state_.c_str(), nullptr);
    driver::WriteFileBytes(folder.File("a.hex"), driver::IntelHex(flash_));
    driver::WriteFileBytes(folder.File("b.hex"), driver::IntelHex(eeprom_));
    if (windowsBuild_) {
      CopyFileA((build_ + "avrdude.conf").c_str(), folder.File("avrdude.conf").c_str(), FALSE);
      driver::WriteFileBytes(folder.File("usbasp-sim.env"),
                             "USBASP_SIM_CHIP=m8\r\nUSBASP_SIM_STATE_DIR=" + state_ + "\r\n");
      return;
    }
    driver::WriteFileBytes(folder.File("avrdude-bridge.env"), LinuxAvrdudeSetting() + "LD_PRELOAD=" + library_ +
                                                                  "\nUSBASP_SIM_CHIP=m8\nUSBASP_SIM_STATE_DIR=" +
                                                                  driver::WindowsToUnixPath(state_) + "\n");
  }
  // Each run starts from a new, erased chip, so every run does the same work.
  void BeforeRun() override {
    for (const char* name : {"flash.bin", "eeprom.bin", "fuses.bin"}) DeleteFileA((state_ + "\\" + name).c_str());
  }
  std::string CheckAppRun() const override { return HoldsTheImages() ? std::string() : kNotWritten; }
  std::string CheckAloneRun(const AloneRun& alone) const override {
    const bool verified = alone.output.find("8192 bytes of flash verified") != std::string::npos &&
                          alone.output.find("512 bytes of eeprom verified") != std::string::npos;
    return verified && HoldsTheImages() ? std::string() : std::string(kNotWritten) + ":\n" + alone.output;
  }
  void Describe(const AloneRun& warmAlone) const override {
    std::printf(windowsBuild_
                    ? "\n== Windows avrdude: avrdude 7.3 for Windows built with the simulated USBasp, ATmega8,\n"
                    : "\n== Real tool: avrdude 7.3 behind the bridge, simulated USBasp and ATmega8,\n");
    std::printf("   8 KiB flash + 512 B EEPROM written and verified; avrdude's log is %zu bytes\n",
                warmAlone.output.size());
  }

 private:
  static constexpr char kNotWritten[] = "the chip does not hold the images";
  bool HoldsTheImages() const {
    return driver::ReadFileBytes(state_ + "\\flash.bin") == flash_ &&
           driver::ReadFileBytes(state_ + "\\eeprom.bin") == eeprom_;
  }

  bool windowsBuild_;
  std::string build_;  // the Windows build's folder, with its avrdude.conf
  std::string library_;
  std::string state_;  // the simulator's state folder
  std::string flash_, eeprom_;
};

// One run through Burnlark and one of the tool alone; empty when both did their work.
std::string RunBoth(ToolSetup& setup, driver::Burnlark& app, DWORD pollMs, AppRun& viaApp, AloneRun& alone) {
  setup.BeforeRun();
  viaApp = WriteThroughBurnlark(app, pollMs);
  if (!viaApp.ok) return viaApp.problem;
  std::string problem = setup.CheckAppRun();
  if (!problem.empty()) return problem;
  setup.BeforeRun();
  alone = RunToolAlone(kRunCommand);
  if (!alone.ok) return "the tool alone did not start, or did not exit";
  return setup.CheckAloneRun(alone);
}

bool Benchmark(ToolSetup& setup, const char* folderName, int runs, DWORD pollMs) {
  const std::string burnlark = FromEnvironment("BURNLARK_EXE");
  if (burnlark.empty()) {
    std::printf("%s: BURNLARK_EXE must name the program\n", setup.Name());
    return false;
  }
  const std::string tool = setup.Tool();
  if (tool.empty()) return false;
  const BenchFolder bench(folderName, burnlark, tool);
  const Folder& folder = bench.Get();
  if (!bench.Ok()) {
    std::printf("%s: cannot lay out %s\n", setup.Name(), folder.path.c_str());
    return false;
  }
  setup.LayOut(folder);

  bool good = true;
  {
    driver::Burnlark app;
    if (!Launch(app, folder)) {
      std::printf("%s: Burnlark did not start or shows no preview\n", setup.Name());
      return false;
    }

    // One run of each, not counted: it loads what the later runs find cached.
    AppRun warmApp;
    AloneRun warmAlone;
    const std::string warmProblem = RunBoth(setup, app, pollMs, warmApp, warmAlone);
    if (!warmProblem.empty()) {
      std::printf("%s: the first run went wrong: %s\n", setup.Name(), warmProblem.c_str());
      Close(app);
      return false;
    }
    const long expectedLongest = WideLength(std::string(kRunCommand) + warmAlone.output + kSuccessAfterOutput);

    setup.Describe(warmAlone);
    std::printf("   %d runs after one uncounted run of each; output area polled every %lu ms\n", runs,
                static_cast<unsigned long>(pollMs));
    std::printf("   warm-up: Burnlark %.3f s, alone %.3f s\n", warmApp.loopEnd, warmAlone.seconds);

    std::vector<Row> rows;
    for (int i = 0; i < runs; ++i) {
      AppRun viaApp;
      AloneRun alone;
      const std::string problem = RunBoth(setup, app, pollMs, viaApp, alone);
      if (!problem.empty()) {
        std::printf("  run %d discarded: %s\n", i + 1, problem.c_str());
        good = false;
        continue;
      }
      if (setup.SameOutputEveryRun() && viaApp.longest != expectedLongest) {
        std::printf("  run %d: the output area showed at most %ld characters, the run %ld\n", i + 1, viaApp.longest,
                    expectedLongest);
      }
      rows.push_back(Row{viaApp.loopEnd, viaApp.painted, viaApp.toolExit, viaApp.lastText, alone.seconds,
                         viaApp.created, alone.created, viaApp.life, alone.life});
    }
    PrintRows(rows);
    Close(app);
  }
  return good;
}

// ---------------------------------------------------------------- answering during a flood

// How fast the dialog answers while a tool floods it with 10 MB in one write:
// a message sent to the dialog every `pollMs`, from the click to the tool's
// exit, timed to its answer. Each run's flood is shown in full before the next.
bool FloodBenchmark(int runs, DWORD pollMs) {
  const std::string burnlark = FromEnvironment("BURNLARK_EXE");
  const std::string fake = FromEnvironment("FAKE_AVRDUDE_EXE");
  if (burnlark.empty() || fake.empty()) {
    std::printf("flood benchmark: BURNLARK_EXE and FAKE_AVRDUDE_EXE must name the programs\n");
    return false;
  }
  Folder folder;
  if (!MakeFolder("bench-flood", burnlark, folder) ||
      !CopyFileA(fake.c_str(), folder.File("avrdude.exe").c_str(), FALSE)) {
    std::printf("flood benchmark: cannot lay out %s\n", folder.path.c_str());
    RemoveTree(folder.path);
    return false;
  }
  constexpr unsigned long kFloodBytes = 10485760;
  driver::WriteFileBytes(folder.File("fake-avrdude.script"),
                         "burst out " + std::to_string(kFloodBytes) + "\nout end of the flood\n");

  bool good = true;
  std::vector<double> all;
  {
    driver::Burnlark app;
    if (!Launch(app, folder)) {
      std::printf("flood benchmark: Burnlark did not start or shows no preview\n");
      RemoveTree(folder.path);
      return false;
    }
    std::printf("\n== Answering during a flood: fake-avrdude writes %lu bytes in one call\n", kFloodBytes);
    std::printf("   WM_NULL sent to the dialog every %lu ms from the click to the tool's exit\n",
                static_cast<unsigned long>(pollMs));
    std::printf("  %-7s %8s %10s %10s %10s %10s\n", "run", "answers", "median ms", "p90 ms", "max ms", "run s");
    for (int i = 0; i < runs && good; ++i) {
      std::vector<double> answers;
      const auto start = Clock::now();
      if (!app.Click(IDC_WRITE_CHIP)) {
        good = false;
        break;
      }
      HANDLE tool = nullptr;
      while (!tool && Clock::now() - start < std::chrono::seconds(30)) {
        tool = OpenTool(app.ProcessId());
        if (!tool) Sleep(5);
      }
      while (tool && WaitForSingleObject(tool, 0) == WAIT_TIMEOUT) {
        const auto sent = Clock::now();
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutW(app.Dialog(), WM_NULL, 0, 0, SMTO_NORMAL, 60000, &result)) {
          std::printf("  run %d: the dialog did not answer within 60 s\n", i + 1);
          good = false;
          break;
        }
        answers.push_back(Seconds(Clock::now() - sent) * 1000);
        Sleep(pollMs);
      }
      if (tool) CloseHandle(tool);
      // The run is over when "写芯片" takes clicks again.
      while (good && !IsWindowEnabled(app.Item(IDC_WRITE_CHIP))) {
        if (Clock::now() - start > std::chrono::seconds(300)) {
          std::printf("  run %d did not end within 300 s\n", i + 1);
          good = false;
        }
        Sleep(20);
      }
      if (!tool || answers.empty()) {
        std::printf("  run %d: the tool was never seen running\n", i + 1);
        good = false;
      }
      if (!good) break;
      const double runSeconds = Seconds(Clock::now() - start);
      std::vector<double> sorted = answers;
      std::sort(sorted.begin(), sorted.end());
      const Stats stats = Summarise(answers);
      std::printf("  %-7d %8zu %10.0f %10.0f %10.0f %10.3f\n", i + 1, answers.size(), stats.median,
                  sorted[sorted.size() * 9 / 10], stats.max, runSeconds);
      all.insert(all.end(), answers.begin(), answers.end());
    }
    Close(app);
  }
  RemoveTree(folder.path);
  if (!all.empty()) {
    std::sort(all.begin(), all.end());
    const Stats stats = Summarise(all);
    std::printf("  all     %8zu %10.0f %10.0f %10.0f\n", all.size(), stats.median, all[all.size() * 9 / 10], stats.max);
  }
  std::fflush(stdout);
  return good;
}

}  // namespace

// ---------------------------------------------------------------- hands-free: the next chip

// The status line as it reads now, or "" when the dialog does not answer.
std::string StatusText(driver::Burnlark& app) { return app.Text(IDC_STATUS); }

bool WaitForStatus(driver::Burnlark& app, const std::string& part, int seconds) {
  const auto start = Clock::now();
  while (Clock::now() - start < std::chrono::seconds(seconds)) {
    if (StatusText(app).find(part) != std::string::npos) return true;
    Sleep(5);
  }
  return false;
}

// Each run empties the socket, waits until Burnlark waits for a chip, puts a
// fresh chip in and times it to the write's start (the status line's
// "正在写芯片"). Then one poll alone through the run engine, for its cost.
bool NextChipBenchmark(int runs) {
  const char* name = "hands-free benchmark";
  const std::string burnlark = FromEnvironment("BURNLARK_EXE"), bridge = FromEnvironment("AVRDUDE_BRIDGE_EXE");
  const char* library = std::getenv("USBASP_SIM_LIB");
  if (burnlark.empty() || bridge.empty() || !library || !*library) {
    std::printf("%s: BURNLARK_EXE, AVRDUDE_BRIDGE_EXE and USBASP_SIM_LIB must name the programs\n", name);
    return false;
  }
  const BenchFolder bench("bench-next", burnlark, bridge);
  const Folder& folder = bench.Get();
  if (!bench.Ok()) {
    std::printf("%s: cannot lay out %s\n", name, folder.path.c_str());
    return false;
  }
  driver::WriteFileBytes(folder.File("config.ini"), std::string(kConfig) + "[Production]\r\nEnabled=1\r\nAuto=1\r\n");
  driver::WriteFileBytes(folder.File("a.hex"), driver::IntelHex(driver::RandomBytes(8192, 1)));
  driver::WriteFileBytes(folder.File("b.hex"), driver::IntelHex(driver::RandomBytes(512, 2)));
  const std::string socket = folder.File("socket.txt");
  driver::WriteFileBytes(folder.File("avrdude-bridge.env"),
                         LinuxAvrdudeSetting() + "LD_PRELOAD=" + std::string(library) +
                             "\nUSBASP_SIM_CHIP=m8\nUSBASP_SIM_SOCKET=" + driver::WindowsToUnixPath(socket) + "\n");
  int chips = 0;
  const auto setSocket = [&](const std::string& lines) {
    driver::WriteFileBytes(folder.File("socket.tmp"), lines);
    MoveFileExA(folder.File("socket.tmp").c_str(), socket.c_str(), MOVEFILE_REPLACE_EXISTING);
  };
  const auto insertFreshChip = [&] {
    const std::string chip = folder.File("chip" + std::to_string(++chips));
    CreateDirectoryA(chip.c_str(), nullptr);
    setSocket("USBASP_SIM_STATE_DIR=" + driver::WindowsToUnixPath(chip) + "\n");
  };

  bool good = true;
  std::vector<double> delays;
  {
    driver::Burnlark app;
    if (!Launch(app, folder)) {
      std::printf("%s: Burnlark did not start or shows no preview\n", name);
      return false;
    }
    insertFreshChip();
    app.Click(IDC_WRITE_CHIP);
    if (!WaitForStatus(app, "\xC7\xEB\xC8\xA1\xCF\xC2", 60)) {  // 请取下
      std::printf("%s: the first write did not end in waiting: %s\n", name, StatusText(app).c_str());
      good = false;
    }
    for (int i = 0; good && i < runs; ++i) {
      setSocket("USBASP_SIM_FAULT=no-target\n");
      if (!WaitForStatus(app, "\xC7\xEB\xB7\xC5\xCF\xC2\xD2\xBB\xC6\xAC", 30)) {  // 请放下一片
        std::printf("%s: run %d: the empty socket was not seen: %s\n", name, i + 1, StatusText(app).c_str());
        good = false;
        break;
      }
      insertFreshChip();
      const auto inserted = Clock::now();
      if (!WaitForStatus(app, "\xD5\xFD\xD4\xDA\xD0\xB4\xD0\xBE\xC6\xAC", 30)) {  // 正在写芯片
        std::printf("%s: run %d: the chip was not written: %s\n", name, i + 1, StatusText(app).c_str());
        good = false;
        break;
      }
      delays.push_back(Seconds(Clock::now() - inserted));
      if (!WaitForStatus(app, "\xC7\xEB\xC8\xA1\xCF\xC2", 60)) {
        std::printf("%s: run %d: the write did not end in waiting: %s\n", name, i + 1, StatusText(app).c_str());
        good = false;
      }
    }
    app.Click(IDC_WRITE_CHIP);  // 停止
    Sleep(1000);
    Close(app);
  }

  std::vector<double> polls;
  insertFreshChip();
  for (int i = 0; i < runs; ++i) {
    const AloneRun poll = RunToolAlone("avrdude -p m8 -c usbasp -n\r\n");
    if (poll.ok) polls.push_back(poll.seconds);
  }

  std::printf("\n== Hands-free: avrdude 7.3 behind the bridge, simulated USBasp; polls every %lu ms\n",
              programmer::kPollPeriodMs);
  std::printf("   chip in the socket to the write's start, s:");
  for (double d : delays) std::printf(" %.2f", d);
  const Stats d = Summarise(delays), p = Summarise(polls);
  std::printf("\n   median %.2f s, min %.2f s, max %.2f s over %zu insertions\n", d.median, d.min, d.max,
              delays.size());
  std::printf(
      "   one poll alone (start, USB set-up, signature, exit): median %.3f s, min %.3f s, max %.3f s over %zu\n",
      p.median, p.min, p.max, polls.size());
  std::fflush(stdout);
  return good;
}

// ---------------------------------------------------------------- several USBasps

// One, two and three simulated USBasps in hands-free production, each for
// `seconds`: an operator who takes a written chip out as soon as its row (or,
// with one USBasp, the status line) says so and puts the next one in as soon
// as it asks, with no time for the hands. Chips written a minute, and the
// chip in the socket to its write's start.
bool SocketsBenchmark(int seconds, int transferMs, bool windowsBuild) {
  const char* name = "several USBasps benchmark";
  const std::string burnlark = FromEnvironment("BURNLARK_EXE"), bridge = FromEnvironment("AVRDUDE_BRIDGE_EXE");
  const char* library = std::getenv("USBASP_SIM_LIB");
  const char* builds = std::getenv("AVRDUDE_WIN_DIR");
  if (burnlark.empty() || (windowsBuild ? !builds || !*builds : bridge.empty() || !library || !*library)) {
    std::printf("%s: BURNLARK_EXE and %s must name the programs\n", name,
                windowsBuild ? "AVRDUDE_WIN_DIR" : "AVRDUDE_BRIDGE_EXE and USBASP_SIM_LIB");
    return false;
  }
  const std::string simBuild = windowsBuild ? driver::UnixToWindowsPath(builds) + "\\x86_64-sim\\" : "";
  // The simulator's settings name files by the paths of the avrdude that reads them.
  const auto simPath = [&](const std::string& path) { return windowsBuild ? path : driver::WindowsToUnixPath(path); };
  const char kWaiting[] = "\xB5\xC8\xB4\xFD\xD0\xBE\xC6\xAC";              // 等待芯片
  const char kWriting[] = "\xD5\xFD\xD4\xDA\xD0\xB4";                      // 正在写
  const char kDone[] = "\xB3\xC9\xB9\xA6";                                 // 成功
  const char kTakeOut[] = "\xC7\xEB\xC8\xA1\xCF\xC2";                      // 请取下
  const char kPutNext[] = "\xC7\xEB\xB7\xC5\xCF\xC2\xD2\xBB\xC6\xAC";      // 请放下一片
  const char kWritingChip[] = "\xD5\xFD\xD4\xDA\xD0\xB4\xD0\xBE\xC6\xAC";  // 正在写芯片
  double perMinute[4] = {0, 0, 0, 0};
  std::vector<double> delays[4], writes[4];
  bool good = true;
  for (int usbasps = 1; usbasps <= 3 && good; ++usbasps) {
    const BenchFolder bench("bench-sockets", burnlark, windowsBuild ? simBuild + "avrdude.exe" : bridge);
    const Folder& folder = bench.Get();
    if (!bench.Ok()) return false;
    driver::WriteFileBytes(folder.File("config.ini"), std::string(kConfig) + "[Production]\r\nEnabled=1\r\nAuto=1\r\n");
    driver::WriteFileBytes(folder.File("a.hex"), driver::IntelHex(driver::RandomBytes(8192, 1)));
    driver::WriteFileBytes(folder.File("b.hex"), driver::IntelHex(driver::RandomBytes(512, 2)));
    CreateDirectoryA(folder.File("locks").c_str(), nullptr);
    std::string env = (windowsBuild ? std::string() : LinuxAvrdudeSetting() + "LD_PRELOAD=" + library + "\n") +
                      "USBASP_SIM_CHIP=m8\nUSBASP_SIM_LOCK_DIR=" + simPath(folder.File("locks")) + "\n";
    const auto socketOf = [&](int k) { return folder.File("socket" + std::to_string(k) + ".txt"); };
    for (int k = 1; k <= usbasps; ++k) {
      env += (k == 1 ? std::string("USBASP_SIM_SOCKET=") : "USBASP_SIM_SOCKET_" + std::to_string(k) + "=") +
             simPath(socketOf(k)) + "\n";
    }
    if (windowsBuild) {
      CopyFileA((simBuild + "avrdude.conf").c_str(), folder.File("avrdude.conf").c_str(), FALSE);
      driver::WriteFileBytes(folder.File("usbasp-sim.env"), env);
    } else {
      driver::WriteFileBytes(folder.File("avrdude-bridge.env"), env);
    }
    int chips = 0;
    std::vector<std::string> made;
    const auto setSocket = [&](int k, const std::string& lines) {
      driver::WriteFileBytes(folder.File("socket.tmp"), "USBASP_SIM_SERIAL=SIM000" + std::to_string(k) +
                                                            "\nUSBASP_SIM_TRANSFER_MS=" + std::to_string(transferMs) +
                                                            "\n" + lines);
      MoveFileExA(folder.File("socket.tmp").c_str(), socketOf(k).c_str(), MOVEFILE_REPLACE_EXISTING);
    };
    const auto insert = [&](int k) {
      const std::string chip = folder.File("chip" + std::to_string(++chips));
      CreateDirectoryA(chip.c_str(), nullptr);
      made.push_back(chip);
      setSocket(k, "USBASP_SIM_STATE_DIR=" + simPath(chip) + "\n");
    };
    for (int k = 1; k <= usbasps; ++k) setSocket(k, "USBASP_SIM_FAULT=no-target\n");

    driver::Burnlark app;
    if (!Launch(app, folder)) {
      std::printf("%s: Burnlark did not start\n", name);
      return false;
    }
    app.SetText(IDC_FLASH_FILE, "a.hex");
    for (int k = 1; k <= usbasps; ++k) insert(k);
    std::vector<Clock::time_point> insertedAt(usbasps + 1, Clock::now());
    std::vector<bool> timing(usbasps + 1, true);
    std::vector<Clock::time_point> writingSince(usbasps + 1);
    std::vector<bool> writingSeen(usbasps + 1, false);
    app.Click(IDC_WRITE_CHIP);
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::seconds(seconds)) {
      HWND rows = app.Item(IDC_SOCKETS);
      for (int k = 1; k <= usbasps; ++k) {
        const std::string state = usbasps == 1 ? StatusText(app) : rows ? app.ListViewText(rows, k - 1, 1) : "";
        const bool writing = state.find(usbasps == 1 ? kWritingChip : kWriting) != std::string::npos;
        const bool done = state.find(usbasps == 1 ? kTakeOut : kDone) != std::string::npos;
        const bool asks = state.find(usbasps == 1 ? kPutNext : kWaiting) != std::string::npos;
        if (writing && timing[k]) {
          timing[k] = false;
          delays[usbasps].push_back(Seconds(Clock::now() - insertedAt[k]));
          writingSince[k] = Clock::now();
          writingSeen[k] = true;
        } else if (done) {
          if (writingSeen[k]) writes[usbasps].push_back(Seconds(Clock::now() - writingSince[k]));
          writingSeen[k] = false;
          setSocket(k, "USBASP_SIM_FAULT=no-target\n");
        } else if (asks && !timing[k]) {
          insert(k);
          insertedAt[k] = Clock::now();
          timing[k] = true;
        }
      }
      Sleep(5);
    }
    const double took = Seconds(Clock::now() - start);
    // 停止 takes clicks again once a write under way has ended, with one USBasp.
    driver::WaitUntil([&] { return IsWindowEnabled(app.Item(IDC_WRITE_CHIP)) != FALSE; }, std::chrono::seconds(30));
    app.Click(IDC_WRITE_CHIP);  // 停止
    Sleep(3000);
    Close(app);
    int written = 0;
    for (const std::string& chip : made) written += driver::FileExists(chip + "\\flash.bin");
    perMinute[usbasps] = written * 60.0 / took;
    // The first chips went in before the click: only the later ones time the watch.
    if (!delays[usbasps].empty()) delays[usbasps].erase(delays[usbasps].begin());
    if (written == 0) good = false;
  }
  std::printf(
      "\n== Several USBasps: avrdude 7.3 %s, simulated USBasps (%d ms a memory transfer), hands-free, %d s each\n",
      windowsBuild ? "for Windows built with the simulator" : "behind the bridge", transferMs, seconds);
  for (int n = 1; n <= 3; ++n) {
    const Stats d = Summarise(delays[n]), w = Summarise(writes[n]);
    std::printf(
        "   %d USBasp%s: %.1f chips a minute (%.2fx one); chip in to its write, s: median %.2f, min %.2f, max %.2f "
        "over %zu; a write, s: median %.2f\n",
        n, n == 1 ? " " : "s", perMinute[n], perMinute[1] > 0 ? perMinute[n] / perMinute[1] : 0.0, d.median, d.min,
        d.max, delays[n].size(), w.median);
  }
  std::fflush(stdout);
  return good;
}

int main(int argc, char** argv) {
  int fakeRuns = 7, realRuns = 5, floodRuns = 3, nextRuns = 10, productionChips = 50, startupRuns = 10,
      socketsSeconds = 60, transferMs = 2;
  bool socketsWindowsBuild = true;
  DWORD pollMs = 5, floodPollMs = 100;
  std::string only;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--fake-runs") {
      fakeRuns = std::atoi(argv[i + 1]);
    } else if (option == "--real-runs") {
      realRuns = std::atoi(argv[i + 1]);
    } else if (option == "--flood-runs") {
      floodRuns = std::atoi(argv[i + 1]);
    } else if (option == "--startup-runs") {
      startupRuns = std::atoi(argv[i + 1]);
    } else if (option == "--production-chips") {
      productionChips = std::atoi(argv[i + 1]);
    } else if (option == "--sockets-seconds") {
      socketsSeconds = std::atoi(argv[i + 1]);
    } else if (option == "--sockets-tool") {
      socketsWindowsBuild = std::string(argv[i + 1]) != "bridge";
    } else if (option == "--transfer-ms") {
      transferMs = std::atoi(argv[i + 1]);
    } else if (option == "--next-runs") {
      nextRuns = std::atoi(argv[i + 1]);
    } else if (option == "--poll-ms") {
      pollMs = static_cast<DWORD>(std::atoi(argv[i + 1]));
    } else if (option == "--only") {
      only = argv[i + 1];
    } else {
      std::printf("unknown option %s\n", argv[i]);
      return 2;
    }
  }

  SYSTEM_INFO system = {};
  GetSystemInfo(&system);
  using WineVersion = const char*(CDECL*)();
  const auto wineVersion = reinterpret_cast<WineVersion>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version")));
  std::printf("bench_write: Wine %s, %lu processors. Wall times; the machine may be shared, so they are noisy.\n",
              wineVersion ? wineVersion() : "(none)", static_cast<unsigned long>(system.dwNumberOfProcessors));
  std::printf("  Burnlark s    the click to the end of Burnlark's read loop (the result line)\n");
  std::printf("  alone s       avrdude.exe run by Burnlark's run engine without a window, to the end\n");
  std::printf("  ratio         Burnlark s / alone s\n");
  std::printf("  tool exit s   the click to the exit of the avrdude.exe Burnlark started\n");
  std::printf("  tail ms       Burnlark s - tool exit s: the lag after the tool exits\n");
  std::printf("  painted ms    the same lag up to the output area with nothing left to paint\n");
  std::printf("  quiet ms      from the output area's last change to the end of the loop\n");
  std::fflush(stdout);

  bool good = true;
  if (only.empty() || only == "fake") {
    FakeTool fake;
    good = Benchmark(fake, "bench-fake", fakeRuns, pollMs) && good;
  }
  if (only.empty() || only == "real") {
    RealTool real;
    good = Benchmark(real, "bench-real", realRuns, pollMs) && good;
  }
  if (only.empty() || only == "windows") {
    RealTool windows(true);
    good = Benchmark(windows, "bench-windows", realRuns, pollMs) && good;
  }
  if (only.empty() || only == "flood") {
    good = FloodBenchmark(floodRuns, floodPollMs) && good;
  }
  if (only == "sockets") {
    good = SocketsBenchmark(socketsSeconds, transferMs, socketsWindowsBuild) && good;
  }
  if (only.empty() || only == "next") {
    good = NextChipBenchmark(nextRuns) && good;
  }
  if (only.empty() || only == "production") {
    good = ProductionCostBenchmark(productionChips) && good;
  }
  if (only.empty() || only == "startup") {
    good = StartupBenchmark(FromEnvironment("BURNLARK_EXE"), FromEnvironment("BARE_DIALOG_EXE"), startupRuns) && good;
  }
  return good ? 0 : 1;
}
