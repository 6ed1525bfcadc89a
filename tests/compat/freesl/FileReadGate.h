#pragma once
// Holds the reads of one file that the audio layer makes on its threads: the file functions
// the layer is given are wrapped (Wrap), and while the gate is shut on a file's name, a
// read of that file on any thread but the one that shut it waits at the gate until it is
// opened again. Tests use it to show that the layer and the sound system answer the main
// thread while a stream or a long sound is being read, and what becomes of a stream let
// go meanwhile. The file functions are plain functions, so the gate is one for the process.
// StartGatedLoopback starts the layer with its files read through the gate.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "FreeSLTestSupport.h"
#include "compat/freesl/FreeSL.h"
#include "compat/freesl/FreeSLBackend.h"
#include "compat/freesl/openal/OpenALFreeSLBackend.h"

namespace freesltest {

class FileReadGate {
 public:
  // Far above what any step here takes on a loaded machine.
  static constexpr std::chrono::seconds kBound{60};

  // The inner functions, with the reads of the file the gate is shut on held there.
  static FSLio_callbacks Wrap(const FSLio_callbacks& inner) {
    Gate& gate = TheGate();
    std::lock_guard<std::mutex> lock(gate.mutex);
    gate.inner = inner;
    return FSLio_callbacks{GatedOpen, GatedClose, GatedRead, GatedTell, GatedSeek};
  }

  // Shuts the gate on the files whose name ends with `name`: the reads of them on other
  // threads than the caller's wait.
  static void Shut(const std::string& name) {
    Gate& gate = TheGate();
    std::lock_guard<std::mutex> lock(gate.mutex);
    gate.shutOn = name;
    gate.shutter = std::this_thread::get_id();
    gate.heldSinceShut = 0;
  }

  // Waits until a read waits at the gate; false when none came within the bound.
  static bool WaitUntilHeld() {
    Gate& gate = TheGate();
    std::unique_lock<std::mutex> lock(gate.mutex);
    return gate.changed.wait_for(lock, kBound, [&gate] { return gate.waiting > 0; });
  }

  // A read waits at the gate now.
  static bool Held() {
    Gate& gate = TheGate();
    std::lock_guard<std::mutex> lock(gate.mutex);
    return gate.waiting > 0;
  }

  // Opens the gate: the reads held go on, and those after them pass.
  static void Open() {
    Gate& gate = TheGate();
    std::lock_guard<std::mutex> lock(gate.mutex);
    gate.shutOn.clear();
    gate.changed.notify_all();
  }

  // Runs `work` on a thread of its own (so that a test whose work waits for the read
  // ends) while a read is held; true when the work ended within the bound with the read
  // still held. Then opens the gate, and waits for the work.
  static bool AnsweredWhileHeld(const std::function<void()>& work) {
    std::future<void> done = std::async(std::launch::async, work);
    const bool answered = done.wait_for(kBound) == std::future_status::ready && Held();
    Open();
    done.get();
    return answered;
  }

  // Runs `work` on a thread of its own while the gate is shut; true when it ended with no
  // read waiting at the gate meanwhile (within the bound). Then opens the gate, and waits
  // for the work.
  static bool EndedWithoutARead(const std::function<void()>& work) {
    std::future<void> done = std::async(std::launch::async, work);
    Gate& gate = TheGate();
    const auto end = std::chrono::steady_clock::now() + kBound;
    bool ended = false;
    while (!ended && !Held() && std::chrono::steady_clock::now() < end)
      ended = done.wait_for(std::chrono::milliseconds(1)) == std::future_status::ready;
    bool read = false;
    {
      std::lock_guard<std::mutex> lock(gate.mutex);
      read = gate.heldSinceShut > 0;
    }
    Open();
    done.get();
    return ended && !read;
  }

  // The files opened through the wrapped functions and not closed yet.
  static int OpenFiles() {
    Gate& gate = TheGate();
    std::lock_guard<std::mutex> lock(gate.mutex);
    return int(gate.names.size());
  }

 private:
  struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    FSLio_callbacks inner{};
    std::map<void*, std::string> names;  // the open files
    std::string shutOn;                  // empty: open
    std::thread::id shutter;
    int waiting = 0;
    int heldSinceShut = 0;  // the reads that waited at the gate
  };
  static Gate& TheGate() {
    static Gate gate;
    return gate;
  }
  static FSLio_callbacks Inner() {
    Gate& gate = TheGate();
    std::lock_guard<std::mutex> lock(gate.mutex);
    return gate.inner;
  }
  static bool Gated(const std::string& name, const std::string& shutOn) {
    return !shutOn.empty() && name.size() >= shutOn.size() &&
           name.compare(name.size() - shutOn.size(), shutOn.size(), shutOn) == 0;
  }

  static void* GatedOpen(const char* name, const char* mode) {
    void* file = Inner().open(name, mode);
    if (file) {
      Gate& gate = TheGate();
      std::lock_guard<std::mutex> lock(gate.mutex);
      gate.names[file] = name;
    }
    return file;
  }
  static int GatedClose(void* file) {
    {
      Gate& gate = TheGate();
      std::lock_guard<std::mutex> lock(gate.mutex);
      gate.names.erase(file);
    }
    return Inner().close(file);
  }
  static size_t GatedRead(void* buffer, size_t size, size_t count, void* file) {
    Gate& gate = TheGate();
    FSLio_callbacks inner;
    {
      std::unique_lock<std::mutex> lock(gate.mutex);
      const auto named = gate.names.find(file);
      const std::string name = named == gate.names.end() ? std::string() : named->second;
      if (Gated(name, gate.shutOn) && std::this_thread::get_id() != gate.shutter) {
        ++gate.waiting;
        ++gate.heldSinceShut;
        gate.changed.notify_all();
        gate.changed.wait_for(lock, kBound, [&gate, &name] { return !Gated(name, gate.shutOn); });
        --gate.waiting;
      }
      inner = gate.inner;
    }
    return inner.read(buffer, size, count, file);
  }
  static long GatedTell(void* file) { return Inner().tell(file); }
  static int GatedSeek(void* file, long offset, int origin) {
    return Inner().seek(file, offset, origin);
  }
};

// Installs the layer on a loopback device of that rate, its files read through the gate
// and its messages collected afresh, and starts it; null when it does not start. No driver
// is loaded: the loopback device needs none, and a sound server's client library starts
// threads that ThreadSanitizer cannot follow.
inline plat::OpenALFreeSLBackend* StartGatedLoopback(int rate) {
  setenv("ALSOFT_DRIVERS", "no-such-driver", 1);
  plat::OpenALFreeSLBackend& layer = plat::InstallLoopbackFreeSLBackend(rate);
  fslSetErrorCallback(Collect);
  fslSetIoCallbacks(FileReadGate::Wrap(StdioCallbacks()));
  TheMessages().lines.clear();
  return fslInit(2) ? &layer : nullptr;
}

}  // namespace freesltest
