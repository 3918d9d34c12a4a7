// The wizard sheet: one run of the wizard on one print server. It reads the
// configuration before the pages open, routes Next and keeps the path for
// Back, and after Finish saves the name, the port settings and the chosen
// service and resets the print server.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "nw_pages.h"
#include "pages.h"
#include "route.h"

namespace gorlan {

class CUiPropSheetBaseClass : public ui::PropertySheet {
 public:
  // The answers of one run.
  enum RunResult { kRunFailed = 0, kRunCancelled = 1, kRunSavedClose = 2, kRunSavedAgain = 3 };

  CUiPropSheetBaseClass(int caption_id, DeviceRef* device, DeviceInfoRecord* result,
                        const KnownServerList* known, QWidget* parent = nullptr,
                        int first_page = 0);
  ~CUiPropSheetBaseClass() override;

  // One run; a RunResult.
  int DoModal() override;
  bool OnInitDialog() override;

  int GetNextPage(int page_id) const;
  // The string naming the chosen port; 0 for another port.
  int GetPortNameId() const;
  // The port list's type of an index with the internal card read as
  // parallel port 1; 0 for an index outside the list.
  int read_as_type(int index) const;
  // The last index whose read-as type is the chosen port; 0 when none is.
  int chosen_port_index() const;
  // Whether the device has the port (by read-as type).
  bool has_port(int port) const;
  // The sheet's and every page's title, from a print server name.
  void Retitle(const std::string& name);
  // Default Chooser names for every port from the name page's name.
  void MakeChooserNames();
  // Whether the service can be offered: its record was read, or the
  // device answered that it has none yet.
  bool service_offered(int service) const { return offered_[service]; }

  const char* device_id() const { return device_id_; }
  RouteState route() const { return {service, netware_mode, port, port_count}; }

  // Read from the device and kept for the save.
  DMPortList port_list{};
  DMPortConfig port_config{};
  DMSmbPsConfig smb{};
  DMTcpipConfig tcpip{};
  DMApplePsConfig apple{};
  int methods_at_load = -1;
  bool apple_configured = false;
  DMNdsPsConfig nds{};
  DMBinderyPsConfig bindery{};

  // The NetWare lists per port index: a working list the pages change for
  // the chosen port and the list as read, which the other ports keep.
  std::vector<std::string> nds_queues[3], nds_loaded[3];
  // The printer object name and its context.
  std::string nds_printer[3], nds_printer_context[3];
  // Queue n of a bindery list lives on file server n of its partner list.
  std::vector<std::string> bnd_queues[3], bnd_loaded[3], bnd_servers[3], bnd_loaded_servers[3];

  // The NetWare checks and the read of the mode's configuration, run when
  // the print server type page is left; false (shown) keeps the user there.
  bool PrepareNds();
  bool PrepareBindery();
  // The port list's own type of an index; 0 outside the list.
  uint32_t own_type(int index) const;
  std::string device_display_name() const;

  int service = kServiceMicrosoft;
  int netware_mode = kModeNds;
  int port = kPortParallel1;
  int finish_choice = kFinishClose;
  int port_count = 0;
  int port_types[3] = {0, 0, 0};
  // The id of the page last left with Next, and whether the user goes back.
  int previous_page = 0;
  bool going_back = false;

  // The pages, for the router, the reading step and the save.
  CUiQbNamePage* name_page() const { return name_.get(); }
  CUiMsDomainPage* domain_page() const { return domain_.get(); }
  CUiMsPortNamePage* share_page() const { return share_.get(); }
  CUiIpAddressPage* ip_page() const { return ip_.get(); }
  CUiATalkZonePage* zone_page() const { return zone_.get(); }
  CUiAtkPortPage* atk_port_page() const { return atk_port_.get(); }
  CUiLptPortSpeedPage* speed_page() const { return speed_.get(); }
  CUiComPortPage* serial_page() const { return serial_.get(); }
  CUiNDSContextPage* nds_context_page() const { return nds_context_.get(); }
  CUiBinderyFSPage* bindery_fs_page() const { return bindery_fs_.get(); }

 private:
  void create_pages();
  void read_configuration();
  void read_ports();
  void read_smb();
  void read_tcpip();
  void read_apple();
  bool save();
  void save_name();
  void save_port_settings();
  bool save_service();
  bool save_smb();
  bool save_apple();
  bool save_tcpip();
  bool SaveNds();
  bool SaveBindery();
  bool read_nds();
  void fill_nds_lists();
  bool read_bindery();
  void fill_bindery_lists();
  void keep_dhcp_wins_servers();
  // The first index whose read-as type is the chosen port; -1 when none is.
  int first_chosen_index() const;

  DeviceRef* device_;
  DeviceInfoRecord* result_;
  const KnownServerList* known_;
  char device_id_[20] = {};
  char device_name_[100] = {};
  int caption_id_;
  bool port_config_read_ = false;
  bool offered_[4] = {false, false, false, false};

  std::unique_ptr<CUiWizWelcomePage> welcome_;
  std::unique_ptr<CUiQbNamePage> name_;
  std::unique_ptr<CUiServicePage> service_page_;
  std::unique_ptr<CUiMsDomainPage> domain_;
  std::unique_ptr<CUiNovellTypePage> novell_type_;
  std::unique_ptr<CUiATalkZonePage> zone_;
  std::unique_ptr<CUiIpAddressPage> ip_;
  std::unique_ptr<CUiNDSContextPage> nds_context_;
  std::unique_ptr<CUiBinderyFSPage> bindery_fs_;
  std::unique_ptr<CUiPortSelectPage> port_page_;
  std::unique_ptr<CUiMsPortNamePage> share_;
  std::unique_ptr<CUiNDSQueuePage> nds_queue_;
  std::unique_ptr<CUiBinderyQueuePage> bindery_queue_;
  std::unique_ptr<CUiAtkPortPage> atk_port_;
  std::unique_ptr<CUiLptPortSpeedPage> speed_;
  std::unique_ptr<CUiComPortPage> serial_;
  std::unique_ptr<CUiFinishPage> finish_;
};

// "Resetting Tarlinq print server": 45 steps of one second after a saved
// change; ends with OK at the end, Cancel on Close.
class CUiResetDlg : public ui::Dialog {
 public:
  static constexpr int kSteps = 45;
  CUiResetDlg();
  bool OnInitDialog() override;
  void OnTimer(int id) override;

 private:
  int steps_ = 0;
};

}  // namespace gorlan
