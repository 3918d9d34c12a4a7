// Keeping the page fresh: the polling interval (a setting the site may let
// the administrator change), its dialog, the polling thread of a page, and
// the registration for the printer's events.
#pragma once

#include <QObject>
#include <QPointer>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/ndpsclient.h"
#include "platform/ui.h"

namespace tobrin {

inline constexpr const char* kSnapinKey = "SOFTWARE\\Vextral\\Vextral NDPS Snapin";

struct PollingInterval {
  uint32_t ms = 5000;
  bool customizable = true;
};
// From "Vextral.ini" in the settings folder and the registry's "Polling Time".
PollingInterval read_polling_interval(const std::string& settings_folder);

class CPollingIntervalDlg : public platform::ui::Dialog {
 public:
  CPollingIntervalDlg(uint32_t interval_ms, QWidget* parent = nullptr);
  int seconds() const { return seconds_; }
  // Whether OK kept the new interval in the registry.
  bool stored() const { return stored_; }

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(platform::ui::DataExchange& dx) override;
  void OnOK() override;

 private:
  int seconds_;
  bool stored_ = false;
};

// One page's polling thread. Every second it checks whether the interval
// has passed since the last refresh and, when it has, has the page refresh
// on the user-interface thread and waits for that to end, so two refreshes
// never overlap. stop() wakes it and joins it; it never waits on the
// user-interface thread while that thread stops it.
class PollingThread {
 public:
  PollingThread(std::function<void()> refresh, QObject* context, std::atomic<uint32_t>& interval_ms);
  ~PollingThread();
  void start();
  void stop();
  bool running() const { return thread_.joinable(); }
  bool done() const { return done_; }
  uint32_t last_refresh() const { return last_refresh_; }

 private:
  struct Pending {
    std::mutex mu;
    std::condition_variable cv;
    bool finished = false;
  };
  void run();
  // Waits up to ms on the clock; true when stopped.
  bool sleep(uint64_t ms);

  std::function<void()> refresh_;
  QPointer<QObject> context_;
  std::atomic<uint32_t>& interval_ms_;
  std::mutex mu_;  // the critical section around a check and its refresh
  std::mutex wake_mu_;
  std::condition_variable wake_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::atomic<uint32_t> last_refresh_{0};
  std::mutex pending_mu_;
  std::shared_ptr<Pending> pending_;  // the refresh the thread waits for
  std::thread thread_;
};

// The page's registration for the printer's events. The callback posts an
// event notification to `target` (on its thread) while the registration
// holds. The profile is released by release() and by the destructor.
class EventRegistration {
 public:
  EventRegistration() = default;
  ~EventRegistration() { release(); }
  EventRegistration(const EventRegistration&) = delete;
  EventRegistration& operator=(const EventRegistration&) = delete;
  // 0, or the result of the call that failed (the profile released then).
  int32_t Register(const NDPSSession* session, uint32_t printer);
  void set_target(QObject* target, std::function<void()> notify);
  void release();
  uint32_t profile_id() const { return profile_id_; }

 private:
  const NDPSSession* session_ = nullptr;
  uint32_t profile_id_ = 0;
};

}  // namespace tobrin
