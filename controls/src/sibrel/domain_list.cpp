// The domain list box: the domains and workgroups the computer sees.
#include <QListWidget>

#include <atomic>

#include "resources.h"
#include "sibrel.h"

namespace ui = platform::ui;

namespace {
std::atomic<CUiNetworkEnumerator*> g_enumerator{nullptr};
constexpr int kNoDomainFound = 1;
}  // namespace

void SibrelSetNetworkEnumerator(CUiNetworkEnumerator* enumerator) { g_enumerator = enumerator; }

CUiComCtrlListBoxNtDomain::CUiComCtrlListBoxNtDomain() = default;
CUiComCtrlListBoxNtDomain::~CUiComCtrlListBoxNtDomain() = default;

bool CUiComCtrlListBoxNtDomain::SubclassWidget(QWidget* w) {
  auto* l = qobject_cast<QListWidget*>(w);
  if (!l || list_) return false;
  list_ = l;
  PreSubclassWindow();
  return true;
}

QWidget* CUiComCtrlListBoxNtDomain::GetWidget() const { return list_; }

void CUiComCtrlListBoxNtDomain::PreSubclassWindow() { EnumerateDomains(); }

// Two levels: the network providers at the top, then the domains under each.
// A level that cannot be enumerated ends quietly; what was found stays.
void CUiComCtrlListBoxNtDomain::EnumerateDomains() {
  if (!list_) return;
  if (CUiNetworkEnumerator* net = g_enumerator.load()) {
    std::vector<CUiNetResource> providers;
    if (net->Enumerate(nullptr, providers)) {
      for (const auto& p : providers) {
        if (p.display_type != RESOURCEDISPLAYTYPE_GENERIC &&
            p.display_type != RESOURCEDISPLAYTYPE_NETWORK)
          continue;
        std::vector<CUiNetResource> domains;
        if (!net->Enumerate(&p, domains)) continue;
        for (const auto& d : domains) {
          if (d.display_type != RESOURCEDISPLAYTYPE_DOMAIN) continue;
          if (d.remote_name.empty() || d.remote_name[0] == '$') continue;
          ui::AddString(list_, d.remote_name);
        }
      }
    }
  }
  if (ui::GetCount(list_) == 0) ui::AddString(list_, sibrel::resources().string(kNoDomainFound));
}
