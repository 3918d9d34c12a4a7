/*
 * Decides how often a page is refreshed, drives those refreshes and registers for printer events.
 * The polling thread reads its interval from a shared atomic at each check, so a change counts
 * without a restart. It posts the refresh to the user-interface thread and waits until that has
 * run or stop() is called. Events take a separate path: the registered callback posts a
 * notification to one target, which is kept for the whole process under a mutex.
 */
#include "polling.h"

#include <cstdio>
#include <cstring>

#include "oid.h"
#include "platform/clock.h"
#include "platform/nwclient.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "resources.h"

namespace tobrin {

namespace ui = platform::ui;
namespace reg = platform::registry;

// The registry counts only where the site lets users change the interval. With 10 in the file and
// 30 in the registry the result is 30000 ms when customizable and 10000 ms when not.
PollingInterval read_polling_interval(const std::string& folder) {
  const std::string ini = folder + "/Vextral.ini";
  PollingInterval r;
  r.customizable = platform::profile::get_int(ini, "Admin", "UserCustomizable", 1) != 0;
  const int32_t from_ini = platform::profile::get_int(ini, "Polling", "Interval", 5);
  uint32_t seconds = static_cast<uint32_t>(from_ini < 0 ? 0 : from_ini);
  if (r.customizable) {
    uint32_t v = 0;
    // A failed read leaves the seconds from the file.
    if (reg::read_dword(reg::HKEY_LOCAL_MACHINE, kSnapinKey, "Polling Time", &v) == 0) seconds = v;
  }
  // Covers a zero from either source and a negative number in the file, which became 0 above.
  if (seconds == 0) seconds = 5;
  // Seconds that would overflow the milliseconds are the most the dialog gives.
  r.ms = seconds > 4'000'000 ? 4'000'000'000u : seconds * 1000;
  return r;
}

// --- the interval dialog -------------------------------------------------------

CPollingIntervalDlg::CPollingIntervalDlg(uint32_t interval_ms, QWidget* parent)
    : ui::Dialog(res(), kIntervalDialog, parent), seconds_(static_cast<int>(interval_ms / 1000)) {}

bool CPollingIntervalDlg::OnInitDialog() {
  // The same limits as in DoDataExchange, which also checks typed numbers.
  if (auto* spin = item<ui::UpDown>(kIntervalSpin)) spin->SetRange(1, 1000);
  return ui::Dialog::OnInitDialog();
}

// When loading, it only shows seconds_. When saving, it reads the field as text for the length
// check and again as a number; seconds_ changes only after every check has passed, so 0, 1001 or
// an entry of eleven characters leaves it alone.
void CPollingIntervalDlg::DoDataExchange(ui::DataExchange& dx) {
  std::string text = std::to_string(seconds_);
  ui::DDX_Text(dx, kIntervalText, text);
  if (!dx.save() || dx.failed()) return;
  int value = 0;
  ui::DDX_Text(dx, kIntervalText, value);
  if (dx.failed()) return;
  if (text.size() > 10 || value < 1 || value > 1000) {
    ui::messages().Show("Please enter an integer between 1 and 1000.", GetModule().title(),
                        ui::MB_OK | ui::MB_ICONEXCLAMATION);
    // Makes UpdateData fail, so OnOK returns early and the dialog stays open.
    dx.Fail(kIntervalText);
    return;
  }
  seconds_ = value;
}

void CPollingIntervalDlg::OnOK() {
  if (!UpdateData(true)) return;
  // A failed write does not hold the dialog back; the new interval then applies without being
  // kept, and stored() tells so.
  stored_ = reg::write_dword(reg::HKEY_LOCAL_MACHINE, kSnapinKey, "Polling Time",
                             static_cast<uint32_t>(seconds_)) == 0;
  EndDialog(ui::IDOK);
}

// --- the polling thread --------------------------------------------------------

PollingThread::PollingThread(std::function<void()> refresh, QObject* context, std::atomic<uint32_t>& interval_ms)
    : refresh_(std::move(refresh)), context_(context), interval_ms_(interval_ms) {}

PollingThread::~PollingThread() { stop(); }

void PollingThread::start() {
  // A second start while the thread runs does nothing. After stop() the thread can be started
  // again, so both flags are reset.
  if (thread_.joinable()) return;
  stop_ = false;
  done_ = false;
  thread_ = std::thread([this] { run(); });
}

void PollingThread::stop() {
  {
    std::lock_guard lock(wake_mu_);
    // Set under the mutex of the sleep, so the change cannot fall between its test of stop_ and
    // its wait and be missed.
    stop_ = true;
  }
  wake_.notify_all();
  std::shared_ptr<Pending> p;
  {
    std::lock_guard lock(pending_mu_);
    // The copy keeps the shared state alive during the notification. A refresh stored after this
    // point finds stop_ already set and does not wait.
    p = pending_;
  }
  if (p) {
    std::lock_guard lock(p->mu);
    p->cv.notify_all();
  }
  if (thread_.joinable()) thread_.join();
}

bool PollingThread::sleep(uint64_t ms) {
  std::unique_lock lock(wake_mu_);
  return platform::clock().wait_for(lock, wake_, ms, [this] { return stop_.load(); });
}

void PollingThread::run() {
  sleep(1000);
  while (!stop_) {
    const uint32_t tick = platform::tick_count();
    {
      std::lock_guard section(mu_);
      // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x00000100
      // is 512 ms.
      if (tick - last_refresh_ >= interval_ms_ && context_) {
        // The refresh runs on the page's thread; this thread waits for it
        // unless it is told to stop, so closing the page never deadlocks.
        auto p = std::make_shared<Pending>();
        {
          std::lock_guard lock(pending_mu_);
          pending_ = p;
        }
        // The posted function holds its own copies of the shared state and of refresh_, since it
        // may run after stop() has ended the wait.
        ui::post_to_ui_thread(
            [p, fn = refresh_] {
              fn();
              std::lock_guard lock(p->mu);
              p->finished = true;
              p->cv.notify_all();
            },
            context_.data());
        std::unique_lock lock(p->mu);
        p->cv.wait(lock, [&] { return p->finished || stop_.load(); });
        // Taken after the wait, so the interval runs from the end of a refresh and a slow one is
        // not followed at once by the next.
        last_refresh_ = platform::tick_count();
      }
    }
    if (stop_) break;
    sleep(1000);
  }
  done_ = true;
}

// --- events ----------------------------------------------------------------------

namespace {

std::mutex g_event_mu;
QPointer<QObject> g_event_target;
std::function<void()> g_event_notify;

int32_t on_printer_event(uint32_t, uint32_t, uint32_t, uint32_t) {
  std::lock_guard lock(g_event_mu);
  // The target is a QPointer, so one that has been destroyed reads as null and the event is
  // dropped.
  if (g_event_target && g_event_notify) ui::post_to_ui_thread(g_event_notify, g_event_target.data());
  return 0;
}

}  // namespace

// Both values change under one lock, so the callback never pairs a new target with an old
// function. A null target ends the notifications.
void EventRegistration::set_target(QObject* target, std::function<void()> notify) {
  std::lock_guard lock(g_event_mu);
  g_event_target = target;
  g_event_notify = std::move(notify);
}

int32_t EventRegistration::Register(const NDPSSession* session, uint32_t printer) {
  // Gives up an earlier profile first, while session_ still names the session it belongs to.
  release();
  session_ = session;
  if (!session) return NDPS_ERR_BAD_PARAMETER;
  const NWDSContextHandle ctx = NWDSCreateContext();
  if (ctx == NWCLIENT_ERR_CONTEXT_CREATION) return ctx;
  uint32_t flags = 0;
  if (NWDSGetContext(ctx, 1, &flags) == 0) {
    flags &= ~0x10u;
    NWDSSetContext(ctx, 1, &flags);
  }
  char user[514] = {};
  int32_t rc = NWDSWhoAmI(ctx, user);
  // Freed before the result is tested, so a failed call leaves no context behind.
  NWDSFreeContext(ctx);
  if (rc != 0) return rc;
  NDPSEventProfile profile{};
  uint32_t length = 0;
  rc = LOCLocalToUnicode(session->conversion, profile.owner, 33, user, &length);
  if (rc != 0) return rc;
  profile.owner_length = length;
  const Oid event("N.1.10.7");
  // Points into the buffer of `event`, which must live until the profile has been added.
  profile.event = event.ber().data();
  profile.event_length = static_cast<uint32_t>(event.ber().size()) + 2;
  profile.delivery = 1;
  profile.persistence = 2;
  profile.language = 1;
  profile.consumer = 1;
  profile.method = 7;
  const Oid cls("N.0.3");
  const NDPSOid c = cls.view();
  uint32_t id = 0;
  rc = DPSAddEventProfile(session, printer, &profile, &id);
  if (rc != 0) return rc;
  // Kept before the remaining steps, so that release() can undo the profile if one of them fails.
  profile_id_ = id;
  rc = DPSAddEventList(session, id, &c);
  // The callback is set before the profile is activated, and each step runs only if the one before
  // it succeeded.
  if (rc == 0) rc = DPSSetEventCallback(session, id, &on_printer_event);
  if (rc == 0) rc = DPSActivateProfile(session, id);
  if (rc != 0) {
    release();
    return rc;
  }
  std::printf("Profile Added with Id: %d\n", static_cast<int>(id));
  std::fflush(stdout);
  return 0;
}

void EventRegistration::release() {
  if (profile_id_) DPSReleaseProfile(session_, profile_id_);
  // Clearing the id makes a further call, such as the destructor's, do nothing.
  profile_id_ = 0;
}

}  // namespace tobrin
