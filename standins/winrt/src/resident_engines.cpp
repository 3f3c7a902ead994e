#include "resident_engines.h"

#include <leptonica/allheaders.h>

#include <map>
#include <mutex>
#include <new>
#include <utility>

#include "journal.h"
#include "resident_engine.h"

namespace winrt_standin {
namespace {

// Leptonica's and Tesseract's messages ("Error in bmfCreate: font pixa not
// made", "Estimating resolution as 185") would land on the app's standard
// error, which belongs to the app.
void Drop(const char*) {}

class EnginePool {
 public:
  EnginePool() { leptSetStderrHandler(&Drop); }

  // Idle engines go with the DLL. Nothing else runs in it then: a worker
  // holds a reference to the DLL while it runs, and at process exit the
  // other threads have ended. One ended while it held the lock leaves the
  // engines to the process's end.
  ~EnginePool() {
    std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) {
      for (auto& kept : idle_) static_cast<void>(kept.second.release());
    }
  }

  std::unique_ptr<ResidentEngine> Take(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto kept = idle_.find(key);
    if (kept == idle_.end()) return nullptr;
    std::unique_ptr<ResidentEngine> engine = std::move(kept->second);
    idle_.erase(kept);
    return engine;
  }

  // Keeps `engine` unless one for `key` is kept already.
  void Give(const std::string& key, std::unique_ptr<ResidentEngine> engine) noexcept {
    try {
      std::lock_guard<std::mutex> lock(mutex_);
      auto placed = idle_.emplace(key, nullptr);
      if (placed.second) placed.first->second = std::move(engine);
    } catch (...) {
      // Not kept: the engine goes, the next lease loads another.
    }
    // A surplus engine ends here, outside the lock.
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::unique_ptr<ResidentEngine>> idle_;
};

EnginePool& Pool() {
  static EnginePool pool;
  return pool;
}

}  // namespace

EngineLease::EngineLease(std::string key, std::unique_ptr<ResidentEngine> engine)
    : key_(std::move(key)), engine_(std::move(engine)) {}
EngineLease::EngineLease(EngineLease&&) noexcept = default;
EngineLease& EngineLease::operator=(EngineLease&& other) noexcept {
  if (this != &other) {
    if (engine_) Pool().Give(key_, std::move(engine_));
    key_ = std::move(other.key_);
    engine_ = std::move(other.engine_);
  }
  return *this;
}
EngineLease::~EngineLease() {
  if (engine_) Pool().Give(key_, std::move(engine_));
}

HRESULT LeaseEngine(const RecognitionLanguage& language, EngineLease* lease) {
  try {
    std::string key = language.tessdata_folder + '|' + language.tesseract_code;
    std::unique_ptr<ResidentEngine> engine = Pool().Take(key);
    if (!engine) {
      const JournalTimer timer("tesseract_init");
      engine = CreateResidentEngine();
      if (!engine->Init(language.tessdata_folder, language.tesseract_code)) return E_FAIL;
    }
    *lease = EngineLease(std::move(key), std::move(engine));
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace winrt_standin
